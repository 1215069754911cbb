-- A crate whose 1024 x 1024 texture streams its top levels in, and beside it one whose texture is
-- an image's: the frame of update 1 shows the resident levels (blue; the image's yellow and cyan
-- halves), saved as first.dds; the script then asks for every level of the crates' textures and, two
-- updates after they are all in, saves last.dds (level 0, red; the image again). Without them by
-- update 60 it saves last.dds then.
local Scene = require("scripts/scene")
local World, Renderer = trw.World, trw.Renderer
local Vector3 = trw.Vector3
local STEP = 1 / 30
local scene, crate, halves, loaded_at
local frames = 0

local function log(format, ...) print("Texture streaming: " .. string.format(format, ...)) end
local function save(name)
    if scene:save_image(name) then log("saved %s", name) else log("no image %s", name) end
end

function init()
    scene = Scene.new()
    crate = World.spawn_unit(scene.world, "units/crate", Vector3(23.04, 20.48, 0.5))
    halves = World.spawn_unit(scene.world, "units/halves_crate", Vector3(21.24, 20.48, 0.5))
end

function update(dt)
    frames = frames + 1
    if frames == 2 then
        save("first.dds")
        Renderer.request_to_stream_all_mips_for_unit(crate)
        Renderer.request_to_stream_all_mips_for_unit(halves)
    elseif frames > 2 and not loaded_at and Renderer.is_all_mips_loaded_for_unit(crate)
        and Renderer.is_all_mips_loaded_for_unit(halves) then
        loaded_at = frames
        log("every level in by update %d", frames)
    end
    if (loaded_at and frames == loaded_at + 2) or (not loaded_at and frames == 60) then
        if not loaded_at then log("levels still out at update 60") end
        save("last.dds")
        trw.Application.quit()
    end
    scene:update(STEP)
end

function render() scene:render() end

function shutdown()
    if scene then scene:destroy() end
    log("shut down")
end
