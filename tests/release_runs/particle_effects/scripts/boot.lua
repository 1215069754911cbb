-- The stock scene with one particle effect: it plays for a second (its particle comes to rest),
-- then the frame is saved and the effect destroyed.
local Scene = require("scripts/scene")
local World = trw.World
local Vector3 = trw.Vector3

local scene, effect
local frames = 0

function init()
    scene = Scene.new()
    effect = World.create_particles(scene.world, "effects/drift", Vector3(0, 0, 0))
    print("Particles: created " .. tostring(effect))
end

function update(dt)
    frames = frames + 1
    if frames <= 30 then
        scene:update(1 / 30)
        return
    end
    local width = scene:save_image("particles.dds")
    print("Particles: saved " .. tostring(width))
    World.destroy_particles(scene.world, effect)
    trw.Application.quit()
end

function render() scene:render() end
function shutdown() scene:destroy() end
