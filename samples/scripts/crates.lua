-- A pile of crates dropped from above: three stacked a little askew and one beside them. Physics
-- brings them to rest on the ground and on each other.
local Vector3 = trw.Vector3
local World, Unit = trw.World, trw.Unit

local DROPS = {
    { 23.04, 20.48, 1.5 },
    { 23.14, 20.56, 3.0 },
    { 22.96, 20.42, 4.5 },
    { 24.64, 20.48, 2.0 },
}

local Crates = {}
Crates.__index = Crates

-- `unit` is the crate's unit, "units/crate" unless named.
function Crates.new(world, unit)
    local self = setmetatable({ world = world, units = {} }, Crates)
    for i, at in ipairs(DROPS) do
        self.units[i] = World.spawn_unit(world, unit or "units/crate", Vector3(unpack(at)))
    end
    return self
end

-- The height of each crate's centre, in the order they were dropped.
function Crates:heights()
    local heights = {}
    for i, unit in ipairs(self.units) do heights[i] = Vector3.z(Unit.world_position(unit, 1)) end
    return heights
end

-- A ray straight down onto the top of the stack; the height it hits, or nil.
function Crates:cast_ray_down()
    local x, y = DROPS[1][1], DROPS[1][2]
    local physics = World.physics_world(self.world)
    local hit, position = trw.PhysicsWorld.raycast(physics, Vector3(x, y, 20), Vector3(0, 0, -1), 40, "closest")
    if hit then return Vector3.z(position) end
end

return Crates
