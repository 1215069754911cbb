-- Every function of every engine module called with hostile arguments: none, nil, a unit, a
-- destroyed unit, a destroyed unit's light, a released world, a navigation bot, huge and negative
-- integers, NaN, the infinities, an empty string, a 1 MB string and an object of every kind a
-- released world handed out, each alone and in six argument positions at once. Each call returns
-- or raises a Lua error; none may end the engine. From three places: `init` (none, nil and the cheap
-- values, every module at once), `update` (every value, one module a frame, so that what a call
-- leaves for the frame's end runs before the next module's) and a deferred ray's callback, which
-- runs inside the world's update (none, nil and the cheap values, one module a frame).
local Application, World = trw.Application, trw.World

-- What ends or stops the game by design: the calls would end the run, not find a fault.
local SKIPPED = {
    ["Application.quit"] = true,
    ["Application.quit_with_message"] = true,
}

-- What the unit interface asserts on for a live unit that lacks the part the call works on (a
-- simple animation, an actor, a mover), or for its own reference: called with every value but the
-- live unit.
local NEEDS_A_PART = {
    ["Unit.stop_simple_animation"] = true,
    ["Unit.remove_reference"] = true,
    ["Unit.play_simple_animation"] = true,
}

local world, unit, dead_unit, dead_light, dead_world, nav_world, bot
local released = {} -- what a released world handed out
local modules = {}
local next_module, functions = 1, 0
local calls = {init = 0, update = 0, callback = 0}
local ray, callback_module -- the ray whose callback calls the module callback_module names

-- On the standard error: Application.restart_file_log, given a number or an empty string, moves the
-- log to a file of that name.
local function log(format, ...) io.stderr:write("Hostile calls: " .. string.format(format, ...) .. "\n") end

-- A unit with bones, a state machine and a height field: what a unit may have is there to be called.
local function spawn() return World.spawn_unit(world, "units/hostile_arm", trw.Vector3(0, 0, 0)) end

