-- The voice chat run's client: finds the host's lobby, joins it and the voice room its data names,
-- and talks (the stand-in's microphone reads STEAMLO_VOICE_INPUT while recording) until the host has
-- listened for a few seconds; then it quits.
local setup = require("scripts/setup")
local Network, SteamVoip = trw.Network, trw.SteamVoip

local TALK_SECONDS = 3

local client, browser, lobby, joined
local waited, frames = 0, 0
local talking_since

local callbacks = {
    room_member_added = function(room_id, peer)
        print(string.format("Voice client: %s is in room %s", peer, room_id))
        return 1
    end,
    room_member_removed = function(room_id, peer)
        print(string.format("Voice client: %s left room %s", peer, room_id))
    end,
}

function init()
    client = Network.init_steam_client("session")
    browser = client:lobby_browser()
    browser:add_filter("game", "voice sample", trw.SteamLobbyBrowser.EQUAL)
    browser:refresh()
end

function update(dt)
    waited, frames = waited + dt, frames + 1
    if waited > setup.timeout and frames > setup.timeout_frames then
        error(string.format("Voice client: not done after %d s and %d frames", setup.timeout, setup.timeout_frames))
    end
    Network.update(dt, {})
    if not lobby then
        if browser:num_lobbies() > 0 then
            lobby = Network.join_steam_lobby(browser:lobby(0).id)
        elseif not browser:is_refreshing() then
            browser:refresh()
        end
    elseif not joined and lobby:state() == trw.SteamLobby.JOINED then
        local room = lobby:data("voice_room")
        if room and room ~= "" then joined = SteamVoip.join_room(lobby:lobby_host(), room) end
    end
    SteamVoip.update(callbacks)
    if joined and not talking_since and lobby:data("listening") == Network.peer_id() then
        print("Voice client: the host listens")
        talking_since = waited
    end
    if talking_since and waited - talking_since > TALK_SECONDS then
        print(string.format("Voice client: done after %.1f s and %d frames", waited, frames))
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    if joined then SteamVoip.leave_room(joined) end
    Network.shutdown_steam_client(client)
    print("Voice client: shut down")
end
