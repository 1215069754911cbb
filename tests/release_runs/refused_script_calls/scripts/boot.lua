-- Calls with numbers and names out of range, as a game's bug or a hostile mod makes them, each
-- refused with a Lua error while the sample's world plays on: loops of unit links, frame stacking,
-- window sizes, random and section counts, crash properties, empty GUI labels (in a GUI frame),
-- and a save under the empty name, which gives the invalid-filename result.
local Scene = require("scripts/scene")
local W, A, I = trw.World, trw.Application, trw.Imgui
local V = trw.Vector3

local scene, a, b, c
local frames, refused, calls = 0, 0, 0
local save_token

local function refuse(what, f, ...)
    calls = calls + 1
    local ok, err = pcall(f, ...)
    if ok then
        print("Refusal run: " .. what .. " was taken")
    else
        refused = refused + 1
        print("Refusal run: " .. what .. ": " .. tostring(err))
    end
end

function init()
    I.open_imgui()
    scene = Scene.new()
    a = W.spawn_unit(scene.world, "units/crate", V(20, 20, 1))
    b = W.spawn_unit(scene.world, "units/crate", V(21, 20, 1))
    c = W.spawn_unit(scene.world, "units/crate", V(22, 20, 1))
    W.link_unit(scene.world, a, b)
    W.link_unit(scene.world, b, c)
    refuse("link to itself", W.link_unit, scene.world, c, c)
    refuse("link closing a loop", W.link_unit, scene.world, c, a)
    refuse("link to a missing node", W.link_unit, scene.world, c, 99, a, 1)
    for _, n in ipairs({ -2147483649, 2147483647, 17 }) do
        refuse("frame stacking " .. n, A.set_max_frame_stacking, n)
    end
    A.set_max_frame_stacking(2)
    refuse("window of 2^31", trw.Window.set_resolution, 2 ^ 31, 2 ^ 31)
    refuse("window of 100000", trw.Window.set_resolution, 100000, 100000)
    refuse("random 2^28", trw.Crypto.make_random, 2 ^ 28)
    refuse("random -1", trw.Crypto.make_random, -1)
    refuse("main path of 2^31 sections", trw.EngineOptimized.register_main_path, nil, nil, nil, 2 ^ 31)
    local megabyte = string.rep("x", 1048576)
    for i = 1, 4 do A.add_crash_property("big" .. i, megabyte) end
    if trw.SaveSystem then save_token = trw.SaveSystem.auto_save("", { frames = 0 }) end
end

function update(dt)
    frames = frames + 1
    scene:update(1 / 30)
    I.Begin("Refusals")
    if frames == 2 then
        for _, call in ipairs({ "Begin", "Button", "SmallButton", "TreeNode", "MenuItem", "BeginMenu" }) do
            refuse("Imgui." .. call .. "('')", I[call], "")
        end
        refuse("Imgui.InputText('', '')", I.InputText, "", "")
        print("Refusal run: Combo of index 1000 gives " .. I.Combo("combo", 1000, { "a", "b" }))
    end
    I.Text("frame " .. frames)
    I.End()
    if save_token and frames >= 3 and trw.SaveSystem.progress(save_token).done then
        print("Refusal run: the empty save name gives " .. tostring(trw.SaveSystem.progress(save_token).error))
        save_token = nil
    end
    if frames == 40 then
        print("Refusal run: " .. refused .. " of " .. calls .. " refused, 40 frames played")
        A.quit()
    end
end

function render()
    scene:render()
end

function shutdown()
    A.release_world(scene.world)
end
