-- A level's Flow of a trigger box and of a level unit's Flow: a crate falls into the box, the
-- level's Flow calls back with it and opens the gate, whose Flow calls back and answers.
local World, Unit, Level, Vector3 = trw.World, trw.Unit, trw.Level, trw.Vector3
local world, level, frames = nil, nil, 0

local function say(format, ...) print(string.format("Level flow: " .. format, ...)) end

function zone_entered(unit) say("the crate entered the zone: %s", tostring(unit == Level.unit_by_index(level, 3))) end
function gate_opened(strength) say("the gate opened, strength %.1f", strength) end
function gate_answered() say("the gate answered") end

function init()
    world = trw.Application.new_world()
    level = World.load_level(world, "levels/gates")
end

function update(dt)
    World.update(world, 1 / 60)
    frames = frames + 1
    if frames == 120 then
        say("the crate rests at z %.2f", Vector3.z(Unit.world_position(Level.unit_by_index(level, 3), 1)))
        trw.Application.quit()
    end
end

function render() end
function shutdown() trw.Application.release_world(world) end
