-- The sample game's boot script. The engine requires it, calls `init`, then `update` and `render`
-- once a frame until the script quits, and `shutdown` last.
local Walker = require("scripts/walker")

local FRAMES = 10 -- the game quits after this many updates
local STEP = 1 / 30 -- a fixed step, so that every run logs the same positions

local walker
local frames = 0

function init()
    print("Sample game: started")
    walker = Walker.new(trw.Vector3(0, 0, 0), trw.Vector3(1, 2, 0))
end

function update(dt)
    frames = frames + 1
    walker:step(STEP)
    if frames == FRAMES then
        print(string.format("Sample game: %d frames updated, walker at %s", frames, walker:describe()))
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    print(string.format("Sample game: shut down after %d frames", frames))
end
