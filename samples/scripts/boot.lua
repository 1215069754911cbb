-- The sample game's boot script. The engine requires it, calls `init`, then `update` and `render`
-- once a frame until the script quits, and `shutdown` last.
-- With a render configuration that has the viewport "level" (the sample's own), the game plays its
-- level (levels/field): crates that physics lets fall under a shadow-casting lamp, a crowd of bots
-- crossing the field round an obstacle dropped on their way (scripts/crowd.lua), an animated arm, a
-- cart on its mover, a particle fountain, scattered tufts, point lights, the sun with its cascaded
-- shadows and a line of text, drawn into a 1280 x 720 target and the window. With any other
-- render configuration it plays the stock scene: the crates on the ground and a bot walking round a
-- wall, drawn into the 320 x 240 target "output". Both save the last frame as an image.
local Scene = require("scripts/scene")
local Crates = require("scripts/crates")
local Bot = require("scripts/bot")
local Crowd = require("scripts/crowd")
local Level = require("scripts/level")

-- The game quits after this many updates; a game laid over the sample may set the global
-- `sample_level_frames` before it requires this script to play the level longer.
local STOCK_FRAMES, LEVEL_FRAMES = 120, rawget(_G, "sample_level_frames") or 300
local STEP = 1 / 30 -- a fixed step, so that every run logs the same figures
local IMAGE = "sample_game.dds" -- in the working folder
local WINDOW_IMAGE = "sample_window.dds" -- what the level's window showed last
local CAMERA_SPEED = 6 -- metres a second, while an arrow key is held

local scene, crates, bot, crowd, level
local frames, last = 0, STOCK_FRAMES
local camera_moved = false

local function log(format, ...)
    print("Sample game: " .. string.format(format, ...))
end

-- Whether the render configuration draws the level: it has the viewport "level".
local function has_level_view()
    local world = trw.Application.new_world("probe")
    local ok, viewport = pcall(trw.Application.create_viewport, world, "level")
    if ok then trw.Application.destroy_viewport(world, viewport) end
    trw.Application.release_world(world)
    return ok
end

-- The arrow keys move the level's camera over the field; without them it stays where the level
-- puts it, so that a run without a keyboard logs the same figures as any other.
local function move_camera(dt)
    local K, Vector3, Unit = trw.Keyboard, trw.Vector3, trw.Unit
    local dx = K.button(K.button_id("right")) - K.button(K.button_id("left"))
    local dy = K.button(K.button_id("up")) - K.button(K.button_id("down"))
    if dx == 0 and dy == 0 then return end
    local p = Unit.local_position(scene.eye, 1)
    Unit.set_local_position(scene.eye, 1, Vector3(Vector3.x(p) + dx * CAMERA_SPEED * dt,
        Vector3.y(p) + dy * CAMERA_SPEED * dt, Vector3.z(p)))
    if not camera_moved then log("the camera moves") end
    camera_moved = true
end

function init()
    log("started")
    if has_level_view() then
        last = LEVEL_FRAMES
        scene = Scene.new({ level = "levels/field", camera_position = Level.CAMERA.position,
                            camera_pitch = Level.CAMERA.pitch, viewport = "level", window_viewport = "level_window",
                            target = "frame" })
        crates = Crates.new(scene.world, "units/level_crate")
        crowd = Crowd.new(scene.world)
        if crowd.problem then log("no crowd: %s", crowd.problem) else log("%d bots set out", crowd:count()) end
        level = Level.new(scene.world)
    else
        scene = Scene.new()
        crates = Crates.new(scene.world)
    end
    bot = Bot.new()
    if bot.problem then log("no bot: %s", bot.problem) end
end

function update(dt)
    frames = frames + 1
    if frames <= last then
        scene:update(STEP)
        bot:update(STEP)
        if crowd then crowd:update(STEP) end
        if level then
            level:update(STEP)
            move_camera(STEP)
        end
        return
    end
    -- Every frame so far has been rendered: the target holds the last one.
    for i, height in ipairs(crates:heights()) do log("crate %d rests at height %.2f", i, height) end
    local hit = crates:cast_ray_down()
    if hit then log("ray hit a crate at height %.2f", hit) else log("ray hit nothing") end
    log("%s", bot:report())
    if level then
        log("%d tufts scattered", level:scattered())
        log("the cart walked %.2f m on its mover", level:cart_distance())
        log("%s", level:arm_report())
    end
    if crowd then
        log("%s", crowd:obstacle_report())
        log("%s", crowd:report())
    end
    if level then
        local eye = trw.Unit.local_position(scene.eye, 1)
        log("the camera stands at (%.2f, %.2f)", trw.Vector3.x(eye), trw.Vector3.y(eye))
        local width, height = scene:save_window_image(WINDOW_IMAGE)
        if width then log("window image %s of %d x %d", WINDOW_IMAGE, width, height) end
    end
    local width, height = scene:save_image(IMAGE)
    if width then log("image %s of %d x %d", IMAGE, width, height) else log("no image: nothing was rendered") end
    trw.Application.quit()
end

function render()
    if frames <= last then scene:render() end
end

function shutdown()
    if level then level:destroy() end
    if crowd then crowd:destroy() end
    if bot then bot:destroy() end
    if scene then scene:destroy() end
    log("shut down after %d frames", math.min(frames, last)) -- fewer when the window was closed
end
