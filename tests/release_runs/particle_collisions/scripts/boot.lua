-- The stock scene with one effect whose clouds fall onto the ground and collide, trail and blow
-- about for two seconds; then the frame is saved and the effect destroyed.
local Scene = require("scripts/scene")
local World = trw.World
local Vector3 = trw.Vector3

local scene, effect
local frames = 0

function init()
    scene = Scene.new()
    effect = World.create_particles(scene.world, "effects/fall", Vector3(0, 0, 0))
    print("Particle collisions: created " .. tostring(effect))
end

function update(dt)
    frames = frames + 1
    if frames <= 60 then
        scene:update(1 / 30)
        return
    end
    print("Particle collisions: saved " .. tostring(scene:save_image("collisions.dds")))
    World.destroy_particles(scene.world, effect)
    trw.Application.quit()
end

function render() scene:render() end
function shutdown() scene:destroy() end
