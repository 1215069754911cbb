-- Two crates with 2048 x 2048 textures whose streamed levels (16 + 4 + 1 MB) are more than the
-- default 16 MB staging buffer holds at once: they stream in pieces that fit it. The first is asked
-- for every level and streams in over frames; then, with immediate streaming, the second is asked
-- for every level and is in by the next updates.
local Scene = require("scripts/scene")
local World, Renderer, Application = trw.World, trw.Renderer, trw.Application
local Vector3 = trw.Vector3
local scene, big, immediate
local frames, asked_big, asked_immediate = 0, nil, nil

local function log(format, ...) print("Large streamed textures: " .. string.format(format, ...)) end

function init()
    scene = Scene.new()
    big = World.spawn_unit(scene.world, "units/big_crate", Vector3(23.04, 20.48, 0.5))
    immediate = World.spawn_unit(scene.world, "units/big_immediate_crate", Vector3(21.24, 20.48, 0.5))
end

local function quit(text)
    log(text)
    if scene:save_image("last.dds") then log("saved last.dds") end
    Application.quit()
end

function update(dt)
    frames = frames + 1
    if frames == 2 then
        asked_big = frames
        Renderer.request_to_stream_all_mips_for_unit(big)
    elseif asked_big and not asked_immediate then
        if Renderer.is_all_mips_loaded_for_unit(big) then
            log("streamed in over frames")
            Renderer.immediate_streaming(true)
            Renderer.request_to_stream_all_mips_for_unit(immediate)
            asked_immediate = frames
        elseif frames == asked_big + 300 then
            quit("levels still out 300 updates after asking")
        end
    elseif asked_immediate then
        if Renderer.is_all_mips_loaded_for_unit(immediate) then
            quit(string.format("streamed in immediately (%s)",
                frames - asked_immediate <= 3 and "within three updates" or "late"))
        elseif frames == asked_immediate + 30 then
            quit("immediate levels still out 30 updates after asking")
        end
    end
    scene:update(1 / 30)
end

function render() scene:render() end

function shutdown()
    scene:destroy()
    log("shut down")
end
