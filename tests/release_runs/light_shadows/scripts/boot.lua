-- A crate under a spot light from the west and an omni light from the south; with the global
-- LIGHT set to "spot" or "omni" only that one is spawned. Saves shadows.dds.
local Scene = require("scripts/scene")
local World, Vector3, Quaternion = trw.World, trw.Vector3, trw.Quaternion
local scene
local frames = 0

local function log(format, ...) print("Light shadows: " .. string.format(format, ...)) end

function init()
    scene = Scene.new()
    World.spawn_unit(scene.world, "units/block", Vector3(23.04, 14, 0.5))
    -- The spot looks down (its +y turned to -z).
    if LIGHT ~= "omni" then
        World.spawn_unit(scene.world, "units/spot", Vector3(20.04, 14, 4), Quaternion(Vector3(1, 0, 0), -1.5708))
    end
    if LIGHT ~= "spot" then World.spawn_unit(scene.world, "units/omni", Vector3(23.04, 11, 2)) end
end

function update(dt)
    frames = frames + 1
    if frames == 4 then
        if scene:save_image("shadows.dds") then log("saved shadows.dds") end
        trw.Application.quit()
    end
    scene:update(1 / 30)
end

function render() scene:render() end
function shutdown() scene:destroy() end
