-- One-frame particle effects: every frame makes an effect, draws it once and destroys it the frame
-- after, for 1200 frames, with the engine's anonymous resident memory read from /proc every 100
-- frames. The Direct3D 11 build kept about 600 KB for each effect made and destroyed (142 MB to
-- 437 MB over 600 frames). The slope is taken over the second half, once the level's first-lap
-- memory (allocator heaps, rings) has settled.
local Scene = require("scripts/scene")
local World, Vector3 = trw.World, trw.Vector3

local FRAMES, STEP = 1200, 100
local SLOPE_KB = 16 -- the most each frame of the second half may add, on average (both near 3)

local function anon_mb()
    local file = io.open("/proc/self/status", "r")
    local text = file:read("*a")
    file:close()
    return tonumber(text:match("RssAnon:%s*(%d+)")) / 1024
end

local scene, effect
local frames, samples = 0, {}

function init() scene = Scene.new() end

function update(dt)
    frames = frames + 1
    if effect then World.destroy_particles(scene.world, effect) end
    effect = World.create_particles(scene.world, "effects/sparks", Vector3(20, 20, 1))
    scene:update(1 / 30)
    if frames % STEP == 0 then
        samples[#samples + 1] = anon_mb()
        print(string.format("Effect memory: %.1f MB anonymous resident at frame %d", samples[#samples], frames))
    end
    if frames == FRAMES then
        local half = math.floor(#samples / 2)
        local slope_kb = (samples[#samples] - samples[half]) * 1024 / ((#samples - half) * STEP)
        print(string.format("Effect memory: %.1f KB a frame over the last %d frames", slope_kb,
            (#samples - half) * STEP))
        print(slope_kb <= SLOPE_KB and "Effect memory: flat" or "Effect memory: rising")
        trw.Application.quit()
    end
end

function render() scene:render() end

function shutdown()
    if effect then World.destroy_particles(scene.world, effect) end
    scene:destroy()
end
