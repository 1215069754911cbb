-- A unit's Flow that frees what it runs in: its "Call Lua Function" releases the world or destroys
-- the unit while the engine runs it from a spawn (of the world and of a hosted session's unit
-- synchronizer), a Flow event, a level load and an animation event.
-- Each case plays in a world of its own; the call that ran the Flow ends, then the world goes (the
-- script hears "Accessing a released world.") or the unit is gone.
local Application, World, Unit, Level, Vector3 = trw.Application, trw.World, trw.Unit, trw.Level, trw.Vector3
local Network, GameSession, UnitSynchronizer = trw.Network, trw.GameSession, trw.UnitSynchronizer
local cases = {}
for _, path in ipairs({ "spawn", "event", "level", "animation", "synchronizer" }) do
    for _, action in ipairs({ "release", "destroy" }) do cases[#cases + 1] = { path = path, action = action } end
end
-- A level unit's Flow event destroys the level, and with it the unit.
cases[#cases + 1] = { path = "event", action = "destroy level" }
local next_case, case, world, target, doomed, frames = 1, nil, nil, nil, nil, 0
local client, session, synchronizer

local function say(format, ...) print(string.format("Flow frees: " .. format, ...)) end

local function doom(unit)
    if doomed then return end -- in a level, the first unit only
    doomed = unit
    if case.action == "release" then
        Application.release_world(world)
    elseif case.action == "destroy level" then
        World.destroy_level(world, Unit.level(unit))
    else
        World.destroy_unit(world, unit)
    end
end
function doom_spawned(unit)
    if case.path == "spawn" or case.path == "level" or case.path == "synchronizer" then doom(unit) end
end
function doom_now() if case.path == "event" or case.path == "animation" then doom(target) end end

local function outcome(ok, message)
    if ok then return "returned" end
    return string.match(tostring(message), "Accessing a released world%.") or tostring(message)
end

local function finish(ok, message)
    local name = case.path .. " " .. case.action
    if case.action == "release" then
        say("%s: %s, world usable: %s", name, outcome(ok, message), tostring(pcall(World.num_units, world)))
    else
        say("%s: %s, unit alive: %s, units left %d, levels %d", name, outcome(ok, message),
            tostring(Unit.alive(doomed)), World.num_units(world), World.num_levels(world))
        Application.release_world(world)
    end
    case = nil
end

local function start()
    case, doomed, target, frames = cases[next_case], nil, nil, 0
    next_case = next_case + 1
    world = Application.new_world()
    if case.path == "spawn" then
        finish(pcall(World.spawn_unit, world, "units/doomed", Vector3(0, 0, 0)))
    elseif case.path == "event" then
        if case.action == "destroy level" then
            target = Level.units(World.load_level(world, "levels/doomed"))[1]
        else
            target = World.spawn_unit(world, "units/doomed", Vector3(0, 0, 0))
        end
        finish(pcall(Unit.flow_event, target, "doom"))
    elseif case.path == "level" then
        finish(pcall(World.load_level, world, "levels/doomed"))
    elseif case.path == "synchronizer" then
        UnitSynchronizer.set_world(synchronizer, world)
        finish(pcall(UnitSynchronizer.spawn_unit, synchronizer, "synchronized_unit", "units/doomed"))
    else
        target = World.spawn_unit(world, "units/dancer", Vector3(0, 0, 0))
    end
end

function init()
    client = Network.init_lan_client("frees")
    session = Network.create_game_session()
    session:make_game_session_host()
    synchronizer = GameSession.unit_synchronizer(session)
end

function update(dt)
    if case then
        -- The animation's event comes one second in.
        frames = frames + 1
        local ok, message = pcall(World.update, world, 1 / 30)
        if doomed or not ok then
            finish(ok, message)
        elseif frames == 90 then
            say("animation %s: no event in 3 s", case.action)
            case = nil
        end
    elseif next_case <= #cases then
        start()
    else
        say("done")
        Network.shutdown_game_session()
        Network.shutdown_lan_client(client)
        Application.quit()
    end
end

function render() end
function shutdown() end
