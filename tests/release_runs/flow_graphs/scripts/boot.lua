-- Flow graphs written in the source form, in the optimised engine: a unit's Flow moves the unit,
-- starts a particle effect and calls this script on its spawn and on an event the script sends, a
-- falling unit's Flow takes its actor's contact, and a level's Flow computes and compares on its
-- loading, runs a subroutine and calls back.
local World, Unit, Level, Vector3 = trw.World, trw.Unit, trw.Level, trw.Vector3
local world, beacon, yard, ground
local frames = 0

local function say(format, ...) print(string.format("Flow graphs: " .. format, ...)) end
local function height() return Vector3.z(Unit.world_position(beacon, 1)) end

function beacon_lifted(unit, lift, effect)
    say("beacon lifted by %.1f, its sparks playing: %s", lift, tostring(World.are_particles_playing(world, effect)))
end
-- A Lua Script node's function: its inputs in a table, its outputs and events in the table returned.
Judge = {}
function Judge.lift(inputs) return { verdict = string.format("lift %.1f", inputs.lift), high = inputs.lift > 1 } end
function beacon_judged(verdict) say("beacon judged: %s", verdict) end
function beacon_pulsed(unit, crate)
    say("beacon pulsed, a crate dropped at z %.1f", Vector3.z(Unit.world_position(crate, 1)))
end
function faller_landed(other) say("faller landed on the ground: %s", tostring(other == ground)) end
function yard_checked(area) say("yard area %.0f", area) end
function yard_doubled(area) say("yard area doubled %.0f", area) end

function init()
    world = trw.Application.new_world()
    ground = World.spawn_unit(world, "units/ground", Vector3(0, 0, -0.5))
    World.spawn_unit(world, "units/faller", Vector3(5, 0, 1))
    beacon = World.spawn_unit(world, "units/beacon", Vector3(-3, 0, 0))
    yard = World.load_level(world, "levels/yard")
    Level.trigger_level_loaded(yard)
end

function update(dt)
    World.update(world, 1 / 60)
    frames = frames + 1
    if frames == 2 then
        say("beacon at z %.1f, its lift %.1f, the yard's area %.0f", height(), Unit.flow_variable(beacon, "lift"),
            Level.flow_variable(yard, "area"))
        Unit.set_flow_variable(beacon, "step", Vector3(0, 0, 2))
        Unit.flow_event(beacon, "pulse")
    elseif frames == 4 then
        say("beacon at z %.1f", height())
    elseif frames == 90 then
        trw.Application.quit()
    end
end

function render() end
function shutdown() trw.Application.release_world(world) end
