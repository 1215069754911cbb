-- An immediate screen GUI over the sample's world: every frame a red rect, a bitmap of a two-texel
-- texture (bright left, dark right) and the line "HOLD" in black DejaVu Sans; the frame is saved
-- as gui_text.dds, and the text's box and the counter of its "O" are logged in the saved image's
-- pixels (from its top-left corner).
local Scene = require("scripts/scene")
local World, Gui, Application = trw.World, trw.Gui, trw.Application
local Vector3, Color = trw.Vector3, trw.Color
local FONT, SIZE, TEXT = "fonts/dejavu_sans", 48, "HOLD"
local TEXT_X, BASELINE = 40, 150 -- pixels from the left and from the top
local scene, gui
local frames = 0

local function log(format, ...) print("Gui text: " .. string.format(format, ...)) end

function init()
    scene = Scene.new()
    gui = World.create_screen_gui(scene.world, "immediate")
    local w, h = Gui.resolution()
    log("resolution %d %d", w, h)
    local min, max = Gui.text_extents(gui, TEXT, FONT, SIZE)
    log("box %.1f %.1f %.1f %.1f", TEXT_X + trw.Vector3.x(min), BASELINE - trw.Vector3.y(max),
        TEXT_X + trw.Vector3.x(max), BASELINE - trw.Vector3.y(min))
    -- The "O" lies between the advances of "H" and "HO".
    local _, _, h_advance = Gui.text_extents(gui, "H", FONT, SIZE)
    local _, _, ho_advance = Gui.text_extents(gui, "HO", FONT, SIZE)
    log("o %.1f %.1f", TEXT_X + trw.Vector3.x(h_advance), TEXT_X + trw.Vector3.x(ho_advance))
end

function update(dt)
    frames = frames + 1
    -- Bottom-left corner (20, 20) in GUI coordinates, y upwards.
    Gui.rect(gui, Vector3(20, 20, 0), Vector3(60, 40, 0), Color(255, 255, 0, 0))
    -- Bottom-left corner (200, 20), 80 x 40.
    Gui.bitmap(gui, "materials/hud_image", Vector3(200, 20, 0), Vector3(80, 40, 0))
    Gui.slug_text(gui, TEXT, FONT, SIZE, Vector3(TEXT_X, BASELINE, 1), Color(255, 0, 0, 0))
    if frames == 8 then
        if scene:save_image("gui_text.dds") then log("saved gui_text.dds") else log("no image") end
        Application.quit()
    end
    scene:update(1 / 30)
end

function render() scene:render() end

function shutdown()
    World.destroy_gui(scene.world, gui)
    scene:destroy()
end
