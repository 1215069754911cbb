-- The source kinds of physics scenes, scatter, triangle meshes and Flow events in the optimised
-- engine: a body hangs by a hinge while a loose one falls and its landing calls back, a level's
-- scatter comes and goes with an observer, the unit's and the level's Flow call back into this
-- script, and the bell's clapper is an imported mesh.
local World, Unit, Level, Scatter, Vector3 = trw.World, trw.Unit, trw.Level, trw.ScatterSystem, trw.Vector3
local world, hinged, loose, scatter, observer, baseline
local frames = 0

local function say(format, ...) print(string.format("Kinds: " .. format, ...)) end
function bell_spawned() say("bell spawned") end
function bell_rung() say("bell rung") end
function field_loaded() say("field loaded") end
local landed = false
function board_landed()
    if not landed then say("board landed") end
    landed = true
end

function init()
    world = trw.Application.new_world()
    World.spawn_unit(world, "units/ground", Vector3(0, 0, -0.5))
    hinged = World.spawn_unit(world, "units/hinged", Vector3(0, 0, 2))
    loose = World.spawn_unit(world, "units/loose", Vector3(3, 0, 2))
    local bell = World.spawn_unit(world, "units/bell", Vector3(0, 5, 0))
    Unit.flow_event(bell, "ring")
    local field = World.load_level(world, "levels/field")
    Level.trigger_level_loaded(field)
    baseline = World.num_units(world)
    scatter = World.scatter_system(world)
    observer = Scatter.make_observer(scatter, Vector3(12, 40, 0))
end

function update(dt)
    World.update(world, 1 / 60)
    frames = frames + 1
    if frames == 10 then
        Scatter.move_observer(scatter, observer, Vector3(12, 10, 0))
    elseif frames == 20 then
        say("posts near the observer: %d", World.num_units(world) - baseline)
    elseif frames == 90 then
        say("hinged at %.1f, loose at %.1f", Vector3.z(Unit.world_position(hinged, 1)),
            Vector3.z(Unit.world_position(loose, 1)))
        trw.Application.quit()
    end
end

function render() end
function shutdown() trw.Application.release_world(world) end
