-- A crowd crossing through the release navigation plug-in: 50 bots spread on a circle of 9 m
-- over the arena's open left half, each walking with avoidance to the point opposite its start,
-- so that they all meet in the middle. Every bot must arrive within the frame budget.
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3

local STEP = 1 / 30
local COUNT = 50
local CENTRE_X, CENTRE_Y, RADIUS = 10.24, 20.48, 9
local SPEED = 5
local ARRIVED_WITHIN = 0.5 -- metres from the goal
-- 1.5 times the 261 frames Detour's crowd takes over the same trips (bench/nav_crowd_crossing).
local BUDGET = 392

local world
local bots = {}
local frames, arrived = 0, 0

local function on_circle(i)
    local a = 2 * math.pi * (i % COUNT) / COUNT
    return CENTRE_X + RADIUS * math.cos(a), CENTRE_Y + RADIUS * math.sin(a)
end

function init()
    world = W.create()
    if W.add_navdata(world, "nav/arena") == nil then error("the navigation data nav/arena is missing") end
    for i = 0, COUNT - 1 do
        local x, y = on_circle(i)
        local gx, gy = on_circle(i + COUNT / 2)
        local bot = B.create(world, 0, 0, SPEED, V(x, y, 0), nil)
        B.set_use_avoidance(bot, true)
        B.compute_new_path(bot, V(gx, gy, 0))
        bots[#bots + 1] = { bot = bot, gx = gx, gy = gy }
    end
    print(string.format("Crowd: %d bots on their way", COUNT))
end

function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    for _, b in ipairs(bots) do
        local p = B.compute_move_on_navmesh(b.bot, STEP)
        B.update_position(b.bot, p, STEP)
        if not b.arrived then
            local dx, dy = V.x(p) - b.gx, V.y(p) - b.gy
            if dx * dx + dy * dy < ARRIVED_WITHIN * ARRIVED_WITHIN then
                b.arrived = true
                arrived = arrived + 1
            end
        end
    end
    if arrived == COUNT then
        print(string.format("Crowd: all %d arrived after %d frames", COUNT, frames))
        trw.Application.quit()
    elseif frames == BUDGET then
        print(string.format("Crowd: stalled, %d of %d arrived after %d frames", arrived, COUNT, frames))
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    for _, b in ipairs(bots) do B.destroy(b.bot) end
    if world then W.destroy(world) end
end
