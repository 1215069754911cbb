-- The sample's world, ended by os.exit in the frame loop: the engine shuts down in order with the
-- script's code, and runs no script callback after it.
local Scene = require("scripts/scene")
local Crates = require("scripts/crates")

local scene
local frames = 0

function init()
    scene = Scene.new()
    Crates.new(scene.world)
end

function update(dt)
    frames = frames + 1
    scene:update(1 / 30)
    if frames == 10 then os.exit(6) end
    if frames > 10 then print("frame after exit") end
end

function render()
    scene:render()
end

function shutdown()
    print("shutdown after exit")
end
