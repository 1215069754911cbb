-- A screen GUI and a world GUI over the sample's world, with the compiled font and the text
-- materials in the boot package: their shaders come from the sample's library.
local Scene = require("scripts/scene")
local World, Application = trw.World, trw.Application
local scene, screen, placed
local frames = 0

function init()
    scene = Scene.new()
    screen = World.create_screen_gui(scene.world)
    placed = World.create_world_gui(scene.world, trw.Matrix4x4.identity(), 2, 1)
    print("Screen gui: created " .. tostring(screen ~= nil) .. " " .. tostring(placed ~= nil))
end

function update(dt)
    frames = frames + 1
    scene:update(1 / 30)
    if frames > 30 then
        print("Screen gui: drew 30 frames")
        Application.quit()
    end
end

function render() scene:render() end

function shutdown()
    World.destroy_gui(scene.world, placed)
    World.destroy_gui(scene.world, screen)
    scene:destroy()
end
