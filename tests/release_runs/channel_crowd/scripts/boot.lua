-- Crowds of 200 bots with avoidance crossing a generated level west to east, each to the point
-- opposite its start, in two worlds on the same navigation: every other bot in channel mode, the
-- rest in shortcut mode. In the second world two boxes of half extents 1 by 6 are dropped across
-- their way once they walk, so that bots meet the boxes' corners. A bot whose path is flagged
-- (is_path_recomputation_needed) asks for a new one, as every game must; a bot that cannot go on
-- raises the flag or goes on, so every bot arrives.
local W, B, BO, V = trw.WendralWorld, trw.WendralBot, trw.WendralBoxObstacle, trw.Vector3
local STEP = 1 / 30
local ROWS, COLUMNS = 20, 10
local SPEED = 5
local ARRIVED_WITHIN = 0.5
local BUDGET = 1800 -- frames
local DROP_FRAME = 30
local BOXES = { { 20, 10 }, { 20, 30 } }
local worlds = {}
local boxes = {}
local frames, repaths = 0, 0

local function add_crowd(label, with_boxes)
    local world = W.create()
    if W.add_navdata(world, "levels/crowd_field") == nil then error("no navdata levels/crowd_field") end
    W.set_pathfinder_budget(world, 10)
    W.set_dynamicnavmesh_budget(world, 10)
    local entry = { world = world, label = label, boxes = with_boxes, bots = {}, arrived = 0 }
    for row = 0, ROWS - 1 do
        for column = 0, COLUMNS - 1 do
            local y = 1.5 + row * 1.9
            local x = 2 + column * 1.1
            local gx = 38 - (COLUMNS - 1 - column) * 1.1
            local channel = (row + column) % 2 == 0
            local bot = B.create(world, 0, 0, SPEED, V(x, y, 0), nil)
            B.set_use_channel(bot, channel)
            B.set_use_avoidance(bot, true)
            B.compute_new_path(bot, V(gx, y, 0))
            entry.bots[#entry.bots + 1] = { bot = bot, gx = gx, gy = y, x = x, y = y, mode = channel and "channel" or "shortcut" }
        end
    end
    worlds[#worlds + 1] = entry
end

function init()
    add_crowd("open ground", false)
    add_crowd("boxes", true)
end

function update(dt)
    frames = frames + 1
    local done = true
    for _, w in ipairs(worlds) do
        if frames == DROP_FRAME and w.boxes then
            for _, c in ipairs(BOXES) do
                local box = BO.create_exclusive(w.world, V(c[1], c[2], 0), V(0, 0, 1), V(1, 6, 1))
                BO.set_does_trigger_tagvolume(box, true)
                BO.add_to_world(box)
                boxes[#boxes + 1] = box
            end
        end
        W.update(w.world, STEP)
        for _, b in ipairs(w.bots) do
            if not b.arrived then
                if B.is_path_recomputation_needed(b.bot) and not B.is_computing_new_path(b.bot) then
                    B.compute_new_path(b.bot, V(b.gx, b.gy, 0))
                    repaths = repaths + 1
                end
                local p = B.compute_move_on_navmesh(b.bot, STEP)
                B.update_position(b.bot, p, STEP)
                b.x, b.y = V.x(p), V.y(p)
                local dx, dy = b.x - b.gx, b.y - b.gy
                if dx * dx + dy * dy < ARRIVED_WITHIN * ARRIVED_WITHIN then
                    b.arrived = frames
                    w.arrived = w.arrived + 1
                end
            end
        end
        if w.arrived < #w.bots then done = false end
    end
    if done or frames == BUDGET then
        for _, w in ipairs(worlds) do
            print(string.format("Channel crowd: %s: %d of %d bots arrived", w.label, w.arrived, #w.bots))
            for _, b in ipairs(w.bots) do
                if not b.arrived then
                    print(string.format("Channel crowd: %s: a %s bot stands at (%.2f, %.2f), %.2f m short, its path %s",
                        w.label, b.mode, b.x, b.y, math.sqrt((b.x - b.gx) ^ 2 + (b.y - b.gy) ^ 2),
                        B.is_path_recomputation_needed(b.bot) and "flagged" or "not flagged"))
                end
            end
        end
        print(string.format("Channel crowd: after %.2f s, %d new paths asked on the flag", frames / 30, repaths))
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    for _, box in ipairs(boxes) do BO.destroy(box) end
    for _, w in ipairs(worlds) do
        for _, b in ipairs(w.bots) do B.destroy(b.bot) end
        W.destroy(w.world)
    end
end
