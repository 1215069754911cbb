-- The voice chat service in the optimised engine over the stand-in (STEAMLO=local): a room the
-- host joins itself, with a member that never answers, so the host records (from a file it writes
-- first), captures and sends voice every frame; then it deselects, leaves and destroys the room.
local Network, SteamVoip, SteamVoipRoom, SteamVoipClient = trw.Network, trw.SteamVoip, trw.SteamVoipRoom,
    trw.SteamVoipClient
local ABSENT = "110000100000009"

local function log(format, ...)
    print("Voice run: " .. string.format(format, ...))
end

local client, room, joined
local frames = 0

local callbacks = {
    room_member_added = function(room_id, peer)
        log("%s is in the room", peer)
        return 1
    end,
    room_member_removed = function(room_id, peer)
        log("%s left the room", peer)
    end,
}

function init()
    -- Two seconds of a 16-bit ramp at 11025 Hz, read as the microphone while recording.
    local samples = {}
    for i = 0, 22049 do
        local v = i % 65536
        samples[#samples + 1] = string.char(v % 256, math.floor(v / 256))
    end
    local file = io.open("voice_input.pcm", "wb")
    file:write(table.concat(samples))
    file:close()
    client = Network.init_steam_client("voice")
    room = SteamVoip.create_room()
    SteamVoipRoom.add_member(room, Network.peer_id())
    SteamVoipRoom.add_member(room, ABSENT)
    joined = SteamVoip.join_room(Network.peer_id(), room)
end

function update(dt)
    frames = frames + 1
    Network.update(dt, {})
    SteamVoip.update(callbacks)
    if frames < 120 then return end
    log("members %s", table.concat(SteamVoipClient.members(joined), " "))
    SteamVoipClient.select_out(joined, false)
    SteamVoipClient.select_in(joined, false, ABSENT)
    log("broken host %s", tostring(SteamVoipClient.broken_host(joined)))
    SteamVoip.leave_room(joined)
    SteamVoip.destroy_room(room)
    log("done")
    trw.Application.quit()
end

function render()
end

function shutdown()
    Network.shutdown_steam_client(client)
end