-- A world that hands out an object of every kind, then is released.
local function released_objects()
    local w = Application.new_world("released objects")
    local P, U, M = trw.PhysicsWorld, trw.Unit, trw.Mesh
    local function keep(name, f, ...)
        local ok, value = pcall(f, ...)
        if not ok or value == nil then error("no " .. name .. " to release: " .. tostring(value)) end
        released[#released + 1] = value
        return value
    end
    local pw = keep("physics world", World.physics_world, w)
    keep("storyteller", World.storyteller, w)
    keep("scatter system", World.scatter_system, w)
    keep("vector field", World.vector_field, w, "wind")
    keep("line object", World.create_line_object, w)
    keep("gui", World.create_screen_gui, w, "immediate")
    keep("shading environment", World.create_shading_environment, w, "environments/sun")
    keep("viewport", Application.create_viewport, w, "level")
    keep("navigation mesh", trw.Level.navigation_mesh, keep("level", World.load_level, w, "levels/field"))
    keep("actor", P.spawn_box, pw, trw.Vector3(0, 0, 0), trw.Vector3(1, 1, 1))
    keep("raycast", P.make_raycast, pw, function() end)
    local parts = World.spawn_unit(w, "units/hostile_parts", trw.Vector3(0, 0, 0))
    local mesh = keep("mesh", U.mesh, parts, 1)
    keep("material", M.material, mesh, 1)
    keep("bounding volume", M.bounding_volume, mesh)
    keep("unit's actor", U.actor, parts, 1)
    keep("camera", U.camera, parts, 1)
    keep("light", U.light, parts, 1)
    keep("mover", U.mover, parts)
    keep("joint", U.create_joint, parts, "rope")
    released[#released + 1] = w
    Application.release_world(w)
end

-- A viewport made after a released one, likely where it was, is its own: the old one never passes
-- for it.
local function reused_viewport()
    local first = Application.new_world("first")
    local old = Application.create_viewport(first, "level")
    Application.release_world(first)
    local second = Application.new_world("second")
    local fresh = Application.create_viewport(second, "level")
    local ok, message = pcall(Application.destroy_viewport, second, old)
    if ok then error("a released world's viewport destroyed a new world's") end
    Application.destroy_viewport(second, fresh)
    Application.release_world(second)
    -- On the standard error: the calls move the log.
    io.stderr:write("Hostile calls: a released viewport is refused: " .. message .. "\n")
end

local BIG = string.rep("x", 1024 * 1024)

-- What costs a call little and reads as every kind of number and string a binding may mishandle:
-- past the 32-bit and the 53-bit ranges, past the signed 64-bit range, negative, not a number.
local CHEAP = {nil, 2 ^ 31, 2 ^ 32, 2 ^ 53, 2 ^ 63, -1, -2 ^ 31 - 1, 1e300, 1 / 0, -1 / 0, 0 / 0, ""}
local CHEAP_COUNT = 12

-- Every value of one module's calls from update and their count; a unit an earlier call destroyed
-- is replaced.
local function hostile_values()
    if not trw.Unit.alive(unit) then unit = spawn() end
    local values = {nil, unit, dead_unit, dead_light, dead_world, bot, BIG}
    local count = 7
    for i = 2, CHEAP_COUNT do values[count + i - 1] = CHEAP[i] end
    count = count + CHEAP_COUNT - 1
    for i, v in ipairs(released) do values[count + i] = v end
    return values, count + #released
end

local function cheap_values() return CHEAP, CHEAP_COUNT end

local window_metatable -- a window's, to know the windows calls open

-- Closes a window a call opened. Each window costs every later reload of the render configuration
-- (a user settings change with more than one window open), and the calls open hundreds.
local function let_go(ok, ...)
    if not ok or not window_metatable then return end
    for i = 1, select("#", ...) do
        local value = select(i, ...)
        if type(value) == "userdata" and getmetatable(value) == window_metatable then
            trw.Window.close(value)
        end
    end
end

-- Calls every function of the module with no argument, then each value alone and in six positions;
-- `place` names where the calls come from.
local function call_module(name, place, values_of)
    local module = trw[name]
    local names = {}
    for key, value in pairs(module) do
        if type(value) == "function" and not SKIPPED[name .. "." .. key] then names[#names + 1] = key end
    end
    table.sort(names)
    for _, key in ipairs(names) do
        if place == "update" then functions = functions + 1 end
        -- On the standard error, unbuffered: a crash report follows the name of what it ended in.
        io.stderr:write("call " .. name .. "." .. key .. " from " .. place .. "\n")
        io.stderr:flush()
        local f = module[key]
        let_go(pcall(f))
        local done = 1
        -- nil first: the table holds the other values from index 2 on.
        local values, count = values_of()
        for i = 1, count do
            local v = values[i]
            if v ~= unit or not NEEDS_A_PART[name .. "." .. key] then
                let_go(pcall(f, v))
                let_go(pcall(f, v, v, v, v, v, v))
                done = done + 2
            end
        end
        calls[place] = calls[place] + done
    end
end

-- The callback of the ray cast each frame: it runs inside the next World.update.
local function on_ray()
    if callback_module then
        call_module(modules[callback_module], "callback", cheap_values)
        callback_module = nil
    end
end

local function cast_for(index)
    callback_module = index
    trw.Raycast.cast(ray, trw.Vector3(0, 0, 100), trw.Vector3(0, 0, -1), 1)
end

function init()
    local window = trw.Window.open()
    window_metatable = getmetatable(window)
    trw.Window.close(window)
    world = Application.new_world("hostile")
    unit = spawn()
    dead_unit = spawn()
    World.destroy_unit(world, dead_unit)
    local lamp = World.spawn_unit(world, "units/crate_lamp", trw.Vector3(0, 0, 0))
    dead_light = trw.Unit.light(lamp, 1)
    World.destroy_unit(world, lamp)
    dead_world = Application.new_world("released")
    Application.release_world(dead_world)
    released_objects()
    reused_viewport()
    local W, B = trw.WendralWorld, trw.WendralBot
    nav_world = W.create()
    if W.add_navdata(nav_world, "nav/arena") == nil then error("the navigation data nav/arena is missing") end
    bot = B.create(nav_world, 0, 0, 5, trw.Vector3(17.92, 30.72, 0), nil)
    for name, module in pairs(trw) do
        if type(module) == "table" then modules[#modules + 1] = name end
    end
    table.sort(modules)
    for _, name in ipairs(modules) do call_module(name, "init", cheap_values) end
    -- 'all' calls back on a miss too.
    ray = trw.PhysicsWorld.make_raycast(World.physics_world(world), on_ray, "all")
    cast_for(1)
end

function update(dt)
    World.update(world, 1 / 30)
    if callback_module then error("the ray's callback did not run for " .. modules[callback_module]) end
    if next_module <= #modules then
        call_module(modules[next_module], "update", hostile_values)
        next_module = next_module + 1
        if next_module <= #modules then cast_for(next_module) end
        return
    end
    log("%d modules, %d functions, %d calls from init, %d from update, %d from a ray's callback", #modules,
        functions, calls.init, calls.update, calls.callback)
    Application.quit()
end

function render() end

function shutdown()
    -- The calls may have destroyed them already.
    pcall(trw.WendralBot.destroy, bot)
    pcall(trw.WendralWorld.destroy, nav_world)
    Application.release_world(world)
    log("shut down")
end
