-- A point that walks at a constant velocity. Vector3 values last only until the end of the frame,
-- so the walker keeps its position and velocity in boxes.
local Vector3 = trw.Vector3
local Vector3Box = trw.Vector3Box

local Walker = {}
Walker.__index = Walker

function Walker.new(position, velocity)
    return setmetatable({ position = Vector3Box(position), velocity = Vector3Box(velocity) }, Walker)
end

function Walker:step(dt)
    self.position:store(self.position:unbox() + self.velocity:unbox() * dt)
end

function Walker:describe()
    return Vector3.to_string(self.position:unbox())
end

return Walker
