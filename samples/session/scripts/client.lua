-- The session sample's client: finds the host's lobby (with a lobby browser, or at the address the
-- setup names), joins it and a game session and answers the host's greeting with a session-bound
-- RPC. Its unit synchronizer keeps a mirror of the host's crate in a world of its own; the client
-- logs each new position of the mirror, tells the host once the mirror is gone and quits once the
-- host has acknowledged that (or has gone). A run that gets that far too late ends with a script
-- error after the time-out.
local setup = require("scripts/setup")
local Network, RPC = trw.Network, trw.RPC
local GameSession, UnitSynchronizer, Unit, World = trw.GameSession, trw.UnitSynchronizer, trw.Unit, trw.World
local Vector3 = trw.Vector3

local client, browser, lobby, session
local waited, frames = 0, 0
-- The reliable send buffer's whole size, and the frame the host was told the mirror is gone.
local whole_buffer, told_host_at
local receiver = {}
local host, world, synchronizer, mirror, mirror_id
local last_logged
-- Where the host's crate stopped (once it says so), and whether the host heard the mirror is there.
local stopped_at, said_stopped
local steam = setup.transport == "steam"
-- Over Steam: the ping thread's round trip to the host, logged once it is known.
local pinger, pinged = nil, not steam

function receiver:greeting(sender, text, number)
    print(string.format("Session client: greeting from %s: %s (%d)", sender, text, number))
    host = sender
    if steam then
        pinger = trw.SteamPingThread(client)
        pinger:add_peer(sender)
    end
    -- Nothing reliable has gone to the host yet: all of the buffer is free.
    whole_buffer = Network.reliable_send_buffer_left(sender)
    world = trw.Application.new_world()
    synchronizer = GameSession.unit_synchronizer(session)
    UnitSynchronizer.set_world(synchronizer, world)
    RPC.reply(sender, "hello from the client")
end

-- The synchronizer hears of a game object first: its mirror exists by now.
function receiver:game_object_created(id, owner)
    mirror = UnitSynchronizer.game_object_id_to_unit(synchronizer, id)
    mirror_id = id
    print(string.format("Session client: game object %d of %s has a mirror: %s", id, owner, tostring(mirror ~= nil)))
end

function receiver:game_object_destroyed(id, owner)
    if id ~= mirror_id then return end
    print(string.format("Session client: game object %d destroyed; mirror alive %s, mapped %s", id,
        tostring(Unit.alive(mirror)), tostring(UnitSynchronizer.game_object_id_to_unit(synchronizer, id) ~= nil)))
    mirror = nil
    RPC.mirror_gone(host)
    told_host_at = frames
end

function receiver:crate_stopped(sender, position)
    print("Session client: the host says the crate has stopped")
    stopped_at = Vector3.x(position)
end

function receiver:game_object_sync_done()
end

local function log_mirror()
    local p = Unit.world_position(mirror, 1)
    local text = string.format("%.4f %.4f %.4f", Vector3.x(p), Vector3.y(p), Vector3.z(p))
    if text ~= last_logged then print("Session client: mirror at " .. text) end
    last_logged = text
    -- Both sides quantise the position alike: within a quantum is there.
    if stopped_at and not said_stopped and math.abs(Vector3.x(p) - stopped_at) < 0.001 then
        print("Session client: the mirror stands where the crate stopped")
        RPC.mirror_stopped(host)
        said_stopped = true
    end
end

local function join(address)
    if steam then
        lobby = Network.join_steam_lobby(address)
    else
        lobby = Network.join_lan_lobby(address)
    end
    session = Network.create_game_session()
    print("Session client: joining the lobby at " .. address)
end

function init()
    if steam then
        client = Network.init_steam_client("session")
        browser = client:lobby_browser()
        browser:add_filter("game", "session sample", trw.SteamLobbyBrowser.EQUAL)
        browser:refresh()
        return
    end
    client = Network.init_lan_client("session")
    if setup.join_address then
        join(setup.join_address)
    else
        browser = client:lobby_browser()
        browser:refresh(setup.lobby_port)
    end
end

-- The host has everything once the buffer is all free again. The host quits when it has the last
-- message, so a host that has gone (its connection broken, or silent for a while: its last
-- acknowledgement can be lost too) had it as well.
local function host_has_everything()
    if Network.reliable_send_buffer_left(host) == whole_buffer or Network.is_broken(host) then return true end
    return Network.time_since_receive(host) > 2 and frames > told_host_at + 60
end

function update(dt)
    waited, frames = waited + dt, frames + 1
    if waited > setup.timeout and frames > setup.timeout_frames then
        error(string.format("Session client: not done after %d s and %d frames", setup.timeout, setup.timeout_frames))
    end
    Network.update(dt, receiver)
    if not lobby then
        if steam and browser:num_lobbies() > 0 then
            join(browser:lobby(0).id)
        elseif browser:num_lobbies() > 0 then
            join(browser:lobby(1).address)
        elseif not browser:is_refreshing() then
            browser:refresh(setup.lobby_port)
        end
    end
    if world then World.update(world, dt) end
    if mirror then log_mirror() end
    if pinger and not pinged and pinger:ping(host) > 0 then
        print(string.format("Session client: ping to the host %.4f s", pinger:ping(host)))
        pinged = true
    end
    if told_host_at and pinged and host_has_everything() then
        print(string.format("Session client: done after %.1f s and %d frames", waited, frames))
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    if world then trw.Application.release_world(world) end
    if steam then
        if pinger then pinger:destroy() end
        Network.shutdown_steam_client(client)
    else
        Network.shutdown_lan_client(client)
    end
    print("Session client: shut down")
end
