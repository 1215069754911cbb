-- Plays clip tracks of two and of three keys (start to end along +x at a metre a second) and logs
-- where their nodes stand every 15 fixed 1/30 s updates: forward, backward (speed -1 from the end),
-- a range (0.5 to 1.5 at half speed) and through the blender.
local Application, World, Unit, Vector3 = trw.Application, trw.World, trw.Unit, trw.Vector3
local STEP = 1 / 30
local world
local units = {}
local frames = 0

local function log(format, ...) print("Clip: " .. string.format(format, ...)) end

function init()
    world = Application.new_world("clips")
    for _, name in ipairs({"forward", "backward", "range"}) do
        units[#units + 1] = {name, World.spawn_unit(world, "units/slide", Vector3(0, 0, 0))}
    end
    units[#units + 1] = {"crossfade", World.spawn_unit(world, "units/reach", Vector3(0, 0, 0))}
    Unit.play_simple_animation(units[1][2], nil, nil, false, 1, "slide")
    Unit.play_simple_animation(units[2][2], 2, 0, false, -1, "slide")
    Unit.play_simple_animation(units[3][2], 0.5, 1.5, false, 0.5, "slide")
    Unit.crossfade_animation(units[4][2], "anim/reach", 1, 0, false)
end

function update(dt)
    World.update(world, STEP)
    frames = frames + 1
    if frames % 15 == 0 then
        for _, u in ipairs(units) do
            local two = Unit.local_position(u[2], Unit.node(u[2], "two"))
            local three = Unit.local_position(u[2], Unit.node(u[2], "three"))
            log("%s frame %d two %.4f three %.4f", u[1], frames, Vector3.x(two), Vector3.x(three))
        end
    end
    if frames == 45 then Application.quit() end
end

function render() end

function shutdown()
    for _, u in ipairs(units) do World.destroy_unit(world, u[2]) end
    Application.release_world(world)
    log("shut down")
end
