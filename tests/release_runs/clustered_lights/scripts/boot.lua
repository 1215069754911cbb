-- A crate under a green spot light looking down from the west of it and a red omni light south-east
-- of it, both lit through the clusters. Saves clustered.dds.
local Scene = require("scripts/scene")
local World, Vector3, Quaternion = trw.World, trw.Vector3, trw.Quaternion
local scene
local frames = 0

local function log(format, ...) print("Clustered lights: " .. string.format(format, ...)) end

function init()
    scene = Scene.new()
    World.spawn_unit(scene.world, "units/block", Vector3(23.04, 14, 0.5))
    World.spawn_unit(scene.world, "units/spot", Vector3(20.54, 14, 2.5), Quaternion(Vector3(1, 0, 0), -1.5708))
    World.spawn_unit(scene.world, "units/omni", Vector3(25.5, 11, 1))
end

function update(dt)
    frames = frames + 1
    if frames == 4 then
        if scene:save_image("clustered.dds") then log("saved clustered.dds") end
        trw.Application.quit()
    end
    scene:update(1 / 30)
end

function render() scene:render() end
function shutdown() scene:destroy() end
