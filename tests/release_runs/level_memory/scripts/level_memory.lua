-- The sample's level, played for 600 frames, with the engine's resident size read from /proc at
-- frames 300 and 600. Each recording thread's descriptor heap used to be resident in full from its
-- first draw, and every view made for one draw stayed until its slot came round again, a lap of the
-- ring later: the level stood above 400 MB by frame 300 and kept rising.
sample_level_frames = 600
require("scripts/boot")

local LIMIT_MB = 300 -- at frame 600; the level stands near 220 MB there
local GROWTH_MB = 20 -- from frame 300 to 600, while the rings still walk their first lap

local function resident_mb()
    local file = io.open("/proc/self/status", "r")
    local text = file:read("*a")
    file:close()
    return tonumber(text:match("VmRSS:%s*(%d+)")) / 1024
end

local step = update
local frames, at_300 = 0, nil
function update(dt)
    frames = frames + 1
    if frames == 300 then at_300 = resident_mb() end
    if frames == 600 then
        local at_600 = resident_mb()
        print(string.format("Level memory: %.1f MB resident at frame 300, %.1f MB at frame 600", at_300, at_600))
        if at_600 <= LIMIT_MB and at_600 - at_300 <= GROWTH_MB then
            print("Level memory: within bounds")
        else
            print(string.format("Level memory: over bounds (%d MB at frame 600, %d MB of growth)", LIMIT_MB, GROWTH_MB))
        end
    end
    step(dt)
end
