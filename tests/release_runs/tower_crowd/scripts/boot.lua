-- 40 bots with avoidance (every other one in channel mode) on the two-floor tower generated for a
-- radius of 0.3: half climb from the west room through both doors and the stairs to the upper
-- floor, half come down, so that the two streams meet in the doors and on the stairs. A bot whose
-- path is flagged asks for a new one; every bot arrives.
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3
local STEP = 1 / 30
local BUDGET = 3000
local world
local bots = {}
local frames, repaths = 0, 0

local function add(channel, x, y, z, gx, gy, gz)
    local bot = B.create(world, 0, 0, 4, V(x, y, z), nil)
    B.set_use_channel(bot, channel)
    B.set_use_avoidance(bot, true)
    B.compute_new_path(bot, V(gx, gy, gz))
    bots[#bots + 1] = { bot = bot, goal = { gx, gy, gz }, x = x, y = y, z = z, repaths = 0,
        name = string.format("%s bot from (%g, %g, %g)", channel and "channel" or "shortcut", x, y, z) }
end

function init()
    world = W.create()
    if W.add_navdata(world, "levels/tower_narrow") == nil then error("no navdata levels/tower_narrow") end
    W.set_pathfinder_budget(world, 10)
    for i = 0, 19 do
        local row, column = i % 5, math.floor(i / 5)
        add(i % 2 == 0, 4 + 2.5 * column, 4 + 2 * row, 0, 30 + 2.5 * column, 30 + 2 * row, 3)
        add(i % 2 == 1, 30 + 2.5 * column, 29 + 2 * row, 3, 4 + 2.5 * column, 5 + 2 * row, 0)
    end
end

function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    local left = 0
    for _, b in ipairs(bots) do
        if not b.arrived then
            if B.is_path_recomputation_needed(b.bot) and not B.is_computing_new_path(b.bot) then
                B.compute_new_path(b.bot, V(b.goal[1], b.goal[2], b.goal[3]))
                b.repaths = b.repaths + 1
                repaths = repaths + 1
            end
            local p = B.compute_move_on_navmesh(b.bot, STEP)
            B.update_position(b.bot, p, STEP)
            b.x, b.y, b.z = V.x(p), V.y(p), V.z(p)
            local dx, dy, dz = b.x - b.goal[1], b.y - b.goal[2], b.z - b.goal[3]
            if dx * dx + dy * dy < 0.36 and math.abs(dz) < 0.5 then b.arrived = frames else left = left + 1 end
        end
    end
    if left == 0 or frames == BUDGET then
        local arrived, most = 0, 0
        for _, b in ipairs(bots) do
            if b.arrived then arrived = arrived + 1 else
                print(string.format("Tower crowd: the %s stands at (%.2f, %.2f, %.2f), %s, %d new paths", b.name,
                    b.x, b.y, b.z, B.is_path_recomputation_needed(b.bot) and "flagged" or "not flagged", b.repaths))
            end
            if b.repaths > most then most = b.repaths end
        end
        print(string.format("Tower crowd: %d of %d bots arrived after %d frames, %d new paths asked, at most %d for a bot",
            arrived, #bots, frames, repaths, most))
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    for _, b in ipairs(bots) do B.destroy(b.bot) end
    W.destroy(world)
end
