-- The sample's world for a few frames through a render configuration with a shadow generator.
local Scene = require("scripts/scene")
local Crates = require("scripts/crates")

local FRAMES = 10
local scene, crates
local frames = 0

function init()
    scene = Scene.new()
    crates = Crates.new(scene.world)
    print("Shadow run: started")
end

function update(dt)
    frames = frames + 1
    if frames <= FRAMES then
        scene:update(1 / 30)
        return
    end
    local width, height = scene:save_image("shadow_run.dds")
    print(string.format("Shadow run: %d frames rendered, image of %s x %s", FRAMES, width, height))
    trw.Application.quit()
end

function render()
    if frames <= FRAMES then scene:render() end
end

function shutdown()
    if scene then scene:destroy() end
    print("Shadow run: shut down")
end
