-- The sample's level, played for 1500 frames, with the engine's anonymous resident memory read from
-- /proc every 300 frames (the file-backed part rises and falls with the machine's page cache). Each
-- recording thread's descriptor heap used to be resident in full from its first draw, and every view
-- made for one draw stayed until its slot came round again, a lap of the ring later: the level stood
-- above 400 MB by frame 300 and kept rising. Now the Direct3D 12 device's rings take memory as they
-- walk their first lap, ever less of it each step. The Direct3D 11 build adds 1 to 2 MB a step: the
-- script's ring of temporary math values (10 MB, LuaEnvironment::TEMP_RING_SIZE) takes its pages on
-- its first lap, which ends near frame 5000, with the generic allocator's heap settling meanwhile.
-- Played for 7000 frames, Direct3D 11 stands at 125.8 MB from frame 5000 on, and Direct3D 12 adds
-- 17, 16, 12, 5, 2, 2 MB per 1000 frames as its rings finish their first laps.
sample_level_frames = 1500
require("scripts/boot")

local STEP = 300
local LIMIT_MB = 200 -- at the last frame; the level stands near 135 MB there on Direct3D 12
local STEP_MB = 8 -- the most one step may add at the end
local SLACK_MB = 2 -- a step may add this much more than the step before it, no more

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
    if frames % STEP == 0 then
        local anon = status_mb("RssAnon")
        samples[#samples + 1] = anon
        print(string.format("Level memory: %.1f MB anonymous resident at frame %d (%.1f MB in all)", anon, frames,
            status_mb("VmRSS")))
    end
    if frames == sample_level_frames then
        local within, growth = samples[#samples] <= LIMIT_MB, nil
        for i = 2, #samples do
            local added = samples[i] - samples[i - 1]
            if growth and added > growth + SLACK_MB then within = false end
            growth = added
        end
        if within and growth <= STEP_MB then
            print("Level memory: within bounds")
        else
            print(string.format("Level memory: over bounds (%d MB at the end, each step adding at most %d MB "
                .. "more than the step before and the last at most %d MB)", LIMIT_MB, SLACK_MB, STEP_MB))
        end
    end
    step(dt)
end
