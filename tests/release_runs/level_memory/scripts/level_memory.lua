-- The sample's level, played for 3000 frames, with the engine's anonymous resident memory read from
-- /proc every 500 frames (the file-backed part rises and falls with the machine's page cache); the
-- slope is taken over the last 1500 frames. The Direct3D 12 device's rings used to take new pages
-- for thousands of frames: each walked its whole range before it reused any (a fresh ring, or one
-- whose GPU was done with everything, bumped to its end without a check), 114 to 186 MB over 6500
-- frames. Now they start over at their front at a chunk boundary once it holds what is in flight.
-- What still rises on both devices, 2 to 3 MB per 1000 frames, is the script's ring of temporary
-- math values (10 MB, LuaEnvironment::TEMP_RING_SIZE) on its first lap, which ends near frame 5000.
-- Played to frame 8000 with the ring's bytes counted every frame (about 2.2 KB a frame: the first
-- lap ends at frame 4776): Direct3D 12 rose 2.9 MB per 1000 frames up to the lap and 0.37 after it
-- (112.1 to 113.2 MB from frame 5000 to 8000), Direct3D 11 2.4 and 0.13 (124.7 to 125.1 MB). With
-- the ring walked once in the first two frames both ended where they did (113.2 and 124.9 MB) and
-- rose 0.9 and 0.4 MB per 1000 frames over frames 1000 to 4500.
-- So the game walks the ring once in its first two frames (80,000 temporary matrices of 68 bytes
-- each, a little over half the ring a frame), and the slope left is the engine's own: Direct3D 12
-- 95.5 to 99.4 MB at frames 500 to 3000 (0.9 MB per 1000 frames over the last 1500), Direct3D 11
-- 114.0 to 116.8 (0.3).
-- Measured: Direct3D 12 98, 101, 104, 105, 106, 107 MB at frames 500 to 3000 (before: 115, 127,
-- 137, 146, 153, 161), Direct3D 11 111, 113, 115, 116, 117, 118 MB.
sample_level_frames = 3000
require("scripts/boot")

local STEP = 500
local LIMIT_MB = 200 -- at the last frame
local SLOPE_MB = 2 -- per 1000 frames over the last 1500, at most
local RING_WALK_FRAMES, RING_WALK_MATRICES = 2, 80000

local function status_mb(field)
    local file = io.open("/proc/self/status", "r")
    local text = file:read("*a")
    file:close()
    return tonumber(text:match(field .. ":%s*(%d+)")) / 1024
end

local step = update
local frames, samples = 0, {}
function update(dt)
    frames = frames + 1
    if frames <= RING_WALK_FRAMES then
        for _ = 1, RING_WALK_MATRICES do
            trw.Matrix4x4.identity()
        end
    end
    if frames % STEP == 0 then
        local anon = status_mb("RssAnon")
        samples[#samples + 1] = anon
        print(string.format("Level memory: %.1f MB anonymous resident at frame %d (%.1f MB in all)", anon, frames,
            status_mb("VmRSS")))
    end
    if frames == sample_level_frames then
        local first = #samples - 1500 / STEP
        local slope = (samples[#samples] - samples[first]) * 1000 / (1500)
        print(string.format("Level memory: %.1f MB per 1000 frames over the last 1500", slope))
        if samples[#samples] <= LIMIT_MB and slope <= SLOPE_MB then
            print("Level memory: within bounds")
        else
            print(string.format("Level memory: over bounds (%d MB at the end, %d MB per 1000 frames at most)",
                LIMIT_MB, SLOPE_MB))
        end
    end
    step(dt)
end
