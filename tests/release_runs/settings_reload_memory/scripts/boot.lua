-- The render settings applied again and again: every few frames the game applies its user
-- settings, each time loading the render configuration again while the sample's level plays, with
-- its shadow and lighting generators. In the first round the game has one window, and every other
-- reload comes after a change of its size (the back buffer and the targets that follow it are made
-- anew); the ones between change nothing. In the second round a second window is open, and a
-- reload loads the configuration again for both windows (their sizes stay). The engine's anonymous
-- resident memory is read from /proc after each reload: what a round's last reloads reach may not
-- lie far above what its first few did. Highest readings are compared, since a reading falls by a
-- few megabytes whenever what a frame made for itself has just gone back. The Direct3D 11 build
-- kept 1 to 4 MB a reload here, the Direct3D 12 build about 1 MB, on and on or until a plateau
-- 60 MB up.
local Scene = require("scripts/scene")
local Application = trw.Application

local RELOADS, FRAMES_APART = 48, 4 -- a round's
local FIRST = 4 -- the reloads of a round whose memory (allocator heaps, rings, new targets) may settle
local KEPT_MB = 12 -- the most a round's last reloads may lie above them (both builds 2 to 5)
local ROUNDS = {"one window", "two windows"}
local SIZES = {{320, 180}, {480, 270}}

local function anon_mb()
    local file = io.open("/proc/self/status", "r")
    local text = file:read("*a")
    file:close()
    return tonumber(text:match("RssAnon:%s*(%d+)")) / 1024
end

-- The highest of the readings first .. last.
local function highest(samples, first, last)
    local value = 0
    for i = first, last do value = math.max(value, samples[i]) end
    return value
end

local scene, window
local frames, reloads, samples = 0, 0, {}

function init()
    scene = Scene.new({ level = "levels/field", viewport = "level", window_viewport = "level_window" })
end

-- Tells how much the round's reloads kept, then starts the next round or ends the game.
local function end_round(round)
    local kept = highest(samples, RELOADS * 3 / 4 + 1, RELOADS) - highest(samples, 1, FIRST)
    print(string.format("Reload memory: %.1f MB kept by the round's reloads %d to %d with %s", kept, FIRST + 1, RELOADS,
        ROUNDS[round]))
    print(string.format("Reload memory: %s with %s", kept <= KEPT_MB and "flat" or "rising", ROUNDS[round]))
    samples = {}
    if round == #ROUNDS then
        Application.quit()
    else
        window = trw.Window.open({ title = "Second window", width = 320, height = 180 })
    end
end

function update(dt)
    frames = frames + 1
    scene:update(1 / 30)
    if frames % FRAMES_APART ~= 0 then return end
    reloads = reloads + 1
    local round = math.floor((reloads - 1) / RELOADS) + 1
    if not window and reloads % 2 == 1 then
        local size = SIZES[math.floor(reloads / 2) % 2 + 1]
        Application.set_user_setting("screen_resolution", {size[1], size[2]})
    end
    Application.apply_user_settings()
    samples[#samples + 1] = anon_mb()
    print(string.format("Reload memory: %.1f MB anonymous resident after reload %d (%d x %d)", samples[#samples],
        reloads, Application.resolution()))
    if #samples == RELOADS then end_round(round) end
end

function render() scene:render() end

function shutdown()
    if window then trw.Window.close(window) end
    scene:destroy()
end
