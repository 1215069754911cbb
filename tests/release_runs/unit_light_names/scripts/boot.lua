-- A unit with two lights of one name: the script reads both by index and the first by name, and
-- plays three frames with them, lit through the clusters on the ground (saved as light_names.dds).
local Scene = require("scripts/scene")
local World, Unit, Light, Vector3 = trw.World, trw.Unit, trw.Light, trw.Vector3
local STEP = 1 / 30
local scene, lamps
local frames = 0

local function log(format, ...) print("Light names: " .. string.format(format, ...)) end
local function colour(light)
    local c = Light.color(light)
    return string.format("%g %g %g", Vector3.x(c), Vector3.y(c), Vector3.z(c))
end

function init()
    scene = Scene.new()
    lamps = World.spawn_unit(scene.world, "units/lamps", Vector3(23.04, 20.48, 0))
    log("%d lights: %s and %s; by name %s", Unit.num_lights(lamps), colour(Unit.light(lamps, 1)),
        colour(Unit.light(lamps, 2)), colour(Unit.light(lamps, "lamp")))
end

function update(dt)
    frames = frames + 1
    if frames == 3 then
        if scene:save_image("light_names.dds") then log("saved light_names.dds") end
        log("played 3 frames")
        trw.Application.quit()
    end
    scene:update(STEP)
end

function render() scene:render() end
function shutdown() scene:destroy() end
