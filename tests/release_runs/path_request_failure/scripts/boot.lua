-- A path request that fails says so: a bot of each trajectory mode asks for a path to a point off
-- the generated tower level's mesh. Neither gets a path; each raises the flag
-- (is_path_recomputation_needed), the one thing a game polls, and the development plug-in logs
-- why the request failed. A bot asking for a reachable point in the same frame gets its path.
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3
local STEP = 1 / 30
local world
local bots = {}
local frames = 0

local function add(name, channel, x, y, z, gx, gy, gz)
    local bot = B.create(world, 0, 0, 5, V(x, y, z), nil)
    B.set_use_channel(bot, channel)
    B.compute_new_path(bot, V(gx, gy, gz))
    bots[#bots + 1] = { bot = bot, name = name }
end

function init()
    world = W.create()
    if W.add_navdata(world, "levels/tower") == nil then error("no navdata levels/tower") end
    W.set_pathfinder_budget(world, 10)
    add("channel bot off the mesh", true, 14, 8, 0, 90, 90, 0)
    add("shortcut bot off the mesh", false, 14, 8, 0, 90, 90, 0)
    add("channel bot up the tower", true, 14, 8, 0, 34, 30, 3)
end

function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    for _, b in ipairs(bots) do
        local p = B.compute_move_on_navmesh(b.bot, STEP)
        B.update_position(b.bot, p, STEP)
    end
    if frames == 10 then
        for _, b in ipairs(bots) do
            print(string.format("Path request: the %s: %s, %s, %d path nodes", b.name,
                B.is_path_recomputation_needed(b.bot) and "flagged" or "not flagged",
                B.is_following_path(b.bot) and "following" or "no path", B.get_path_nodes_count(b.bot)))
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
