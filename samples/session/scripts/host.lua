-- The session sample's host: makes a LAN lobby and a game session, takes every lobby member into
-- the session and greets it with a session-bound RPC in the same frame. Once a member has replied
-- it spawns a crate through the session's unit synchronizer, moves it along x for two seconds,
-- tells the member where it stopped and destroys it once the member's mirror stands there too; it
-- quits when the client says its mirror of the crate is gone. A run that gets that far too late ends with a script error after the time-out.
local setup = require("scripts/setup")
local Network, RPC = trw.Network, trw.RPC
local GameSession, UnitSynchronizer, Unit, World = trw.GameSession, trw.UnitSynchronizer, trw.Unit, trw.World
local Vector3 = trw.Vector3

local MOVE_SECONDS, SPEED = 2, 1

local client, lobby, session, pinger
local steam = setup.transport == "steam"
local lobby_ready = not steam
local waited, frames = 0, 0
local in_session = {}
local receiver = {}
local world, synchronizer, crate, guest
local moved, told = 0, false

function receiver:reply(sender, text)
    print(string.format("Session host: reply from %s: %s", sender, text))
    guest = sender
    world = trw.Application.new_world()
    synchronizer = GameSession.unit_synchronizer(session)
    UnitSynchronizer.set_world(synchronizer, world)
    crate = UnitSynchronizer.spawn_unit(synchronizer, "synchronized_unit", "units/crate", Vector3(0, 0, 0))
    print("Session host: spawned the crate")
end

function receiver:game_object_sync_done()
end

function receiver:mirror_gone(sender)
    print(string.format("Session host: %s has no mirror of the crate left", sender))
    print(string.format("Session host: done after %.1f s and %d frames", waited, frames))
    trw.Application.quit()
end

function receiver:mirror_stopped(sender)
    if not crate then return end
    print(string.format("Session host: the crate stopped at %.4f; destroying it", Vector3.x(Unit.world_position(crate, 1))))
    UnitSynchronizer.destroy_unit(synchronizer, crate)
    crate = nil
end

-- Moves the crate at SPEED for MOVE_SECONDS, then tells the client where it stopped.
local function move_crate(dt)
    if moved < MOVE_SECONDS then
        moved = math.min(MOVE_SECONDS, moved + dt)
        Unit.set_local_position(crate, 1, Vector3(moved * SPEED, 0, 0))
        return
    end
    if not told then RPC.crate_stopped(guest, Unit.world_position(crate, 1)) end
    told = true
end

function init()
    if steam then
        client = Network.init_steam_client("session")
        lobby = Network.create_steam_lobby(Network.STEAM_LOBBY_PUBLIC, 4)
        -- Answers the client's pings.
        pinger = trw.SteamPingThread(client)
    else
        client = Network.init_lan_client("session")
        lobby = Network.create_lan_lobby(setup.lobby_port, 4)
        lobby:set_data("game", "session sample")
    end
    session = Network.create_game_session()
    session:make_game_session_host()
    if not steam then
        lobby:set_game_session_host(Network.peer_id())
        print(string.format("Session host: lobby on port %d, state %d", setup.lobby_port, lobby:state()))
    end
end

-- A Steam lobby takes its data once the service has made it.
local function finish_steam_lobby()
    if lobby:state() ~= trw.SteamLobby.JOINED then return end
    lobby:set_data("game", "session sample")
    lobby:set_game_session_host(Network.peer_id())
    print(string.format("Session host: lobby on port %d, state %d (Steam lobby %s)", setup.lobby_port,
        lobby:state(), lobby:id()))
    lobby_ready = true
end

function update(dt)
    waited, frames = waited + dt, frames + 1
    if waited > setup.timeout and frames > setup.timeout_frames then
        error(string.format("Session host: not done after %d s and %d frames", setup.timeout, setup.timeout_frames))
    end
    Network.update(dt, receiver)
    if not lobby_ready then finish_steam_lobby() end
    for _, member in ipairs(lobby:members()) do
        if member ~= Network.peer_id() and not in_session[member] then
            in_session[member] = true
            session:add_peer(member)
            RPC.greeting(member, "hello from the host", 42)
            print("Session host: added " .. member .. " and greeted it")
        end
    end
    if crate then move_crate(dt) end
    if world then World.update(world, dt) end
end

function render()
end

function shutdown()
    if world then trw.Application.release_world(world) end
    if steam then
        pinger:destroy()
        Network.shutdown_steam_client(client)
    else
        Network.shutdown_lan_client(client)
    end
    print("Session host: shut down")
end
