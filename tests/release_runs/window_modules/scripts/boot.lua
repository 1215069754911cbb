-- A second window, fixed steps and a debug GUI window of every widget kind, in the optimised engine.
local I = trw.Imgui
local widget_frames = 0
function imgui_frame()
    I.Begin('Every widget', true)
    if I.BeginMenuBar() then
        if I.BeginMenu('File') then I.MenuItem('Open') I.EndMenu() end
        I.EndMenuBar()
    end
    I.Text('100%') I.TextColored('red', 255, 0, 0, 255) I.Button('b') I.Button('sized', 40, 20)
    I.SmallButton('s') I.Checkbox('c', true) I.RadioButton('r', false) I.ProgressBar(0.5)
    I.Combo('combo', 0, {'a', 'b'}) I.ListBox('list', 0, {'a', 'b'}, 2)
    I.InputFloat('f', 1) I.InputFloat2('f2', 1, 2) I.InputFloat3('f3', 1, 2, 3) I.InputFloat4('f4', 1, 2, 3, 4)
    I.InputInt('i', 1) I.InputInt2('i2', 1, 2) I.InputInt3('i3', 1, 2, 3) I.InputInt4('i4', 1, 2, 3, 4)
    I.DragFloat('d', 1) I.DragFloat2('d2', 1, 2) I.DragFloat3('d3', 1, 2, 3) I.DragFloat4('d4', 1, 2, 3, 4)
    I.SliderFloat('sl', 1, 0, 2, 2) I.SliderFloat2('sl2', 1, 1, 0, 2) I.SliderFloat3('sl3', 1, 1, 1, 0, 2)
    I.SliderFloat4('sl4', 1, 1, 1, 1, 0, 2)
    I.InputText('t', 'text') I.InputTextMultiline('m', 'more\ntext')
    I.ColorPicker3('p3', 1, 0, 0) I.ColorPicker4('p4', 1, 0, 0, 1) I.ColorEdit3('e3', 0, 1, 0)
    I.ColorEdit4('e4', 0, 1, 0, 1) I.PlotLines('lines', {1, 3, 2}) I.PlotHistogram('bars', {1, 3, 2})
    if I.TreeNode('node', true) then I.Text('inside') I.TreePop() end
    I.TreePush('pushed') I.TreePop()
    I.Image('no_texture', 64, 32) I.ImageButton('no_texture', 16, 16)
    I.BeginChild('child') I.Text('child') I.EndChild()
    I.Separator() I.SameLine() I.Spacing() I.Dummy(4, 4) I.Indent() I.Unindent()
    if I.IsItemHovered() then I.BeginToolTip() I.Text('tip') I.EndToolTip() end
    I.OpenPopupOnItemClick('popup')
    if widget_frames == 0 then I.OpenPopup('popup') end
    if I.IsPopupOpen('popup') and I.BeginPopup('popup') then I.Text('popup') I.CloseCurrentPopup() I.EndPopup() end
    I.End()
    if I.BeginMainMenuBar() then I.EndMainMenuBar() end
    widget_frames = widget_frames + 1
    if widget_frames == 30 then print('every widget for 30 frames') end
    return widget_frames
end

local W, A = trw.Window, trw.Application
local frames, bad_steps, last_time = 0, 0, -1
function init()
    A.set_time_step_policy('fixed', 30, 'throttle', 30)
    trw.Imgui.open_imgui()
    local w = W.open{ title = 'Second', width = 320, height = 200 }
    W.set_resolution(w, 400, 300)
    local x, y = W.size(w)
    print('second window ' .. x .. ' x ' .. y .. ', closing ' .. tostring(W.is_closing(w)))
    W.close(w)
    print('after close: ' .. select(2, pcall(W.size, w)))
    local rx, ry = A.resolution()
    print('main resolution ' .. rx .. ' x ' .. ry)
end
function update(dt)
    frames = frames + 1
    local n = dt * 30
    if math.abs(n - math.floor(n + 0.5)) > 1e-3 then bad_steps = bad_steps + 1 end
    local t = A.time_since_launch()
    if t <= last_time then print('time since launch went back') end
    last_time = t
    if imgui_frame() == 30 then
        print('steps off the 1/30 grid: ' .. bad_steps)
        A.quit()
    end
end
function render() end
function shutdown() end
