-- Two glyph fonts on one immediate screen GUI: a line in DejaVu Sans and one in Liberation Serif,
-- both with accents, Greek and Cyrillic, in black over the sample's world. The frame with both
-- lines is saved as gui_fonts_both.dds, then one with the sans line alone (gui_fonts_sans.dds) and
-- one with the serif line alone (gui_fonts_serif.dds); each line's box is logged in the saved
-- images' pixels (from their top-left corner). Then a frame without text (gui_fonts_none.dds) and
-- one with an "l" of 64 pixels at x = 10 and another at x = 70.5 (gui_fonts_moved.dds). Last, small
-- text (gui_fonts_small.dds): a serif "i" and a sans "e" at each of SMALL_SIZES pixels,
-- each drawn at eight fractional offsets; each glyph's box is logged.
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
-- One row a font and size, one column an offset (x, y) in pixels.
local SMALL_SIZES = { 8, 9, 10, 11, 12, 14 }
local SMALL_FONTS = { { name = "serif", font = SERIF, text = "i" }, { name = "sans", font = SANS, text = "e" } }
local SMALL_OFFSETS = {
    { 0, 0 }, { 0.25, 0.25 }, { 0.5, 0.5 }, { 0.75, 0.75 }, { 0.1, 0.6 }, { 0.4, 0.15 }, { 0.5, 0 }, { 0, 0.5 },
}
local SMALL = {}
for f, font in ipairs(SMALL_FONTS) do
    for s, size in ipairs(SMALL_SIZES) do
        for o, offset in ipairs(SMALL_OFFSETS) do
            SMALL[#SMALL + 1] = {
                name = string.format("small %s %d %.2f %.2f", font.name, size, offset[1], offset[2]),
                font = font.font, text = font.text, size = size,
                x = 16 + 36 * (o - 1) + offset[1], baseline = 18 + 19 * ((f - 1) * #SMALL_SIZES + s - 1) + offset[2],
            }
        end
    end
end
-- Each phase draws its lines for a few frames; its last update saves what the frame before drew.
local PHASES = {
    { name = "both", lines = { LINES[1], LINES[2] } }, { name = "sans", lines = { LINES[1] } },
    { name = "serif", lines = { LINES[2] } }, { name = "none", lines = {} },
    { name = "moved", lines = { LINES[3], LINES[4] } }, { name = "small", lines = SMALL },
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
    for _, list in ipairs({ LINES, SMALL }) do
        for _, line in ipairs(list) do
            local min, max = Gui.text_extents(gui, line.text, line.font, line.size)
            log("%s box %.2f %.2f %.2f %.2f", line.name, line.x + Vector3.x(min), line.baseline - Vector3.y(max),
                line.x + Vector3.x(max), line.baseline - Vector3.y(min))
        end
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
    for _, line in ipairs(phase.lines) do
        Gui.slug_text(gui, line.text, line.font, line.size, Vector3(line.x, line.baseline, 1), Color(255, 0, 0, 0))
    end
    scene:update(1 / 30)
end

function render() scene:render() end

function shutdown()
    World.destroy_gui(scene.world, gui)
    scene:destroy()
end
