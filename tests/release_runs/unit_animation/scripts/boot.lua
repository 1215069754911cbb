-- An arm of three nodes driven by its state machine: the script raises the event "wave" at frame
-- 40, steps fixed 1/30 s updates and logs the tip's world position every 10 frames with the
-- layer's state and time.
local Application, World, Unit, Vector3 = trw.Application, trw.World, trw.Unit, trw.Vector3
local STEP = 1 / 30
local world, arm
local frames = 0

local function log(format, ...) print("Arm: " .. string.format(format, ...)) end

function init()
    world = Application.new_world("arm")
    arm = World.spawn_unit(world, "units/arm", Vector3(0, 0, 0))
    log("machine %s, events %d", tostring(Unit.has_animation_state_machine(arm)), Unit.animation_event_count(arm))
end

function update(dt)
    frames = frames + 1
    World.update(world, STEP)
    if frames % 10 == 0 then
        local tip = Unit.world_position(arm, Unit.node(arm, "tip"))
        local time = Unit.animation_layer_info(arm, 0)
        local state = Unit.animation_get_state(arm)
        log("frame %d state %d time %.4f tip %.4f %.4f %.4f", frames, state, time, Vector3.x(tip),
            Vector3.y(tip), Vector3.z(tip))
    end
    if frames == 40 then log("event wave %d", Unit.animation_event(arm, "wave")) end
    if frames == 80 then Application.quit() end
end

function render() end

function shutdown()
    World.destroy_unit(world, arm)
    Application.release_world(world)
    log("shut down")
end
