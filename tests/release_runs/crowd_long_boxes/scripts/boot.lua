-- A crowd of 200 bots with avoidance crossing a generated level west to east, each to the point
-- opposite its start; two long box obstacles (12 m) are dropped across their way once they walk,
-- and bots that a crowd pushes along a box's side must not stand there pushing into it. A bot does
-- not ask for a new path by itself: when the world has cut a box out of the floor, a path that
-- crossed it is flagged (is_path_recomputation_needed), and the game, as every game must, asks
-- that bot for a new one. Every bot arrives.
local W, B, BO, V = trw.WendralWorld, trw.WendralBot, trw.WendralBoxObstacle, trw.Vector3
local STEP = 1 / 30
local ROWS, COLUMNS = 20, 10
local SPEED = 5
local ARRIVED_WITHIN = 0.5
local BUDGET = 1500 -- frames
local DROP_FRAME = 30
local BOXES = { { 20, 10 }, { 20, 30 } } -- centres; half extents 1 by 6, so that bots meet their corners
local world
local bots, boxes = {}, {}
local frames, arrived, repaths, flagged_peak = 0, 0, 0, 0

function init()
    world = W.create()
    if W.add_navdata(world, "levels/crowd_field") == nil then error("no navdata levels/crowd_field") end
    -- Whatever the machine's speed, the path finder and the rebuild finish what a frame asks.
    W.set_pathfinder_budget(world, 10)
    W.set_dynamicnavmesh_budget(world, 10)
    for row = 0, ROWS - 1 do
        for column = 0, COLUMNS - 1 do
            local y = 1.5 + row * 1.9
            local x = 2 + column * 1.1
            local gx = 38 - (COLUMNS - 1 - column) * 1.1
            local bot = B.create(world, 0, 0, SPEED, V(x, y, 0), nil)
            B.set_use_avoidance(bot, true)
            B.compute_new_path(bot, V(gx, y, 0))
            bots[#bots + 1] = { bot = bot, gx = gx, gy = y }
        end
    end
end

function update(dt)
    frames = frames + 1
    if frames == DROP_FRAME then
        for _, c in ipairs(BOXES) do
            local box = BO.create_exclusive(world, V(c[1], c[2], 0), V(0, 0, 1), V(1, 6, 1))
            BO.set_does_trigger_tagvolume(box, true)
            BO.add_to_world(box)
            boxes[#boxes + 1] = box
        end
    end
    W.update(world, STEP)
    local flagged = 0
    for _, b in ipairs(bots) do
        if not b.arrived then
            if B.is_path_recomputation_needed(b.bot) then
                flagged = flagged + 1
                if not B.is_computing_new_path(b.bot) then
                    B.compute_new_path(b.bot, V(b.gx, b.gy, 0))
                    repaths = repaths + 1
                end
            end
            local p = B.compute_move_on_navmesh(b.bot, STEP)
            B.update_position(b.bot, p, STEP)
            b.x, b.y = V.x(p), V.y(p)
            local dx, dy = b.x - b.gx, b.y - b.gy
            if dx * dx + dy * dy < ARRIVED_WITHIN * ARRIVED_WITHIN then
                b.arrived = frames
                arrived = arrived + 1
            end
        end
    end
    if flagged > flagged_peak then flagged_peak = flagged end
    if arrived == #bots then
        print(string.format("Crowd and obstacles: all %d bots arrived after %.2f s, %d new paths asked on the flag (at most %d bots flagged at once)",
            #bots, frames / 30, repaths, flagged_peak))
        trw.Application.quit()
    elseif frames == BUDGET then
        print(string.format("Crowd and obstacles: %d of %d bots arrived, %d new paths asked", arrived, #bots, repaths))
        for _, b in ipairs(bots) do
            if not b.arrived then
                print(string.format("Crowd and obstacles: a bot stands at (%.2f, %.2f), its path %s", b.x, b.y,
                    B.is_path_recomputation_needed(b.bot) and "flagged" or "not flagged"))
            end
        end
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    for _, box in ipairs(boxes) do BO.destroy(box) end
    for _, b in ipairs(bots) do B.destroy(b.bot) end
    W.destroy(world)
end
