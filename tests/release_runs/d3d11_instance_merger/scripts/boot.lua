-- The sample game's boot script. The engine requires it, calls `init`, then `update` and `render`
-- once a frame until the script quits, and `shutdown` last. A world holds the ground, a pile of
-- crates that physics lets fall, a camera and the sun; a navigation bot walks round a wall, and
-- the last frame is saved as an image. Half-way through, the instance merger is switched off.
local Scene = require("scripts/scene")
local Crates = require("scripts/crates")
local Bot = require("scripts/bot")

local FRAMES = 120 -- the game quits after this many updates
local STEP = 1 / 30 -- a fixed step, so that every run logs the same figures
local IMAGE = "sample_game.dds" -- in the working folder

local scene, crates, bot
local frames = 0

local function log(format, ...)
    print("Sample game: " .. string.format(format, ...))
end

function init()
    log("started")
    scene = Scene.new()
    crates = Crates.new(scene.world)
    bot = Bot.new()
    if bot.problem then log("no bot: %s", bot.problem) end
end

function update(dt)
    frames = frames + 1
    if frames == FRAMES / 2 then trw.World.toggle_instance_merger() end
    if frames <= FRAMES then
        scene:update(STEP)
        bot:update(STEP)
        return
    end
    -- Every frame so far has been rendered: the target holds the last one.
    for i, height in ipairs(crates:heights()) do log("crate %d rests at height %.2f", i, height) end
    local hit = crates:cast_ray_down()
    if hit then log("ray hit a crate at height %.2f", hit) else log("ray hit nothing") end
    log("%s", bot:report())
    local width, height = scene:save_image(IMAGE)
    if width then log("image %s of %d x %d", IMAGE, width, height) else log("no image: nothing was rendered") end
    trw.Application.quit()
end

function render()
    if frames <= FRAMES then scene:render() end
end

function shutdown()
    if bot then bot:destroy() end
    if scene then scene:destroy() end
    log("shut down after %d frames", FRAMES)
end
