-- One crate whose 1024 x 1024 texture streams its top levels in, drawn into the 1280 x 720 target
-- "frame" and the window for 60 updates, then a quit: the engine must free nothing the GPU still
-- reads at shutdown, on every play.
local Scene = require("scripts/scene")
local World, Renderer, Application = trw.World, trw.Renderer, trw.Application
local Vector3 = trw.Vector3
local scene, crate, loaded_at
local frames = 0

local function log(format, ...) print("Streamed texture exit: " .. string.format(format, ...)) end

function init()
    scene = Scene.new({ viewport = "level", window_viewport = "level_window", target = "frame" })
    crate = World.spawn_unit(scene.world, "units/crate", Vector3(23.04, 20.48, 0.5))
end

function update(dt)
    frames = frames + 1
    if frames == 1 then Renderer.request_to_stream_all_mips_for_unit(crate) end
    if not loaded_at and Renderer.is_all_mips_loaded_for_unit(crate) then
        loaded_at = frames
        log("every level in")
    end
    if frames == 60 then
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
