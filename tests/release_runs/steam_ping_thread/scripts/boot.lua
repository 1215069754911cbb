-- Steam network objects over the stand-in (STEAMLO=local) in the optimised engine: a network client,
-- reservations with a password (its digest made on the main thread), ping threads destroyed by the
-- script, collected, and one left running for the Steam layer to stop at exit.
local Network = trw.Network

local function log(format, ...)
    print("Ping run: " .. string.format(format, ...))
end

local client, kept, reservation
local frames = 0

function init()
    client = Network.init_steam_client("ping")
    reservation = Network.reserve_steam_server(true, {"110000100000009"}, "10.0.0.9:27016", "secret")
    log("reservation host %s", reservation:game_session_host())
    local ok, message = pcall(Network.reserve_steam_server, true, {}, "10.0.0.9:27016")
    log("empty peers: %s", message)
    local destroyed = trw.SteamPingThread(client)
    destroyed:add_peer("110000100000009")
    destroyed:destroy()
    log("destroyed: %s", select(2, pcall(destroyed.ping, destroyed, "1")))
    trw.SteamPingThread(client):add_peer("110000100000009") -- collected below
    kept = trw.SteamPingThread(client)
    kept:add_peer("110000100000009")
end

function update(dt)
    frames = frames + 1
    Network.update(dt, {})
    if frames == 30 then collectgarbage() end
    if frames < 60 then return end
    log("silent peer ping %s", tostring(kept:ping("110000100000009")))
    Network.leave_steam_server(reservation)
    log("left: %s", select(2, pcall(reservation.state, reservation)))
    log("done")
    trw.Application.quit()
end

function render()
end

function shutdown()
    -- `kept` still runs: the Steam layer stops it before its core goes.
    Network.shutdown_steam_client(client)
    log("shut down")
end
