-- The world, its ground, its camera, its sun and the viewports it is rendered through: "default"
-- into the render configuration's target, which is saved, and "window" into the window.
local Vector3, Quaternion = trw.Vector3, trw.Quaternion
local Application, World, Unit = trw.Application, trw.World, trw.Unit

-- The camera stands south of the pile and looks down at it (the node's +y axis is its view).
local CAMERA_POSITION = { 23.04, -4, 14 }
local CAMERA_PITCH = -0.47 -- radians about x: downwards
local TARGET = "output" -- the render configuration's target that the viewport draws into
local TARGET_SIZE = { 320, 240 }

local Scene = {}
Scene.__index = Scene

function Scene.new()
    local world = Application.new_world("sample")
    local self = setmetatable({ world = world }, Scene)
    -- The arena's floor: 40.96 m square with its top at height 0.
    self.ground = World.spawn_unit(world, "units/ground", Vector3(20.48, 20.48, -0.5))
    self.eye = World.spawn_unit(world, "units/camera", Vector3(unpack(CAMERA_POSITION)),
        Quaternion(Vector3(1, 0, 0), CAMERA_PITCH))
    self.camera = Unit.camera(self.eye, "camera")
    self.viewport = Application.create_viewport(world, "default")
    -- A render configuration of a game's own may have no window view: then only the target draws.
    local has_window, window = pcall(Application.create_viewport, world, "window")
    self.window = has_window and window or nil
    self.environment = World.create_shading_environment(world, "environments/sun")
    return self
end

function Scene:update(dt)
    World.update(self.world, dt)
end

function Scene:render()
    Application.render_world(self.world, self.camera, self.viewport, self.environment)
    if self.window then Application.render_world(self.world, self.camera, self.window, self.environment) end
end

-- Saves what the viewport drew last; the image's size, or nothing when no image was written (a
-- build without a render device draws nothing; the engine's log says why).
function Scene:save_image(path)
    os.remove(path)
    Application.save_render_target(TARGET, path)
    local file = io.open(path, "rb")
    if not file then return end
    file:close()
    return TARGET_SIZE[1], TARGET_SIZE[2]
end

function Scene:destroy()
    World.destroy_shading_environment(self.world, self.environment)
    Application.destroy_viewport(self.world, self.viewport)
    if self.window then Application.destroy_viewport(self.world, self.window) end
    Application.release_world(self.world)
end

return Scene
