-- The sample game's boot script. The engine requires it, calls `init`, then `update` and `render`
-- once a frame until the script quits, and `shutdown` last.
local Walker = require("scripts/walker")

local FRAMES = 10 -- the game quits after this many updates
local STEP = 1 / 30 -- a fixed step, so that every run logs the same positions

local walker
local frames = 0

-- The arena's bot, when the navigation plug-in is there: it walks round the arena's wall.
local W, B = trw.WendralWorld, trw.WendralBot
local nav_world, bot
local bot_x, bot_y -- where it stands: Vector3 values live for one frame

local function start_bot()
    if not W then return end
    nav_world = W.create()
    if W.add_navdata(nav_world, "nav/arena") == nil then return end
    bot = B.create(nav_world, 0, 0, 5, trw.Vector3(2.56, 10.24, 0), nil)
    B.compute_new_path(bot, trw.Vector3(38.4, 10.24, 0))
    -- The path finder works a little at each world update: the game starts once the path is there.
    for _ = 1, 1000 do
        if not B.is_computing_new_path(bot) then break end
        W.update(nav_world, 0)
    end
    print(string.format("Sample game: bot path of %d nodes", B.get_path_nodes_count(bot)))
end

local function step_bot()
    if not bot then return end
    W.update(nav_world, STEP)
    local p = B.compute_move_on_navmesh(bot, STEP)
    B.update_position(bot, p, STEP)
    bot_x, bot_y = trw.Vector3.x(p), trw.Vector3.y(p)
end

function init()
    print("Sample game: started")
    walker = Walker.new(trw.Vector3(0, 0, 0), trw.Vector3(1, 2, 0))
    start_bot()
end

function update(dt)
    frames = frames + 1
    walker:step(STEP)
    step_bot()
    if frames == FRAMES then
        print(string.format("Sample game: %d frames updated, walker at %s", frames, walker:describe()))
        if bot then print(string.format("Sample game: bot at (%.2f, %.2f)", bot_x, bot_y)) end
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    if bot then B.destroy(bot) end
    if nav_world then W.destroy(nav_world) end
    print(string.format("Sample game: shut down after %d frames", frames))
end
