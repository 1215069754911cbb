-- A bot in channel mode through the release navigation plug-in: its path round the arena's wall is
-- computed with the channels about it, and it walks that path to its goal.
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3

local STEP = 1 / 30
-- Vector3 values live for one frame: the goal is kept as numbers.
local GOAL_X, GOAL_Y = 28.16, 30.72
local BUDGET = 2000 -- frames

local world, bot
local frames, told = 0, false

function init()
    world = W.create()
    if W.add_navdata(world, "nav/arena") == nil then error("the navigation data nav/arena is missing") end
    bot = B.create(world, 0, 0, 5, V(17.92, 30.72, 0), nil)
    B.set_use_channel(bot, true)
    B.compute_new_path(bot, V(GOAL_X, GOAL_Y, 0))
end

function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    if not told and B.is_following_path(bot) then
        told = true
        local count = B.get_path_nodes_count(bot)
        print(string.format("Channel bot: path of %d nodes", count))
        for i = 0, count - 1 do
            local p = B.get_path_node_pos(bot, i)
            print(string.format("Channel bot: node %d at (%.2f, %.2f)", i, V.x(p), V.y(p)))
        end
    end
    local p = B.compute_move_on_navmesh(bot, STEP)
    B.update_position(bot, p, STEP)
    local dx, dy = V.x(p) - GOAL_X, V.y(p) - GOAL_Y
    if dx * dx + dy * dy < 0.09 then
        print(string.format("Channel bot: reached its goal after %d frames", frames))
        trw.Application.quit()
    elseif frames == BUDGET then
        print(string.format("Channel bot: lost at (%.2f, %.2f)", V.x(p), V.y(p)))
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    B.destroy(bot)
    W.destroy(world)
end
