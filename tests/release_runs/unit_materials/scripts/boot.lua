-- Two crates on the ground: a script turns the left one red through its materials' "color" and
-- hides the right one, narrows the camera through its properties and saves before.dds (both as
-- built) and after.dds.
local Scene = require("scripts/scene")
local World, Unit, Camera = trw.World, trw.Unit, trw.Camera
local Vector3, Matrix4x4, Color = trw.Vector3, trw.Matrix4x4, trw.Quaternion.from_elements
local STEP = 1 / 30
local scene, red, hidden
local frames = 0

local function log(format, ...) print("Unit materials: " .. string.format(format, ...)) end
local function save(name)
    if scene:save_image(name) then log("saved %s", name) else log("no image %s", name) end
end

function init()
    scene = Scene.new()
    red = World.spawn_unit(scene.world, "units/crate", Vector3(22.0, 20.48, 0.5))
    hidden = World.spawn_unit(scene.world, "units/crate", Vector3(24.1, 20.48, 0.5))
    Unit.set_property(scene.eye, "cameras", "camera", "vertical_fov", 0.5)
    log("vertical fov %.2f", Unit.get_property(scene.eye, "cameras", "camera", "vertical_fov"))
end

function update(dt)
    frames = frames + 1
    if frames == 30 then
        save("before.dds")
        Unit.set_color_for_materials(red, "color", Color(255, 255, 0, 0))
        Unit.set_unit_visibility(hidden, false)
        local _, half = Unit.box(red)
        log("box half extents %.2f %.2f %.2f", Vector3.x(half), Vector3.y(half), Vector3.z(half))
        -- From the camera through the red crate's centre and as far again.
        local c = Unit.world_position(red, 1)
        local from = Vector3(23.04, -4, 14)
        local to = Vector3(2 * Vector3.x(c) - 23.04, 2 * Vector3.y(c) + 4, 2 * Vector3.z(c) - 14)
        local values = Unit.query_material(red, from, to, { "surface" })
        log("query_material gave %d values", #values)
    elseif frames == 60 then
        save("after.dds")
        trw.Application.quit()
    end
    scene:update(STEP)
end

function render() scene:render() end

function shutdown()
    if scene then scene:destroy() end
    log("shut down")
end
