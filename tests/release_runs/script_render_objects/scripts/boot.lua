-- A unit light, debug lines, a scatter brush of crates and (with the global HALF set) a halved
-- viewport, all driven from the boot script; frames are saved as light_on, light_moved, light_off
-- and final.dds.
local Scene = require("scripts/scene")
local World, Unit, Light, LineObject, Scatter, Viewport = trw.World, trw.Unit, trw.Light, trw.LineObject,
    trw.ScatterSystem, trw.Viewport
local Vector3, Matrix4x4, Color = trw.Vector3, trw.Matrix4x4, trw.Quaternion.from_elements
local STEP = 1 / 30
local scene, lamp, light, lines, scatter, observer, baseline
local frames = 0

local function log(format, ...) print("Render objects: " .. string.format(format, ...)) end
local function crates() return World.num_units(scene.world) - baseline end
local function save(name)
    if scene:save_image(name) then log("saved %s", name) else log("no image %s", name) end
end

function init()
    scene = Scene.new()
    if HALF then
        Viewport.set_rect(scene.viewport, 0, 0, 0.5, 1)
        Viewport.set_data(scene.viewport, "hud", "corner", 2, "left")
        log("viewport data %s %s", Viewport.get_data(scene.viewport, "hud", "corner", 2),
            tostring(Viewport.has_data(scene.viewport, "hud", "zoom")))
    end
    lamp = World.spawn_unit(scene.world, "units/lamp", Vector3(23.04, 23, 0))
    light = Unit.light(lamp, "lamp")
    log("light %s, intensity %g, falloff end %g", Light.type(light), Light.intensity(light), Light.falloff_end(light))
    lines = World.create_line_object(scene.world)
    scatter = World.scatter_system(scene.world)
    baseline = World.num_units(scene.world)
    local brush = Scatter.make_brush(scatter, { unit = "units/crate", spawn_distance = 6, unspawn_distance = 9 })
    for x = 0, 2 do Scatter.spawn(scatter, brush, Vector3(10 + 2 * x, 10, 0.5)) end
    observer = Scatter.make_observer(scatter, Vector3(100, 100, 0))
end

function update(dt)
    frames = frames + 1
    LineObject.reset(lines)
    LineObject.add_box(lines, Color(255, 255, 255, 0), Matrix4x4.from_translation(Vector3(23.04, 22, 2)),
        Vector3(1.5, 1.5, 1.5))
    LineObject.add_line(lines, Color(255, 255, 0, 0), Vector3(18, 20, 1), Vector3(28, 20, 1))
    LineObject.add_line(lines, Color(255, 0, 255, 0), Vector3(18, 24, 1), Vector3(28, 24, 1))
    LineObject.add_line(lines, Color(255, 0, 0, 255), Vector3(18, 28, 1), Vector3(28, 28, 1))
    LineObject.dispatch(scene.world, lines)
    if frames == 3 then
        Light.set_color(light, Vector3(1, 0.5, 0.25))
        Light.set_falloff_end(light, 4)
        local c = Light.color(light)
        log("light colour %g %g %g, falloff end %g", Vector3.x(c), Vector3.y(c), Vector3.z(c), Light.falloff_end(light))
    elseif frames == 6 then
        save("light_on.dds")
        Light.set_local_position(light, lamp, Vector3(4, 0, 1))
    elseif frames == 9 then
        local p = Light.world_position(light)
        log("light at %.2f %.2f %.2f", Vector3.x(p), Vector3.y(p), Vector3.z(p))
        save("light_moved.dds")
        Light.set_enabled(light, false)
    elseif frames == 12 then
        save("light_off.dds")
        log("crates before the observer came: %d", crates())
        Scatter.move_observer(scatter, observer, Vector3(12, 11, 0))
    elseif frames == 16 then
        log("crates with the observer near: %d", crates())
        Scatter.move_observer(scatter, observer, Vector3(12, 40, 0))
    elseif frames == 22 then
        log("crates after the observer left: %d", crates())
        save("final.dds")
        trw.Application.quit()
    end
    scene:update(STEP)
end

function render() scene:render() end
function shutdown() World.destroy_line_object(scene.world, lines) scene:destroy() end
