-- 120 bots (every other one in channel mode) with avoidance cross a generated field of 1 m posts
-- turned 30 degrees (radius 0.5), each to the point mirrored through the field's centre. A bot
-- whose path is flagged asks for a new one. Every bot arrives. Two channel bots near the east edge
-- got no path before (the string pull's funnel stayed open past its last corner) and asked for a
-- new one every frame. No bot asks for more than 3 new paths: one channel bot asked for one every
-- frame (108 on its way) while its turn round a post's cut corner started past its section's end
-- and the section held the corner before the turn.
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3
local STEP = 1 / 30
local BUDGET = 2400
local world
local bots = {}
local frames, repaths = 0, 0

function init()
    world = W.create()
    if W.add_navdata(world, "levels/posts") == nil then error("no navdata levels/posts") end
    W.set_pathfinder_budget(world, 10)
    local n = 0
    for k = 0, 29 do
        local t = 2 + k * 1.5
        for _, s in ipairs({ { 1.5, t }, { 48.5, t }, { t, 1.5 }, { t, 48.5 } }) do
            n = n + 1
            local channel = n % 2 == 0
            local bot = B.create(world, 0, 0, 4, V(s[1], s[2], 0), nil)
            B.set_use_channel(bot, channel)
            B.set_use_avoidance(bot, true)
            local gx, gy = 50 - s[1], 50 - s[2]
            B.compute_new_path(bot, V(gx, gy, 0))
            bots[#bots + 1] = { bot = bot, gx = gx, gy = gy, x = s[1], y = s[2], repaths = 0,
                name = string.format("%s bot from (%g, %g)", channel and "channel" or "shortcut", s[1], s[2]) }
        end
    end
end

function update(dt)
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
        local arrived, most, busiest = 0, 0, ""
        for _, b in ipairs(bots) do
            if b.arrived then arrived = arrived + 1 else
                local v = B.output_velocity(b.bot)
                print(string.format("Pillar field: the %s stands at (%.2f, %.2f), velocity (%.2f, %.2f), %s, %d new paths", b.name, b.x, b.y,
                    V.x(v), V.y(v), B.is_path_recomputation_needed(b.bot) and "flagged" or "not flagged", b.repaths))
            end
            if b.repaths > 3 then print(string.format("Pillar field: the %s asked for %d new paths", b.name, b.repaths)) end
            if b.repaths > most then most, busiest = b.repaths, b.name end
        end
        print(string.format("Pillar field: %d of %d bots arrived after %d frames, %d new paths asked, at most %d for a bot (the %s)",
            arrived, #bots, frames, repaths, most, busiest))
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    for _, b in ipairs(bots) do B.destroy(b.bot) end
    W.destroy(world)
end
