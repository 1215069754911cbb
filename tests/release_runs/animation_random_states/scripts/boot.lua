-- The swing arm's machine starts without a state: the script finds none at frame 10, sets the
-- layer's one state, and logs which way the hand swings in the middle of its first two loops
-- (each two seconds, fixed 1/30 s updates): never the same way twice.
local Application, World, Unit, Vector3 = trw.Application, trw.World, trw.Unit, trw.Vector3
local STEP = 1 / 30
local world, arm, first_side
local frames = 0

local function log(format, ...) print("Random states: " .. string.format(format, ...)) end
local function side()
    local x = Vector3.x(Unit.world_position(arm, Unit.node(arm, "tip")))
    return x > 0.25 and "east" or (x < -0.25 and "west" or "middle")
end

function init()
    world = Application.new_world("arm")
    arm = World.spawn_unit(world, "units/swing_arm", Vector3(0, 0, 0))
end

function update(dt)
    frames = frames + 1
    World.update(world, STEP)
    if frames == 10 then
        log("state at frame 10 %s", tostring(Unit.animation_get_state(arm)))
        Unit.animation_set_state(arm, 0)
    elseif frames == 40 then
        first_side = side()
        log("state %s, the first loop swings %s", tostring(Unit.animation_get_state(arm)),
            first_side == "middle" and "nowhere" or "to a side")
    elseif frames == 100 then
        local second = side()
        log("the second loop swings %s", second == "middle" and "nowhere"
            or (second == first_side and "the same way" or "the other way"))
        Application.quit()
    end
end

function render() end

function shutdown()
    World.destroy_unit(world, arm)
    Application.release_world(world)
    log("shut down")
end
