-- The sample's level with immediate streaming, every level of a crate's 1024 x 1024 texture asked
-- for on the first update and a quit on the next: the engine shuts down while the GPU may still be
-- drawing and the levels may still be on their way to it, and must free nothing the GPU still reads.
local Scene = require("scripts/scene")
local Level = require("scripts/level")
local World, Renderer, Application = trw.World, trw.Renderer, trw.Application
local Vector3 = trw.Vector3
local scene, crate
local frames = 0

local function log(format, ...) print("Immediate streaming: " .. string.format(format, ...)) end

function init()
    scene = Scene.new({ level = "levels/field", camera_position = Level.CAMERA.position,
                        camera_pitch = Level.CAMERA.pitch, viewport = "level", window_viewport = "level_window",
                        target = "frame" })
    Renderer.immediate_streaming(true)
    crate = World.spawn_unit(scene.world, "units/crate", Vector3(23.04, 20.48, 0.5))
end

function update(dt)
    frames = frames + 1
    if frames == 1 then
        Renderer.request_to_stream_all_mips_for_unit(crate)
    elseif frames == 2 then
        log("quit")
        Application.quit()
    end
    scene:update(1 / 30)
end

function render() scene:render() end

function shutdown()
    scene:destroy()
    log("shut down")
end
