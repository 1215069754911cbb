-- Quits with two worlds still alive, one holding a unit (whose resources stay locked), and a
-- shutdown that releases neither: the engine releases them itself before the packages unload.
local Application, World, Vector3 = trw.Application, trw.World, trw.Vector3
local frames = 0

function init()
    local world = Application.new_world("kept")
    World.spawn_unit(world, "units/crate", Vector3(0, 0, 0))
    Application.new_world("empty")
end

function update(dt)
    frames = frames + 1
    if frames == 3 then Application.quit() end
end

function render() end

function shutdown() print("Left worlds: shut down") end
