-- The world, its ground, its camera, its sun and the viewports it is rendered through: "default"
-- into the render configuration's target, which is saved, and "window" into the window. Options
-- make the sample's level instead (scripts/level.lua): a level loaded in place of the ground, another
-- camera pose and other viewports and target.
local Vector3, Quaternion = trw.Vector3, trw.Quaternion
local Application, World, Unit = trw.Application, trw.World, trw.Unit

-- The camera stands south of the pile and looks down at it (the node's +y axis is its view).
local CAMERA_POSITION = { 23.04, -4, 14 }
local CAMERA_PITCH = -0.47 -- radians about x: downwards
local TARGET = "output" -- the render configuration's target that the viewport draws into

local Scene = {}
Scene.__index = Scene

-- options (all optional): level (loaded instead of spawning the ground), camera_position,
-- camera_pitch, viewport, window_viewport, target.
function Scene.new(options)
    options = options or {}
    local world = Application.new_world("sample")
    local self = setmetatable({ world = world, target = options.target or TARGET }, Scene)
    if options.level then
        self.level = World.load_level(world, options.level)
    else
        -- The arena's floor: 40.96 m square with its top at height 0.
        self.ground = World.spawn_unit(world, "units/ground", Vector3(20.48, 20.48, -0.5))
    end
    self.eye = World.spawn_unit(world, "units/camera", Vector3(unpack(options.camera_position or CAMERA_POSITION)),
        Quaternion(Vector3(1, 0, 0), options.camera_pitch or CAMERA_PITCH))
    self.camera = Unit.camera(self.eye, "camera")
    self.viewport = Application.create_viewport(world, options.viewport or "default")
    -- A render configuration of a game's own may have no window view: then only the target draws.
    local has_window, window = pcall(Application.create_viewport, world, options.window_viewport or "window")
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

-- Saves what the viewport drew last; the image's size, read back from the file's header, or
-- nothing when no image was written (a build without a render device draws nothing; the engine's
-- log says why).
function Scene:save_image(path, target)
    os.remove(path)
    Application.save_render_target(target or self.target, path)
    local file = io.open(path, "rb")
    if not file then return end
    local header = file:read(20)
    file:close()
    if not header or #header < 20 or header:sub(1, 4) ~= "DDS " then return end
    local function word(at)
        local a, b, c, d = header:byte(at, at + 3)
        return a + 256 * (b + 256 * (c + 256 * d))
    end
    return word(17), word(13)
end

-- The same of what the window showed last (its back buffer), when the scene draws into one.
function Scene:save_window_image(path)
    if self.window then return self:save_image(path, "back_buffer") end
end

function Scene:destroy()
    World.destroy_shading_environment(self.world, self.environment)
    Application.destroy_viewport(self.world, self.viewport)
    if self.window then Application.destroy_viewport(self.world, self.window) end
    Application.release_world(self.world)
end

return Scene
