-- The voice chat run's host: a public Steam lobby whose data names a voice room the host keeps;
-- every lobby member goes into the room and the host joins its own room too. It plays what the
-- client says through the sound plug-in (playing id 1), tells the client through the lobby's data
-- once it listens (its own list names the client up to 5 s after the client's list does) and quits
-- once the client has come and gone.
local setup = require("scripts/setup")
local Network, SteamVoip, SteamVoipRoom = trw.Network, trw.SteamVoip, trw.SteamVoipRoom

local client, lobby, room, joined
local in_room = {}
local waited, frames, had_guest = 0, 0, false

local callbacks = {
    room_member_added = function(room_id, peer)
        print(string.format("Voice host: %s is in room %s", peer, room_id))
        lobby:set_data("listening", peer)
        return 1
    end,
    room_member_removed = function(room_id, peer)
        print(string.format("Voice host: %s left room %s", peer, room_id))
    end,
}

function init()
    client = Network.init_steam_client("session")
    lobby = Network.create_steam_lobby(Network.STEAM_LOBBY_PUBLIC, 4)
end

function update(dt)
    waited, frames = waited + dt, frames + 1
    if waited > setup.timeout and frames > setup.timeout_frames then
        error(string.format("Voice host: not done after %d s and %d frames", setup.timeout, setup.timeout_frames))
    end
    Network.update(dt, {})
    if not room and lobby:state() == trw.SteamLobby.JOINED then
        room = SteamVoip.create_room()
        lobby:set_data("voice_room", room)
        lobby:set_data("game", "voice sample")
        joined = SteamVoip.join_room(Network.peer_id(), room)
    end
    if room then
        local count = 0
        for _, member in ipairs(lobby:members()) do
            count = count + 1
            if not in_room[member] then
                in_room[member] = true
                SteamVoipRoom.add_member(room, member)
            end
        end
        if count > 1 then had_guest = true end
        if had_guest and count == 1 then
            print("Voice host: the client has gone")
            trw.Application.quit()
        end
    end
    SteamVoip.update(callbacks)
end

function render()
end

function shutdown()
    if joined then
        SteamVoip.leave_room(joined)
        SteamVoip.destroy_room(room)
    end
    Network.shutdown_steam_client(client)
    print("Voice host: shut down")
end
