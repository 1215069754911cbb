-- AI units moved by the engine's locomotion update every frame in a hosted session: a mover unit
-- walks 5 m and replicates its pose, a second walks off a platform (replicating its yaw only), a
-- navigation-mesh unit put off the mesh walks back, and a husk follows a game object the script
-- moves (snapping to it on a teleport), keeps its pose when the object goes, then moves by root
-- motion; a husk whose unit is destroyed is dropped. The run logs what it sees; fixed 1/30 s steps.
local E, V, Q, W = trw.EngineOptimizedExtensions, trw.Vector3, trw.Quaternion, trw.WendralWorld
local Network, GameSession, World, Unit = trw.Network, trw.GameSession, trw.World, trw.Unit
local STEP = 1 / 30
local client, session, world, nav
local walker, ledge, marker, husk
local walker_id, ledge_id, marker_id, husk_id, walker_object, ledge_object, husk_object
local husk_entries = {}
local frames = 0
local arrived, fell, landed, returned = false, false, false, false
local husk_last, husk_max_step, husk_y, husk_kept, other_id = nil, 0, 20, nil, nil
local TX, TY = 10, 5 -- the walker's goal

local function log(format, ...) print(string.format(format, ...)) end

local function failure(f, ...)
    local ok, e = pcall(f, ...)
    return ok and 'no error' or tostring(e)
end

function init()
    client = Network.init_lan_client('ai')
    session = Network.create_game_session()
    session:make_game_session_host()
    GameSession.create_game_object(session, 'enemy', {}) -- id 0 reads as none
    walker_object = GameSession.create_game_object(session, 'enemy', {})
    ledge_object = GameSession.create_game_object(session, 'flat_enemy', {})
    husk_object = GameSession.create_game_object(session, 'husk', {position = V(10, 20, 0)})
    world = trw.Application.new_world()
    nav = W.create()
    if W.add_navdata(nav, 'nav/arena') == nil then error('no arena') end
    World.spawn_unit(world, 'units/ground', V(20.48, 10.24, -0.5))
    World.spawn_unit(world, 'units/platform', V(30, 5, 2.5))
    walker = World.spawn_unit(world, 'units/walker', V(5, 5, 0))
    ledge = World.spawn_unit(world, 'units/walker', V(30, 5, 5))
    marker = World.spawn_unit(world, 'units/marker', V(5, 15, 0))
    husk = World.spawn_unit(world, 'units/husk', V(10, 20, 0))
    local still = World.spawn_unit(world, 'units/still', V(12, 20, 0))
    Unit.set_mover(walker, 'walker')
    Unit.set_mover(ledge, 'walker')
    E.init_extensions(World.physics_world(world), nav, session)
    E.init_husk_extensions()

    walker_id = E.ai_locomotion_register_extension(walker, 20, 3, nil)
    E.ai_locomotion_ai_ready(walker_id, walker_object)
    E.ai_locomotion_set_movement_type(walker_id, 2)
    ledge_id = E.ai_locomotion_register_extension(ledge, 20, 3, false) -- sends its yaw only
    E.ai_locomotion_ai_ready(ledge_id, ledge_object)
    E.ai_locomotion_set_movement_type(ledge_id, 2)
    marker_id = E.ai_locomotion_register_extension(marker, 20, 3, nil)
    E.ai_locomotion_set_movement_type(marker_id, 1)
    E.ai_locomotion_set_movement_type(marker_id, 0)
    E.ai_locomotion_teleport_to(marker_id, V(-1.5, 15, 0), nil)
    E.ai_locomotion_set_movement_type(marker_id, 1)
    log('AI: lists %s', table.concat({E.ai_locomotion_get_debug_info()}, ' '))
    log('AI: zero step: %s', failure(E.ai_locomotion_update, 0, 0))

    husk_id = E.ai_husk_locomotion_register_extension(husk, husk_object, 0, nil)
    E.ai_husk_locomotion_set_is_network_driven(husk_id, true)
    husk_entries[husk] = {}
    log('Husk: no machine: %s', failure(E.ai_husk_locomotion_register_extension, walker, husk_object, 0, nil))
    log('Husk: no variable: %s', failure(E.ai_husk_locomotion_register_extension, still, husk_object, 0, nil))
    log('Husk: zero step: %s', failure(E.ai_husk_locomotion_update, 0, session, husk_entries))
    log('Husk: no table: %s', failure(E.ai_husk_locomotion_update, STEP, session, nil))
end

local function steer_walker()
    local p = Unit.local_position(walker, 1)
    local dx, dy = TX - V.x(p), TY - V.y(p)
    local d = math.sqrt(dx * dx + dy * dy)
    if d > 0.05 then
        local speed = math.min(3, d / STEP)
        E.ai_locomotion_set_wanted_velocity_flat(walker_id, V(dx / d * speed, dy / d * speed, 0))
    else
        E.ai_locomotion_set_wanted_velocity_flat(walker_id, V(0, 0, 0))
    end
    if not arrived and d < 0.2 then
        arrived = true
        local facing = Q.forward(Unit.local_rotation(walker, 1))
        local field = GameSession.game_object_field(session, walker_object, 'position')
        log('AI: walker arrived within 0.2 m in %d frames, facing +x %s, replicated %s', frames,
            tostring(V.x(facing) > 0.99), tostring(V.length(field - p) < 0.01))
    end
