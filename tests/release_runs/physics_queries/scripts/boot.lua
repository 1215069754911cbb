-- The sample's crates, once at rest, asked for through the physics world's overlaps and sweeps.
local Scene = require("scripts/scene")
local Crates = require("scripts/crates")

local Vector3 = trw.Vector3
local World, Unit, Actor, PhysicsWorld = trw.World, trw.Unit, trw.Actor, trw.PhysicsWorld
local VectorField = trw.VectorField

local SETTLE = 90 -- updates before the crates are asked for
local STEP = 1 / 30

local scene, crates
local frames = 0
local delivered
local field, gust

local function log(format, ...)
    print("Physics queries: " .. string.format(format, ...))
end

-- "crate N" for the sample's crates, "ground" for anything else.
local function name_of(actor)
    local unit = actor and Actor.unit(actor)
    for i, crate in ipairs(crates.units) do
        if unit == crate then return "crate " .. i end
    end
    return "ground"
end

local function wind_at(point)
    local v = VectorField.evaluate(field, point)
    return string.format("%.2f %.2f %.2f", Vector3.x(v), Vector3.y(v), Vector3.z(v))
end

local function ask(physics)
    local centre = Unit.world_position(crates.units[1], 1)
    local found, n = PhysicsWorld.immediate_overlap(physics, "position", centre, "size", 0.2, "types", "dynamics")
    log("immediate overlap found %d: %s", n, name_of(found[1]))
    PhysicsWorld.overlap(physics, function(actors) delivered = #actors end, "shape", "aabb", "position",
        Vector3(23.04, 20.48, 2.5), "size", Vector3(1, 1, 3), "types", "dynamics")
    local x, y = Vector3.x(centre), Vector3.y(centre)
    local hits = PhysicsWorld.linear_sphere_sweep(physics, Vector3(x, y, 20), Vector3(x, y, -1), 0.1, 10)
    for i, hit in ipairs(hits or {}) do
        log("sweep hit %d: %s at %.2f", i, name_of(hit.actor), Vector3.z(hit.position))
    end
end

function init()
    scene = Scene.new()
    crates = Crates.new(scene.world)
end

function update(dt)
    frames = frames + 1
    scene:update(STEP)
    if frames == SETTLE then
        ask(World.physics_world(scene.world))
        log("overlap callback before the next update: %s", tostring(delivered))
        field = World.vector_field(scene.world, "wind")
        gust = VectorField.add(field, "fields/gust", { strength = 2 }, { min = Vector3(20, 18, 0), max = Vector3(26, 24, 6) })
        log("wind at the crates %s, far away %s", wind_at(Vector3(23, 20, 1)), wind_at(Vector3(0, 0, 1)))
    elseif frames == SETTLE + 1 then
        log("overlap callback received %s actors", tostring(delivered))
        log("wind a frame later %s", wind_at(Vector3(23, 20, 1)))
        VectorField.remove(field, gust)
        log("wind after the gust %s", wind_at(Vector3(23, 20, 1)))
        trw.Application.quit()
    end
end

function render()
    scene:render()
end

function shutdown()
    if scene then scene:destroy() end
end
