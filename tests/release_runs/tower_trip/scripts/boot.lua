-- Trips through a generated two-floor tower (levels/tower): a 3 m high wall across x = 20 with a
-- 1.6 m door at y = 12, a second across y = 20 (x 20 to 44) with a door at x = 26, and ten steps
-- of 0.3 m from y = 21 up to an upper floor at 3 m (x 28 to 44, y 25 to 40). Bots of both
-- trajectory modes go from the west room through both doors and up the stairs, and back down.
-- Every trip gets a path and arrives; a bot whose path is flagged asks for a new one.
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3
local STEP = 1 / 30
local BUDGET = 1800 -- frames; a trip takes about 300
local world
local bots = {}
local frames = 0
local trips = {
    { 14, 8, 0, 34, 30, 3 },
    { 34, 30, 3, 14, 8, 0 },
    { 6, 30, 0, 40, 38, 3 },
    { 42, 2, 0, 30, 36, 3 },
}

function init()
    world = W.create()
    if W.add_navdata(world, "levels/tower") == nil then error("no navdata levels/tower") end
    W.set_pathfinder_budget(world, 10)
    for _, channel in ipairs({ true, false }) do
        for _, t in ipairs(trips) do
            local bot = B.create(world, 0, 0, 5, V(t[1], t[2], t[3]), nil)
            B.set_use_channel(bot, channel)
            B.compute_new_path(bot, V(t[4], t[5], t[6]))
            bots[#bots + 1] = { bot = bot, goal = { t[4], t[5], t[6] }, repaths = 0, x = t[1], y = t[2], z = t[3],
                name = string.format("%s bot from (%g, %g, %g) to (%g, %g, %g)", channel and "channel" or "shortcut",
                    t[1], t[2], t[3], t[4], t[5], t[6]) }
        end
    end
end

local function state(b)
    if B.is_path_recomputation_needed(b.bot) then return "flagged" end
    if B.is_following_path(b.bot) then return "following" end
    if B.is_computing_new_path(b.bot) then return "computing" end
    return "no path"
end

function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    local left = 0
    for _, b in ipairs(bots) do
        if not b.arrived then
            if not b.told and B.is_following_path(b.bot) then
                b.told = true
                print(string.format("Tower: %d path nodes for the %s", B.get_path_nodes_count(b.bot), b.name))
            end
            if B.is_path_recomputation_needed(b.bot) and not B.is_computing_new_path(b.bot) then
                B.compute_new_path(b.bot, V(b.goal[1], b.goal[2], b.goal[3]))
                b.repaths = b.repaths + 1
            end
            local p = B.compute_move_on_navmesh(b.bot, STEP)
            B.update_position(b.bot, p, STEP)
            b.x, b.y, b.z = V.x(p), V.y(p), V.z(p)
            local dx, dy, dz = b.x - b.goal[1], b.y - b.goal[2], b.z - b.goal[3]
            if dx * dx + dy * dy < 0.09 and math.abs(dz) < 0.5 then
                b.arrived = frames
            else
                left = left + 1
            end
        end
    end
    if left == 0 or frames == BUDGET then
        local arrived = 0
        for _, b in ipairs(bots) do
            if b.arrived then
                arrived = arrived + 1
            else
                print(string.format("Tower: the %s: lost at (%.2f, %.2f, %.2f), %s, %d path nodes, %d new paths asked",
                    b.name, b.x, b.y, b.z, state(b), B.get_path_nodes_count(b.bot), b.repaths))
            end
        end
        print(string.format("Tower: %d of %d bots arrived after %d frames", arrived, #bots, frames))
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    for _, b in ipairs(bots) do B.destroy(b.bot) end
    W.destroy(world)
end
