-- The sample's scene for ten frames, each ending with the compute kernel; then the target is saved.
local Scene = require("scripts/scene")

local scene
local frames = 0

function init()
    scene = Scene.new()
end

function update(dt)
    frames = frames + 1
    scene:update(1 / 30)
    if frames < 10 then return end
    local width = scene:save_image("kernel.dds")
    print("Compute kernel: saved " .. tostring(width))
    trw.Application.quit()
end

function render() scene:render() end
function shutdown() scene:destroy() end