end

local function steer_ledge()
    local p = Unit.local_position(ledge, 1)
    if V.x(p) < 34 then E.ai_locomotion_set_wanted_velocity_flat(ledge_id, V(2, 0, 0)) end
    local falling = E.ai_locomotion_is_falling(ledge_id)
    if falling and not fell then
        fell = true
        log('AI: ledge walker falling past the edge %s', tostring(V.x(p) > 32))
    elseif fell and not landed and V.z(p) < 0.05 then
        landed = true
        local yaw = GameSession.game_object_field(session, ledge_object, 'yaw_rot')
        log('AI: ledge walker landed at z %.1f, falling %s, yaw_rot %.2f', math.abs(V.z(p)), tostring(falling),
            yaw)
    end
end

local function move_husk_object()
    husk_y = husk_y + 2 * STEP
    if frames == 80 then -- a jump the server calls a teleport
        husk_y = husk_y + 3
        GameSession.set_game_object_field(session, husk_object, 'has_teleported', 1)
    end
    GameSession.set_game_object_field(session, husk_object, 'position', V(10, husk_y, 0))
    GameSession.set_game_object_field(session, husk_object, 'velocity', V(0, 2, 0))
end

local function watch_husk()
    local p = Unit.local_position(husk, 1)
    local x, y, z = V.x(p), V.y(p), V.z(p)
    if husk_last then
        local a, b, c = x - husk_last[1], y - husk_last[2], z - husk_last[3]
        husk_max_step = math.max(husk_max_step, math.sqrt(a * a + b * b + c * c))
    end
    husk_last = {x, y, z}
    if frames == 80 then log('Husk: teleported onto its object %s', tostring(math.abs(y - husk_y) < 1e-4)) end
    if frames == 99 then husk_kept = string.format('%.3f %.3f', x, y) end
    if frames == 104 then
        log('Husk: object gone, pose kept %s', tostring(husk_kept == string.format('%.3f %.3f', x, y)))
    end
    if frames == 110 then
        local speed = Unit.animation_get_variable(husk, Unit.animation_find_variable(husk, 'move_speed'))
        log('Husk: by root motion move_speed %.2f _velocity %.2f, stays %s', speed,
            V.length(husk_entries[husk]._velocity:unbox()), tostring(husk_kept == string.format('%.3f %.3f', x, y)))
    end
    if frames == 113 then log('Husk: destroyed unit: %s', failure(E.ai_husk_locomotion_get_velocity, other_id)) end
    if frames == 60 then
        local speed = Unit.animation_get_variable(husk, Unit.animation_find_variable(husk, 'move_speed'))
        local v = husk_entries[husk]._velocity
        log('Husk: frame 60 move_speed %.2f _velocity %.2f %.2f, steps within its speed %s, behind by %.2f',
            speed, v.x, v.y, tostring(husk_max_step <= 2 * STEP + 0.001), math.abs(husk_y - V.y(p)))
    end
end

function update(dt)
    frames = frames + 1
    steer_walker()
    steer_ledge()
    if frames < 100 then move_husk_object() end
    if frames == 100 then GameSession.destroy_game_object(session, husk_object) end
    if frames == 105 then E.ai_husk_locomotion_set_is_network_driven(husk_id, false) end
    if frames == 112 then
        local other = World.spawn_unit(world, 'units/husk', V(14, 20, 0))
        other_id = E.ai_husk_locomotion_register_extension(other, husk_object, 0, nil)
        World.destroy_unit(world, other)
    end
    local reported = E.ai_locomotion_update(frames * STEP, STEP)
    if reported then log('AI: reported %d units', #reported) end
    E.ai_husk_locomotion_update(STEP, session, husk_entries)
    World.update(world, STEP)
    watch_husk()
    local lists = {E.ai_locomotion_get_debug_info()}
    if not returned and lists[4] == 0 and lists[5] == 1 then
        returned = true
        log('AI: marker back on the mesh, x above 0 %s', tostring(V.x(Unit.local_position(marker, 1)) > 0))
    end
    if frames == 120 then
        log('AI: done: arrived %s, fell %s, landed %s, returned %s', tostring(arrived), tostring(fell),
            tostring(landed), tostring(returned))
        E.ai_husk_locomotion_set_is_network_driven(husk_id, false)
        Unit.set_animation_root_mode(husk, 'delta_position')
        log('Husk: root motion: %s', failure(E.ai_husk_locomotion_update, STEP, session, husk_entries))
        E.ai_husk_locomotion_unregister_extension(husk_id)
        E.destroy_husk_extensions()
        E.destroy_extensions()
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    W.destroy(nav)
    trw.Application.release_world(world)
    Network.shutdown_lan_client(client)
end
