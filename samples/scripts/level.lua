-- What the sample's level holds besides its crates and its crowd: a shadow-casting lamp over the
-- crates and two point lights (lit through the clusters), an arm its state machine animates, a cart
-- that walks on its mover, a particle fountain, the level's scattered tufts (spawned round an
-- observer at the camera) and a line of screen text with the frame count.
local Vector3, Quaternion, Color = trw.Vector3, trw.Quaternion, trw.Color
local World, Unit, Mover, Gui, Scatter = trw.World, trw.Unit, trw.Mover, trw.Gui, trw.ScatterSystem

-- The camera stands south of the field, high up, and looks down at it.
local CAMERA = { position = { 20.48, -9, 21 }, pitch = -0.82 }
local ARM_AT = { 12, 22, 0 }
local WAVE_FRAME = 120 -- the arm's machine gets the event "wave" then
local CART_FROM, CART_SPEED = { 8, 30, 0.1 }, 3 -- metres a second, east
-- The text's baseline starts TEXT_X pixels from the left, TEXT_BASELINE from the top.
local FONT, TEXT_SIZE, TEXT_X, TEXT_BASELINE = "fonts/dejavu_sans", 36, 24, 48

local LevelScene = {}
LevelScene.__index = LevelScene

LevelScene.CAMERA = CAMERA

function LevelScene.new(world)
    local self = setmetatable({ world = world, frames = 0 }, LevelScene)
    -- A spot light north of the crate pile, looking down: the pile's shadow falls south, towards
    -- the camera. A red light over the crowd's start and a blue one over its goal.
    self.lamp = World.spawn_unit(world, "units/crate_lamp", Vector3(23.04, 23.5, 2.5),
        Quaternion(Vector3(1, 0, 0), -1.5708))
    self.red = World.spawn_unit(world, "units/red_light", Vector3(4, 9, 1.5))
    self.blue = World.spawn_unit(world, "units/blue_light", Vector3(36, 9, 1.5))
    self.arm = World.spawn_unit(world, "units/swing_arm", Vector3(unpack(ARM_AT)))
    self.cart = World.spawn_unit(world, "units/cart", Vector3(unpack(CART_FROM)))
    self.mover = Unit.set_mover(self.cart, "feet")
    self.effect = World.create_particles(world, "effects/sparks", Vector3(0, 0, 0))
    self.scatter = World.scatter_system(world)
    self.observer = Scatter.make_observer(self.scatter, Vector3(CAMERA.position[1], CAMERA.position[2], 0))
    self.units_before_scatter = World.num_units(world)
    self.gui = World.create_screen_gui(world, "immediate")
    return self
end

function LevelScene:update(dt)
    self.frames = self.frames + 1
    -- The tufts have spawned round the observer by now; no other unit comes before the obstacle.
    if self.frames == 5 then self.tufts = World.num_units(self.world) - self.units_before_scatter end
    if self.frames == WAVE_FRAME then Unit.animation_event(self.arm, "wave") end
    -- The cart walks east and keeps falling onto the floor, which holds it up.
    Mover.move(self.mover, Vector3(CART_SPEED * dt, 0, -0.1), dt)
    Unit.set_local_position(self.cart, 1, Mover.position(self.mover))
    Gui.slug_text(self.gui, string.format("Sample game  frame %d", self.frames), FONT, TEXT_SIZE,
        Vector3(TEXT_X, TEXT_BASELINE, 1), Color(255, 255, 255, 255))
end

-- The figures the boot script logs at the end.
function LevelScene:cart_distance()
    return Vector3.x(Mover.position(self.mover)) - CART_FROM[1]
end

function LevelScene:arm_report()
    local tip = Unit.world_position(self.arm, Unit.node(self.arm, "tip"))
    return string.format("arm in state %d at %.2f s, its hand at (%.2f, %.2f, %.2f)",
        Unit.animation_get_state(self.arm), Unit.animation_layer_info(self.arm, 0), Vector3.x(tip), Vector3.y(tip),
        Vector3.z(tip))
end

function LevelScene:scattered() return self.tufts or 0 end

function LevelScene:destroy()
    World.destroy_gui(self.world, self.gui)
    World.destroy_particles(self.world, self.effect)
end

return LevelScene
