-- A box light over the ground, drawn by the render configuration's lighting shader for box lights
-- (saved as box_light.dds).
local Scene = require("scripts/scene")
local Vector3 = trw.Vector3
local scene
local frames = 0

function init()
    scene = Scene.new()
    trw.World.spawn_unit(scene.world, "units/panel", Vector3(23.04, 14, 0.5))
end

function update(dt)
    frames = frames + 1
    if frames == 4 then
        if scene:save_image("box_light.dds") then print("Box lights: saved box_light.dds") end
        trw.Application.quit()
    end
    scene:update(1 / 30)
end

function render() scene:render() end
function shutdown() scene:destroy() end
