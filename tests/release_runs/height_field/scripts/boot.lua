-- A game that reshapes its ground: a crate comes to rest on a flat height field, the script lifts
-- the field by 2 m and a second crate rests on it there; then a slope of heights that differ
-- along rows and columns, read back by rays down at two samples. A table that does not fit the
-- field, or anything but a table, is refused with the function's name.
local Application, World, Unit, PhysicsWorld = trw.Application, trw.World, trw.Unit, trw.PhysicsWorld
local Vector3 = trw.Vector3
local SETTLE = 60 -- updates for a dropped crate to come to rest
local world, patch, crate
local frames = 0

local function log(format, ...) print("Height field: " .. string.format(format, ...)) end

-- 5 x 5 heights, height(row, column) in metres.
local function heights(height)
    local rows = {}
    for r = 1, 5 do
        rows[r] = {}
        for c = 1, 5 do rows[r][c] = height(r, c) end
    end
    return rows
end

local function drop() return World.spawn_unit(world, "units/crate", Vector3(2, 2, 5)) end

local function ground_at(x, y)
    local pw = World.physics_world(world)
    local hit, position = PhysicsWorld.raycast(pw, Vector3(x, y, 20), Vector3(0, 0, -1), 40)
    return hit and string.format("%.2f", Vector3.z(position)) or "no hit"
end

-- Called from a function of the script, so that the error names the engine's function.
local function refused(what, value)
    local ok, message = pcall(function() Unit.terrain_update_height_field(patch, value) end)
    log("%s: %s", what, ok and "taken" or message)
end

function init()
    world = Application.new_world("height field")
    patch = World.spawn_unit(world, "units/terrain_patch", Vector3(0, 0, 0))
    crate = drop()
end

function update(dt)
    frames = frames + 1
    World.update(world, 1 / 30)
    if frames == SETTLE then
        log("crate on the flat field at %.2f", Vector3.z(Unit.world_position(crate, 1)))
        World.destroy_unit(world, crate)
        Unit.terrain_update_height_field(patch, heights(function() return 2 end))
        crate = drop()
    elseif frames == 2 * SETTLE then
        log("crate on the lifted field at %.2f", Vector3.z(Unit.world_position(crate, 1)))
        World.destroy_unit(world, crate)
        -- Rows run along +y, columns along +x.
        Unit.terrain_update_height_field(patch, heights(function(r, c) return (r - 1) * 0.25 + (c - 1) * 0.5 end))
        log("ground at row 3, column 2: %s; at row 2, column 4: %s", ground_at(1, 2), ground_at(3, 1))
        refused("one row", { { 1, 2, 3, 4, 5 } })
        refused("a unit", patch)
        refused("400 m", heights(function() return 400 end))
        log("ground after the refusals at row 3, column 2: %s", ground_at(1, 2))
        Application.quit()
    end
end

function render() end

function shutdown()
    Application.release_world(world)
    log("shut down")
end
