-- Two glyph fonts on one immediate screen GUI: a line in DejaVu Sans and one in Liberation Serif,
-- both with accents, Greek and Cyrillic, in black over the sample's world. The frame with both
-- lines is saved as gui_fonts_both.dds, then one with the sans line alone (gui_fonts_sans.dds) and
-- one with the serif line alone (gui_fonts_serif.dds); each line's box is logged in the saved
-- images' pixels (from their top-left corner). Then a frame without text (gui_fonts_none.dds) and
-- one with an "l" of 64 pixels at x = 10 and another at x = 70.5 (gui_fonts_moved.dds).
local Scene = require("scripts/scene")
local World, Gui, Application = trw.World, trw.Gui, trw.Application
local Vector3, Color = trw.Vector3, trw.Color
local SANS, SERIF = "fonts/sans_scripts", "fonts/serif_scripts"
local LINES = {
    { name = "sans", font = SANS, text = "Grüße Ωλ Жё", x = 20, baseline = 80, size = 36 },
    { name = "serif", font = SERIF, text = "Été Δψ Быт", x = 20, baseline = 170, size = 36 },
    { name = "l at 10", font = SANS, text = "l", x = 10, baseline = 120, size = 64 },
    { name = "l at 70.5", font = SANS, text = "l", x = 70.5, baseline = 120, size = 64 },
}
-- Each phase draws its lines for a few frames; its last update saves what the frame before drew.
local PHASES = {
    { name = "both", lines = { 1, 2 } }, { name = "sans", lines = { 1 } }, { name = "serif", lines = { 2 } },
    { name = "none", lines = {} }, { name = "moved", lines = { 3, 4 } },
}
local FRAMES_A_PHASE = 6
local scene, gui
local frames = 0

local function log(format, ...) print("Gui fonts: " .. string.format(format, ...)) end

function init()
    scene = Scene.new()
    gui = World.create_screen_gui(scene.world, "immediate")
    local w, h = Gui.resolution()
    log("resolution %d %d", w, h)
    for _, line in ipairs(LINES) do
        local min, max = Gui.text_extents(gui, line.text, line.font, line.size)
        log("%s box %.1f %.1f %.1f %.1f", line.name, line.x + Vector3.x(min), line.baseline - Vector3.y(max),
            line.x + Vector3.x(max), line.baseline - Vector3.y(min))
    end
end

function update(dt)
    frames = frames + 1
    local index = math.floor((frames - 1) / FRAMES_A_PHASE) + 1
    local phase = PHASES[index]
    if not phase then
        log("done after %d frames", frames)
        Application.quit()
        return
    end
    if frames % FRAMES_A_PHASE == 0 then
        local file = "gui_fonts_" .. phase.name .. ".dds"
        if scene:save_image(file) then log("saved %s", file) else log("no image") end
    end
    for _, i in ipairs(phase.lines) do
        local line = LINES[i]
        Gui.slug_text(gui, line.text, line.font, line.size, Vector3(line.x, line.baseline, 1), Color(255, 0, 0, 0))
    end
    scene:update(1 / 30)
end

function render() scene:render() end

function shutdown()
    World.destroy_gui(scene.world, gui)
    scene:destroy()
end
