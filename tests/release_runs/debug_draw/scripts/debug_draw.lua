-- The sample with the physics world's debug drawing on: every actor's outline is drawn
-- through the sample's line shaders.
local Scene = require("scripts/scene")
local new_scene = Scene.new
function Scene.new(options)
    local self = new_scene(options)
    trw.PhysicsWorld.set_debug_draw(trw.World.physics_world(self.world), true)
    return self
end
require("scripts/boot")
