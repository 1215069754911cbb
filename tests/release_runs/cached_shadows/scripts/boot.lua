-- A static crate under a green spot light west of it; the light moves east of the crate in update
-- 20. Saves still_4.dds, still_16.dds and moved_24.dds.
local Scene = require("scripts/scene")
local World, Unit, Vector3, Quaternion = trw.World, trw.Unit, trw.Vector3, trw.Quaternion
local scene, spot
local frames = 0

local function log(format, ...) print("Cached shadows: " .. string.format(format, ...)) end

local function save(name)
    if scene:save_image(name) then log("saved %s", name) end
end

function init()
    scene = Scene.new()
    World.spawn_unit(scene.world, "units/block", Vector3(23.04, 14, 0.5))
    spot = World.spawn_unit(scene.world, "units/spot", Vector3(20.54, 14, 2.5), Quaternion(Vector3(1, 0, 0), -1.5708))
end

function update(dt)
    frames = frames + 1
    if frames == 4 then save("still_4.dds") end
    if frames == 16 then save("still_16.dds") end
    if frames == 20 then Unit.set_local_position(spot, 1, Vector3(25.54, 14, 2.5)) end
    if frames == 24 then
        save("moved_24.dds")
        trw.Application.quit()
    end
    scene:update(1 / 30)
end

function render() scene:render() end
function shutdown() scene:destroy() end
