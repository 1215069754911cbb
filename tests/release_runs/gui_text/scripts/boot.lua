-- An immediate screen GUI over the sample's world: every frame a red rect, a bitmap of a two-texel
-- texture (bright left, dark right), a quad of the playing video videos/clip and the line "HOLD"
-- in black DejaVu Sans, and once more in white with a black shadow; the video's counters are logged every 10 frames, the frame is saved
-- as gui_text.dds, and the text's box and the counter of its "O" are logged in the saved image's
-- pixels (from its top-left corner).
local Scene = require("scripts/scene")
local World, Gui, Application, VideoPlayer = trw.World, trw.Gui, trw.Application, trw.VideoPlayer
local Vector3, Color = trw.Vector3, trw.Color
local FONT, SIZE, TEXT = "fonts/dejavu_sans", 48, "HOLD"
local TEXT_X, BASELINE = 40, 150 -- pixels from the left and from the top
local SHADOW_X, SHADOW_BASELINE = 120, 60
local scene, gui, player
local saved = false
local frames = 0

local function log(format, ...) print("Gui text: " .. string.format(format, ...)) end

function init()
    scene = Scene.new()
    gui = World.create_screen_gui(scene.world, "immediate")
    player = World.create_video_player(scene.world, "videos/clip")
    local w, h = Gui.resolution()
    log("resolution %d %d", w, h)
    local min, max = Gui.text_extents(gui, TEXT, FONT, SIZE)
    log("box %.1f %.1f %.1f %.1f", TEXT_X + trw.Vector3.x(min), BASELINE - trw.Vector3.y(max),
        TEXT_X + trw.Vector3.x(max), BASELINE - trw.Vector3.y(min))
    -- The "O" lies between the advances of "H" and "HO".
    local _, _, h_advance = Gui.text_extents(gui, "H", FONT, SIZE)
    local _, _, ho_advance = Gui.text_extents(gui, "HO", FONT, SIZE)
    log("o %.1f %.1f", TEXT_X + trw.Vector3.x(h_advance), TEXT_X + trw.Vector3.x(ho_advance))
    log("shadowed box %.1f %.1f %.1f %.1f", SHADOW_X + trw.Vector3.x(min), SHADOW_BASELINE - trw.Vector3.y(max),
        SHADOW_X + trw.Vector3.x(max), SHADOW_BASELINE - trw.Vector3.y(min))
end

function update(dt)
    frames = frames + 1
    -- Bottom-left corner (20, 20) in GUI coordinates, y upwards.
    Gui.rect(gui, Vector3(20, 20, 0), Vector3(60, 40, 0), Color(255, 255, 0, 0))
    -- Bottom-left corner (200, 20), 80 x 40.
    Gui.bitmap(gui, "materials/hud_image", Vector3(200, 20, 0), Vector3(80, 40, 0))
    -- Bottom-left corner (200, 100), 80 x 40: the video's luma in the texture's first channel.
    Gui.video(gui, "materials/hud_video", player, Vector3(200, 100, 0), Vector3(80, 40, 0))
    Gui.slug_text(gui, TEXT, FONT, SIZE, Vector3(TEXT_X, BASELINE, 1), Color(255, 0, 0, 0))
    -- White over the sky with a black shadow, which falls right of and below each stroke.
    Gui.slug_text(gui, TEXT, FONT, SIZE, Vector3(SHADOW_X, SHADOW_BASELINE, 1), "shadow", Color(255, 0, 0, 0))
    local at, looped = VideoPlayer.current_frame(player), VideoPlayer.times_looped(player)
    if frames % 10 == 0 then
        log("video %d frames, at %d, looped %d", VideoPlayer.number_of_frames(player), at, looped)
    end
    -- The video decodes on its own thread: the frame is saved once two of its pictures went up, so
    -- the last drawn frame shows one, and the game ends once it wrapped (within a bound).
    if not saved and frames >= 8 and (at >= 2 or looped > 0) then
        if scene:save_image("gui_text.dds") then log("saved gui_text.dds") else log("no image") end
        saved = true
    end
    if (saved and looped >= 1 and frames % 10 == 0) or frames == 600 then
        log("done after %d frames", frames)
        Application.quit()
    end
    scene:update(1 / 30)
end

function render() scene:render() end

function shutdown()
    World.destroy_video_player(scene.world, player)
    World.destroy_gui(scene.world, gui)
    scene:destroy()
end
