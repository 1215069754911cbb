-- A box obstacle dropped across a bot's straight way on the arena: once the world has cut it out
-- of the mesh, the bot's new path goes round it and the bot reaches its goal.
local W, B, BO, V = trw.WendralWorld, trw.WendralBot, trw.WendralBoxObstacle, trw.Vector3
local STEP = 1 / 30
-- On the start's side of the arena's wall: the first path is one straight edge.
local GOAL_X, GOAL_Y = 17.92, 10.24
-- A bar across that edge.
local BOX_X, BOX_Y, HALF_X, HALF_Y = 10.24, 10.24, 0.5, 3
local world, bot, box
local frames, phase, first, inside = 0, 'path', 0, 0

local function in_box(p)
    return math.abs(V.x(p) - BOX_X) < HALF_X and math.abs(V.y(p) - BOX_Y) < HALF_Y
end

function init()
    world = W.create()
    if W.add_navdata(world, 'nav/arena') == nil then error('no arena') end
    bot = B.create(world, 0, 0, 5, V(2.56, 10.24, 0), nil)
    B.compute_new_path(bot, V(GOAL_X, GOAL_Y, 0))
end

function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    if phase == 'path' and B.is_following_path(bot) then
        first = B.get_path_nodes_count(bot)
        print(string.format('Obstacle: first path of %d nodes', first))
        box = BO.create_exclusive(world, V(BOX_X, BOX_Y, 0), V(0, 0, 1), V(HALF_X, HALF_Y, 1))
        BO.set_does_trigger_tagvolume(box, true)
        BO.add_to_world(box)
        phase, frames = 'integrating', 0
    elseif phase == 'integrating' then
        -- The bot stands while the world integrates the box; 60 updates are plenty.
        if frames == 60 then
            B.compute_new_path(bot, V(GOAL_X, GOAL_Y, 0))
            phase = 'repath'
        end
        return
    elseif phase == 'repath' and not B.is_computing_new_path(bot) and B.is_following_path(bot) then
        local nodes, crossing = B.get_path_nodes_count(bot), 0
        for i = 0, nodes - 1 do
            if in_box(B.get_path_node_pos(bot, i)) then crossing = crossing + 1 end
        end
        print(string.format('Obstacle: new path of %d nodes (%s), %d inside the box', nodes,
                            nodes > first and 'longer' or 'not longer', crossing))
        phase = 'walk'
    end
    if phase == 'repath' then return end
    local p = B.compute_move_on_navmesh(bot, STEP)
    B.update_position(bot, p, STEP)
    if phase == 'walk' and in_box(p) then inside = inside + 1 end
    local dx, dy = V.x(p) - GOAL_X, V.y(p) - GOAL_Y
    if phase == 'walk' and dx * dx + dy * dy < 0.09 then
        print(string.format('Obstacle: bot reached its goal, %d frames inside the box', inside))
        trw.Application.quit()
    elseif frames == 3000 then
        print('Obstacle: bot lost in phase ' .. phase)
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    if box then BO.destroy(box) end
    B.destroy(bot)
    W.destroy(world)
end
