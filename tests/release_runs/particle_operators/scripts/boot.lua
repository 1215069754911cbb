-- Three particle effects in the stock scene: a line of particles between two points set before the
-- first update, particles on a crate's surface, and a row a program lifts. Two frames are saved,
-- 30 updates apart.
local Scene = require("scripts/scene")
local World = trw.World
local Vector3, Matrix4x4 = trw.Vector3, trw.Matrix4x4

local CRATE = { 23.04, 9.4, 7.2 }
local scene, effects, crate
local frames = 0

function init()
    scene = Scene.new()
    local world = scene.world
    crate = World.spawn_unit(world, "units/emitter_crate", Vector3(unpack(CRATE)))
    local line = World.create_particles(world, "effects/line", Vector3(0, 0, 0))
    local from = World.find_particles_variable(world, "effects/line", "from")
    local to = World.find_particles_variable(world, "effects/line", "to")
    World.set_particles_variable(world, line, from, Vector3(15.04, 9.4, 10.6))
    World.set_particles_variable(world, line, to, Vector3(31.04, 9.4, 10.6))
    local surface = World.create_particles(world, "effects/surface", Vector3(unpack(CRATE)))
    World.link_particles(world, surface, crate, 1, Matrix4x4.identity(), "unlink")
    local rise = World.create_particles(world, "effects/rise", Vector3(0, 0, 0))
    effects = { line, surface, rise }
    print("Particle operators: created " .. #effects)
end

function update(dt)
    frames = frames + 1
    if frames == 5 then print("Particle operators: saved first " .. tostring(scene:save_image("first.dds"))) end
    if frames == 35 then
        print("Particle operators: saved later " .. tostring(scene:save_image("later.dds")))
        for _, effect in ipairs(effects) do World.destroy_particles(scene.world, effect) end
        trw.Application.quit()
        return
    end
    scene:update(1 / 30)
end

function render() scene:render() end
function shutdown() scene:destroy() end
