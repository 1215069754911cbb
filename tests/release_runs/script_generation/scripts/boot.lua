-- Navigation generated from a script by the development plug-in: a 20 m square pushed as two
-- triangles is generated into "genout" (relative: the working folder's), the sector's nav data
-- joins a world and a bot crosses the square on it.
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3
local GN = trw.WendralGeneration

local STEP = 1 / 30
local GOAL_X, GOAL_Y = 17, 17
local BUDGET = 2000 -- frames

local world, bot
local frames = 0

local function exists(path)
    local file = io.open(path, "r")
    if file then file:close() end
    return file ~= nil
end

function init()
    if GN == nil then
        print("Generation: no module")
        trw.Application.quit()
        return
    end
    print("Generation: the module is there")
    local gen = GN.create()
    GN.begin_push_triangle(gen)
    GN.push_triangle(gen, V(0, 0, 0), V(20, 0, 0), V(20, 20, 0))
    GN.push_triangle(gen, V(0, 0, 0), V(20, 20, 0), V(0, 20, 0))
    GN.push_seed_point(gen, V(10, 10, 0))
    local generated = GN.generate(gen, "genout", "", "scripted", 0, 0.4, 2, 50, 0.6, 10, 0.5, 0.2, 20, 1, false)
    GN.destroy(gen)
    print("Generation: generate returned " .. tostring(generated))
    if exists("genout/scripted.NavData") then print("Generation: genout/scripted.NavData written") end
    for _, stray in ipairs({"genout/genout", "genout/TempParts", "genout/TempTiles", "TempParts", "TempTiles"}) do
        if exists(stray) then print("Generation: stray " .. stray) end
    end
    world = W.create()
    GN.add_navdata_to_world(world, "genout/scripted.NavData")
    bot = B.create(world, 0, 0, 5, V(3, 3, 0), nil)
    B.compute_new_path(bot, V(GOAL_X, GOAL_Y, 0))
end

function update(dt)
    if not world then return end
    frames = frames + 1
    W.update(world, STEP)
    local p = B.compute_move_on_navmesh(bot, STEP)
    B.update_position(bot, p, STEP)
    local dx, dy = V.x(p) - GOAL_X, V.y(p) - GOAL_Y
    if dx * dx + dy * dy < 0.09 then
        print(string.format("Generation: bot reached its goal after %d frames", frames))
        trw.Application.quit()
    elseif frames == BUDGET then
        print(string.format("Generation: bot lost at (%.2f, %.2f)", V.x(p), V.y(p)))
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    if bot then B.destroy(bot) end
    if world then W.destroy(world) end
end
