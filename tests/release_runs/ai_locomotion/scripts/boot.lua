-- An AI unit with a character mover in a hosted session: it starts 0.2 m inside a static block
-- and is moved between the free, navigation-mesh and mover types; the run logs what it sees.
local E, V, W = trw.EngineOptimizedExtensions, trw.Vector3, trw.WendralWorld
local Network, GameSession, World, Unit = trw.Network, trw.GameSession, trw.World, trw.Unit
local client, session, world, nav

local function debug_info(label)
    print('AI: ' .. label .. ' ' .. table.concat({E.ai_locomotion_get_debug_info()}, ' '))
end

local function root(walker)
    local p = Unit.local_position(walker, 1)
    return string.format('(%.2f, %.2f, %.2f)', V.x(p), V.y(p), V.z(p))
end

function init()
    client = Network.init_lan_client('ai')
    session = Network.create_game_session()
    session:make_game_session_host()
    -- Game object id 0 reads as none to the extension, and the session's first object gets it.
    GameSession.create_game_object(session, 'enemy', {})
    local object = GameSession.create_game_object(session, 'enemy', {})
    world = trw.Application.new_world()
    nav = W.create()
    if W.add_navdata(nav, 'nav/arena') == nil then error('no arena') end
    World.spawn_unit(world, 'units/ground', V(20.48, 10.24, -0.5))
    World.spawn_unit(world, 'units/block', V(5, 10.24, 0.5))
    local walker = World.spawn_unit(world, 'units/walker', V(5.7, 10.24, 0))
    Unit.set_mover(walker, 'walker')
    E.init_extensions(World.physics_world(world), nav, session)
    local id = E.ai_locomotion_register_extension(walker, 20, 3, nil)
    debug_info('registered')
    print('AI: before ai_ready ' .. select('#', E.ai_locomotion_set_animation_driven(id, true, true, true)))
    local m = Unit.mover(walker)
    E.ai_locomotion_set_movement_type(id, 2)
    local p = trw.Mover.position(m)
    print(string.format('AI: separated to mover x %.2f, root %s, falling %s', V.x(p), root(walker),
        tostring(E.ai_locomotion_is_falling(id))))
    E.ai_locomotion_set_mover_displacement(id, V(0, 0, 5), 0.5)
    print(string.format('AI: mover lifted to z %.2f', V.z(trw.Mover.position(m))))
    E.ai_locomotion_set_movement_type(id, 0)
    E.ai_locomotion_set_movement_type(id, 2)
    print('AI: lifted falling ' .. tostring(E.ai_locomotion_is_falling(id)))
    E.ai_locomotion_teleport_to(id, V(2.56, 10.24, 0), nil)
    print('AI: teleported, root ' .. root(walker))
    E.ai_locomotion_set_movement_type(id, 1)
    debug_info('on the mesh')
    E.ai_locomotion_set_movement_type(id, 0)
    E.ai_locomotion_teleport_to(id, V(-50, -50, 0), nil)
    E.ai_locomotion_set_movement_type(id, 1)
    debug_info('off the mesh')
    E.ai_locomotion_ai_ready(id, object)
    local code, got = E.ai_locomotion_set_animation_driven(id, false)
    print(string.format('AI: after ai_ready %d %s', code, tostring(got == object)))
    E.ai_locomotion_destroy_extension(id)
    E.destroy_extensions()
    trw.Application.quit()
end

function update(dt)
end

function render()
end

function shutdown()
    W.destroy(nav)
    trw.Application.release_world(world)
    Network.shutdown_lan_client(client)
end
