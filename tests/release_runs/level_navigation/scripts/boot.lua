local NAVDATA = "levels/yard"
-- A bot walks from (5, 5) to (35, 5) on the generated navigation NAVDATA names, here the
-- level's, which the optimised data writer generated from its meshes: three turned crates stand
-- across x = 20 from y = 0 to 30, and the bot goes round them.
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3
local STEP = 1 / 30
local GOAL_X, GOAL_Y = 35, 5
local world, bot
local frames, counted, highest = 0, false, false

function init()
    world = W.create()
    if W.add_navdata(world, NAVDATA) == nil then error('no navdata ' .. NAVDATA) end
    bot = B.create(world, 0, 0, 5, V(5, 5, 0), nil)
    B.compute_new_path(bot, V(GOAL_X, GOAL_Y, 0))
end

function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    if not counted and B.is_following_path(bot) then
        counted = true
        print(string.format('Generated: path of %d nodes', B.get_path_nodes_count(bot)))
    end
    local p = B.compute_move_on_navmesh(bot, STEP)
    B.update_position(bot, p, STEP)
    if V.y(p) > 29 then highest = true end
    local dx, dy = V.x(p) - GOAL_X, V.y(p) - GOAL_Y
    if dx * dx + dy * dy < 0.09 then
        print(string.format('Generated: bot reached its goal after %d frames%s', frames,
                            highest and ', round the wall' or ''))
        trw.Application.quit()
    elseif frames == 3000 then
        print('Generated: bot lost')
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    B.destroy(bot)
    W.destroy(world)
end
