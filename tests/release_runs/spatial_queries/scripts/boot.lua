-- Spatial queries and crowds from a script: the sample's crates, once at rest, go into a broadphase
-- and are asked for round the pile; a flock of five agents crosses the level's navigation mesh,
-- a swarm of boids heads for a target, and the mesh answers polygon searches.
local Scene = require("scripts/scene")
local Crates = require("scripts/crates")

local Vector3 = trw.Vector3
local World, Unit, Level = trw.World, trw.Unit, trw.Level
local Broadphase, Flock, Swarm, AI, NavigationMesh = trw.Broadphase, trw.Flock, trw.Swarm, trw.AI, trw.NavigationMesh

local SETTLE = 90 -- updates before the crates are asked for; the crowds move meanwhile
local STEP = 1 / 30
local ARRIVED_WITHIN = 0.3 -- metres from an agent's goal
local TARGET = { 10, 0, 1 } -- where the swarm heads (temporary vectors last one frame)

local scene, crates, level, mesh, flock, swarm
local agents = {}
local frames = 0

local function log(format, ...)
    print("Spatial queries: " .. string.format(format, ...))
end

local function xyz(v)
    return string.format("%.2f %.2f %.2f", Vector3.x(v), Vector3.y(v), Vector3.z(v))
end

local function name_of(unit)
    for i, crate in ipairs(crates.units) do
        if unit == crate then return "crate " .. i end
    end
    return "unknown"
end

local function swarm_centre()
    local x, y, z, n = 0, 0, 0, Swarm.num_boids(swarm)
    for i = 1, n do
        local p = Swarm.boid_position(swarm, i)
        x, y, z = x + Vector3.x(p), y + Vector3.y(p), z + Vector3.z(p)
    end
    return Vector3(x / n, y / n, z / n)
end

-- Five agents, each sent to where another started: two pairs meet head-on, and the fifth crosses
-- all their paths.
local STARTS = { { 5, 5 }, { 5, 7 }, { 15, 5 }, { 15, 7 }, { 10, 7.5 } }
local GOALS = { { 15, 5 }, { 15, 7 }, { 5, 5 }, { 5, 7 }, { 10, 4.5 } }

local function start_crowds()
    level = World.load_level(scene.world, "levels/walk")
    mesh = Level.navigation_mesh(level)
    flock = Flock()
    Flock.set_navigation_mesh(flock, mesh)
    for i, s in ipairs(STARTS) do
        agents[i] = Flock.add_agent(flock, Vector3(s[1], s[2], 0), 0.35, 5)
        Flock.go_to(flock, agents[i], Vector3(GOALS[i][1], GOALS[i][2], 0))
    end
    swarm = Swarm(50)
    log("swarm of %d boids centred at %s", Swarm.num_boids(swarm), xyz(swarm_centre()))
end

local function log_agents()
    for i, agent in ipairs(agents) do
        local p = Flock.agent_position(flock, agent)
        log("update %d agent %d at %s on polygon %s", frames, i, xyz(p), tostring(NavigationMesh.find_polygon(mesh, p)))
    end
end

local function report_agents()
    for i, agent in ipairs(agents) do
        local p = Flock.agent_position(flock, agent)
        local dx, dy = Vector3.x(p) - GOALS[i][1], Vector3.y(p) - GOALS[i][2]
        local off = math.sqrt(dx * dx + dy * dy)
        if off <= ARRIVED_WITHIN and NavigationMesh.find_polygon(mesh, p) and math.abs(Vector3.z(p)) < 0.001 then
            log("agent %d arrived within %.2f of its goal", i, off)
        else
            log("agent %d missed its goal by %.2f at %s", i, off, xyz(p))
        end
    end
end

local function query_crates()
    local broadphase = Broadphase(1, 16, { "stacked", "loose" })
    local ids = {}
    for i, crate in ipairs(crates.units) do
        ids[i] = Broadphase.add(broadphase, crate, Unit.world_position(crate, 1), 0.5, i < 4 and "stacked" or "loose")
    end
    local hits = {}
    local at = Vector3(23.04, 20.48, 0)
    local function ask(what)
        local n = Broadphase.query(broadphase, at, 3, hits, { "stacked", "loose" })
        local names = {}
        for i = 1, n do
            local d = Vector3.length(Vector3.subtract(Unit.world_position(hits[i], 1), at))
            names[i] = string.format("%s (%.2f)", name_of(hits[i]), d)
        end
        log("%s: %d hits: %s", what, n, table.concat(names, ", "))
    end
    ask("broadphase round the pile")
    Broadphase.remove(broadphase, ids[1])
    ask("broadphase after removing crate 1")
    log("only the loose crate: %d", Broadphase.query(broadphase, at, 3, hits, "loose"))
    local pairs = AI.find_intersecting_units(crates.units, 0.6)
    log("intersecting crates: %s", table.concat(pairs, " "))
end

local function search_mesh()
    log("search 1 to 3: %s", table.concat(NavigationMesh.search(mesh, 1, 3), " "))
    local ends, starts = NavigationMesh.funnel(mesh, { 0, 1, 2 })
    log("funnel: ends %s, starts %s", table.concat(ends, " "), table.concat(starts, " "))
    NavigationMesh.set_obstructed(mesh, 2, true)
    log("obstructed search 1 to 3: %d polygons", #NavigationMesh.search(mesh, 1, 3))
    log("obstructed partial search 1 to 3: %s",
        table.concat(NavigationMesh.partial_search(mesh, 1, Vector3(14, 6, 0)), " "))
    NavigationMesh.set_obstructed(mesh, 2, false)
end

function init()
    scene = Scene.new()
    crates = Crates.new(scene.world)
    start_crowds()
end

function update(dt)
    frames = frames + 1
    scene:update(STEP)
    Flock.update(flock, STEP)
    Swarm.simulate(swarm, STEP, Vector3(unpack(TARGET)))
    if frames % 30 == 0 then log_agents() end
    if frames == SETTLE then
        report_agents()
        log("swarm centred at %s heading for %s", xyz(swarm_centre()), xyz(Vector3(unpack(TARGET))))
        query_crates()
        search_mesh()
        trw.Application.quit()
    end
end

function render()
    scene:render()
end

function shutdown()
    flock, swarm, mesh, level = nil, nil, nil, nil
    collectgarbage()
    if scene then scene:destroy() end
end
