-- 120 bots (every other one in channel mode) with avoidance cross a generated field of 1 m posts
-- turned 30 degrees (radius 0.5), each to the point mirrored through the field's centre. A bot
-- whose path is flagged asks for a new one. Every bot arrives. Two channel bots near the east edge
-- got no path before (the string pull's funnel stayed open past its last corner) and asked for a
-- new one every frame. No bot asks for more than 3 new paths: one channel bot asked for one every
-- frame (108 on its way) while its turn round a post's cut corner started past its section's end
-- and the section held the corner before the turn.
-- Then a second field, every bot in shortcut mode at 5 m/s, from starts 0.75 m further along the
-- edges: one bot, pushed round a post by the crowd to where it saw neither its progress nor any point
-- of its path near it, stood pushing into the post for good, never flagged (119 of 120 arrived).
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3
local STEP = 1 / 30
local BUDGET = 2400
local world
local bots = {}
local frames, repaths = 0, 0
-- Each round plays on a world of its own; its label starts every line it prints.
local ROUNDS = {
    { label = "Pillar field", first = 2, speed = 4, mixed = true },
    { label = "Pillar field, shortcut bots at 5 m/s", first = 2.75, speed = 5, mixed = false },
}
local round = 1

local function start(r)
    world = W.create()
    if W.add_navdata(world, "levels/posts") == nil then error("no navdata levels/posts") end
    W.set_pathfinder_budget(world, 10)
    local n = 0
    for k = 0, 29 do
        local t = r.first + k * 1.5
        for _, s in ipairs({ { 1.5, t }, { 48.5, t }, { t, 1.5 }, { t, 48.5 } }) do
            n = n + 1
            local channel = r.mixed and n % 2 == 0
            local bot = B.create(world, 0, 0, r.speed, V(s[1], s[2], 0), nil)
            B.set_use_channel(bot, channel)
            B.set_use_avoidance(bot, true)
            local gx, gy = 50 - s[1], 50 - s[2]
            B.compute_new_path(bot, V(gx, gy, 0))
            bots[#bots + 1] = { bot = bot, gx = gx, gy = gy, x = s[1], y = s[2], repaths = 0,
                name = string.format("%s bot from (%g, %g)", channel and "channel" or "shortcut", s[1], s[2]) }
        end
    end
end

local function stop()
    for _, b in ipairs(bots) do B.destroy(b.bot) end
    W.destroy(world)
    bots, world = {}, nil
end

function init()
    start(ROUNDS[round])
end

function update(dt)
    if not world then return end -- quitting
    frames = frames + 1
    W.update(world, STEP)
    local left = 0
    for _, b in ipairs(bots) do
        if not b.arrived then
            if B.is_path_recomputation_needed(b.bot) and not B.is_computing_new_path(b.bot) then
                B.compute_new_path(b.bot, V(b.gx, b.gy, 0))
                b.repaths = b.repaths + 1
                repaths = repaths + 1
            end
            local p = B.compute_move_on_navmesh(b.bot, STEP)
            B.update_position(b.bot, p, STEP)
            b.x, b.y = V.x(p), V.y(p)
            local dx, dy = b.x - b.gx, b.y - b.gy
            if dx * dx + dy * dy < 0.36 then b.arrived = frames else left = left + 1 end
        end
    end
    if left == 0 or frames == BUDGET then
        local label = ROUNDS[round].label
        local arrived, most, busiest = 0, 0, ""
        for _, b in ipairs(bots) do
            if b.arrived then arrived = arrived + 1 else
                local v = B.output_velocity(b.bot)
                print(string.format("%s: the %s stands at (%.2f, %.2f), velocity (%.2f, %.2f), %s, %d new paths", label, b.name, b.x, b.y,
                    V.x(v), V.y(v), B.is_path_recomputation_needed(b.bot) and "flagged" or "not flagged", b.repaths))
            end
            if b.repaths > 3 then print(string.format("%s: the %s asked for %d new paths", label, b.name, b.repaths)) end
            if b.repaths > most then most, busiest = b.repaths, b.name end
        end
        print(string.format("%s: %d of %d bots arrived after %d frames, %d new paths asked, at most %d for a bot (the %s)",
            label, arrived, #bots, frames, repaths, most, busiest))
        stop()
        round = round + 1
        if round > #ROUNDS then
            trw.Application.quit()
        else
            frames, repaths = 0, 0
            start(ROUNDS[round])
        end
    end
end

function render()
end

function shutdown()
    if world then stop() end
end
