-- Lone bots of both trajectory modes round the corners of generated levels: 2 m pillars at
-- (10, 10) and (10, 30), a 3 m high wall across x = 25 with 1.6 m doors at y = 10 and y = 30, and
-- five steps of 0.3 m from x = 40 up to a 1.5 m platform (x 42 to 50, y 14 to 26). The same trips
-- play on the level generated for a radius of 0.3 and on the one for 0.4. Bots start close to a
-- corner and head past it, so that the first turn of their channel is at the corner. The game does
-- what a game must: a bot whose path is flagged (is_path_recomputation_needed) asks for a new one.
-- Every bot arrives, asking for a few new paths at most (MOST_REPATHS). A trip from a pillar's
-- corner to the opposite one on the level for 0.3 turns round a corner that the navmesh cuts into
-- two vertices 2.7 cm apart: its string must wrap both.
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3
local STEP = 1 / 30
local BUDGET = 1800 -- frames; the longest trip takes about 150
local MOST_REPATHS = 3
local worlds = {}
local bots = {}
local frames = 0

local trips = {}
local function trip(x, y, z, gx, gy, gz) trips[#trips + 1] = { x, y, z, gx, gy, gz } end
-- Round each pillar from 0.45 to 1.2 m off its sides and corners, to the far side.
for _, c in ipairs({ { 10, 10 }, { 10, 30 } }) do
    local cx, cy = c[1], c[2]
    for _, d in ipairs({ 0.45, 0.7, 1.2 }) do
        local o = 1 + d
        trip(cx - o, cy - 0.5, 0, cx + 4, cy + 0.5, 0) -- west side, along the pillar
        trip(cx - 1.2, cy - o, 0, cx + 1.5, cy + 4, 0) -- south side, round the south-east corner
        trip(cx - o, cy - o, 0, cx + o, cy + o, 0) -- off a corner, to the opposite one
        trip(cx + o, cy + 0.3, 0, cx - 4, cy - 0.6, 0) -- east side, back west
    end
end
-- Through each door at a slant, both ways, from near the wall and from farther off.
for _, dy in ipairs({ 10, 30 }) do
    trip(23.5, dy - 3, 0, 27, dy + 3, 0)
    trip(24.4, dy + 1.4, 0, 28, dy - 2, 0)
    trip(26.5, dy - 1.2, 0, 22, dy + 2.5, 0)
    trip(20, dy + 5, 0, 30, dy - 5, 0)
end
-- Up and down the stairs, square and at a slant, from beside the flight.
trip(37, 20, 0, 45, 20, 1.5)
trip(38, 15.5, 0, 44, 22, 1.5)
trip(39.6, 23.6, 0, 43, 17, 1.5)
trip(46, 19, 1.5, 37, 22, 0)
trip(43, 25, 1.5, 38, 15, 0)

local function add(world, label, channel, t)
    local bot = B.create(world, 0, 0, 5, V(t[1], t[2], t[3]), nil)
    B.set_use_channel(bot, channel)
    B.compute_new_path(bot, V(t[4], t[5], t[6]))
    local name = string.format("%s %s bot from (%g, %g, %g) to (%g, %g, %g)", label,
        channel and "channel" or "shortcut", t[1], t[2], t[3], t[4], t[5], t[6])
    bots[#bots + 1] = { bot = bot, name = name, goal = { t[4], t[5], t[6] }, repaths = 0, x = t[1], y = t[2], z = t[3] }
end

function init()
    for _, level in ipairs({ { "levels/corners_r3", "r 0.3" }, { "levels/corners_r4", "r 0.4" } }) do
        local world = W.create()
        if W.add_navdata(world, level[1]) == nil then error("no navdata " .. level[1]) end
        W.set_pathfinder_budget(world, 10)
        worlds[#worlds + 1] = world
        for _, channel in ipairs({ true, false }) do
            for _, t in ipairs(trips) do add(world, level[2], channel, t) end
        end
    end
end

local function report(b)
    return string.format("Channel corners: the %s: lost at (%.2f, %.2f, %.2f), %s, %d new paths asked", b.name,
        b.x, b.y, b.z, B.is_path_recomputation_needed(b.bot) and "flagged" or
        (B.is_following_path(b.bot) and "following" or (B.is_computing_new_path(b.bot) and "computing" or "no path")),
        b.repaths)
end

function update(dt)
    frames = frames + 1
    for _, world in ipairs(worlds) do W.update(world, STEP) end
    local left = 0
    for _, b in ipairs(bots) do
        if not b.arrived then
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
        local most, arrived = 0, 0
        for _, b in ipairs(bots) do
            if b.arrived then arrived = arrived + 1 else print(report(b)) end
            if b.repaths > most then most = b.repaths end
            if b.repaths > MOST_REPATHS then
                print(string.format("Channel corners: the %s asked for %d new paths", b.name, b.repaths))
            end
        end
        print(string.format("Channel corners: %d of %d bots arrived after %d frames, at most %d new paths for a bot",
            arrived, #bots, frames, most))
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    for _, b in ipairs(bots) do B.destroy(b.bot) end
    for _, world in ipairs(worlds) do W.destroy(world) end
end
