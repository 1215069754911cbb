-- The sample's scene drawn into its target and into the back buffer, with a debug GUI window every
-- frame; at frame 30 the target, its two copies and the back buffer are saved, and the game ends.
local Scene = require("scripts/scene")
local A, I = trw.Application, trw.Imgui

local scene, screen
local frames = 0

local function log(format, ...)
    print("GPU actions: " .. string.format(format, ...))
end

function init()
    scene = Scene.new()
    screen = A.create_viewport(scene.world, "screen")
    I.open_imgui()
    log("started")
end

function update(dt)
    frames = frames + 1
    scene:update(1 / 30)
    I.Begin("Actions")
    I.Text("copies and fences")
    I.End()
    if frames == 30 then
        for _, name in ipairs({ "output", "graphics_copy", "dma_copy", "back_buffer" }) do
            A.save_render_target(name, name .. ".dds")
            log("saved %s", name)
        end
    end
    if frames < 30 then return end
    -- A run whose folder holds "hold.txt" keeps presenting until that file goes (a screen grab).
    local hold = io.open("hold.txt", "r")
    if hold then
        hold:close()
        if frames == 30 then log("holding") end
        return
    end
    A.quit()
end

function render()
    scene:render()
    A.render_world(scene.world, scene.camera, screen, scene.environment)
end

function shutdown()
    A.destroy_viewport(scene.world, screen)
    scene:destroy()
    log("shut down after %d frames", frames)
end
