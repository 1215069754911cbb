-- Bots in both trajectory modes through the doors of a generated level (levels/doors: a 0.5 m
-- wall across x = 20 with a 1.2 m door at y = 10 and a 2.0 m one at y = 30), each coming at its
-- door at a slant from either side, so that its path turns in the door both ways. A channel path
-- must stay valid while the bot follows it: no frame of any bot may have
-- is_path_recomputation_needed set, and every bot arrives (the game does not repath).
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3
local STEP = 1 / 30
local BUDGET = 600 -- frames; the trips take about 110
local world
local bots = {}
local frames, flagged = 0, 0

local function add(channel, x, y, gx, gy)
    local bot = B.create(world, 0, 0, 5, V(x, y, 0), nil)
    B.set_use_channel(bot, channel)
    B.compute_new_path(bot, V(gx, gy, 0))
    local name = string.format("%s bot from (%g, %g)", channel and "channel" or "shortcut", x, y)
    bots[#bots + 1] = { bot = bot, name = name, gx = gx, gy = gy, flagged = 0 }
end

function init()
    world = W.create()
    if W.add_navdata(world, "levels/doors") == nil then error("no navdata levels/doors") end
    for _, channel in ipairs({ true, false }) do
        add(channel, 14, 3, 26, 17) -- the 1.2 m door
        add(channel, 14, 17, 26, 3)
        add(channel, 14, 37, 26, 23) -- the 2.0 m door
        add(channel, 14, 23, 26, 37)
    end
end

function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    local left = 0
    for _, b in ipairs(bots) do
        if not b.arrived then
            local p = B.compute_move_on_navmesh(b.bot, STEP)
            B.update_position(b.bot, p, STEP)
            b.x, b.y = V.x(p), V.y(p)
            if B.is_path_recomputation_needed(b.bot) then
                if b.flagged == 0 then
                    print(string.format("Doorways: the %s: path flagged at frame %d at (%.2f, %.2f)", b.name,
                        frames, b.x, b.y))
                end
                b.flagged = b.flagged + 1
                flagged = flagged + 1
            end
            local dx, dy = b.x - b.gx, b.y - b.gy
            if dx * dx + dy * dy < 0.09 then
                b.arrived = frames
            else
                left = left + 1
            end
        end
    end
    if left == 0 then
        print(string.format("Doorways: all %d bots arrived after %d frames, %d frames with a path flagged",
            #bots, frames, flagged))
        trw.Application.quit()
    elseif frames == BUDGET then
        for _, b in ipairs(bots) do
            if not b.arrived then
                print(string.format("Doorways: the %s: lost at (%.2f, %.2f), its path flagged %d frames", b.name,
                    b.x, b.y, b.flagged))
            end
        end
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    for _, b in ipairs(bots) do B.destroy(b.bot) end
    W.destroy(world)
end
