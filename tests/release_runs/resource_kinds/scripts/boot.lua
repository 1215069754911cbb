-- The small resource kinds a game writes by hand, each used through its script module: a
-- Localizer's strings, a cursor set on the window, a bitmap font's glyph queries, a screen GUI of a
-- material set whose slot draws a green panel (read back from the saved frame), and the kinds the
-- engine only holds (a blend set, data, a shading environment mapping).
local Scene = require("scripts/scene")
local World, Gui, Application, Window = trw.World, trw.Gui, trw.Application, trw.Window
local Localizer, Vector3, Color = trw.Localizer, trw.Vector3, trw.Color
local scene, hud
local frames = 0

local function log(format, ...) print("Resource kinds: " .. string.format(format, ...)) end

-- The pixel (x, y) from the top left of a saved one-level 8-bit RGBA frame.
local function pixel(path, x, y, width, height)
    local file = io.open(path, "rb")
    if not file then return end
    local bytes = file:read("a")
    file:close()
    local at = #bytes - width * height * 4 + (y * width + x) * 4
    return bytes:byte(at + 1, at + 4)
end

function init()
    scene = Scene.new()
    local menu = Localizer("text/menu")
    log("strings %s / %s / %s", Localizer.lookup(menu, "menu_start"), Localizer.lookup(menu, "menu_quit"),
        tostring(Localizer.lookup(menu, "menu_missing")))
    Window.set_cursor("cursors/hand")
    Window.set_cursor("")
    Window.set_cursor("cursors/hand")
    log("cursor set")
    hud = World.create_screen_gui(scene.world, "immediate", "material", "materials/hud")
    local w, h = Gui.biggest_glyph_size(hud, "fonts/pixel")
    log("font %d x %d, digits %s, letters %s", w, h, tostring(Gui.has_all_glyphs(hud, "2026", "fonts/pixel")),
        tostring(Gui.has_all_glyphs(hud, "WAY", "fonts/pixel")))
    for _, kind in ipairs({{"blend_set", "anim/arm"}, {"data", "notes/levels"},
                           {"shading_environment_mapping", "environments/sun"}}) do
        log("%s %s", kind[1], tostring(Application.can_get(kind[1], kind[2])))
    end
end

function update(dt)
    frames = frames + 1
    scene:update(1 / 30)
    -- Bottom-left corner (20, 20) in GUI coordinates, y upwards, 60 x 40: rows 180 to 220 from the top.
    Gui.bitmap(hud, "panel", Vector3(20, 20, 0), Vector3(60, 40, 0), Color(255, 255, 255, 255))
    if frames == 8 then
        local width, height = scene:save_image("resource_kinds.dds")
        if width then
            local r, g, b = pixel("resource_kinds.dds", 50, 200, width, height)
            local _, outside = pixel("resource_kinds.dds", 120, 200, width, height)
            log("panel %d %d %d, beside it green %d", r, g, b, outside)
        end
        Application.quit()
    end
end

function render() scene:render() end

function shutdown()
    World.destroy_gui(scene.world, hud)
    scene:destroy()
end
