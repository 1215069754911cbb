-- The session sample's host: makes a LAN lobby and a game session, takes every lobby member into
-- the session, greets it with a session-bound RPC in the same frame, and quits once a member has
-- replied. A run without a reply ends with a script error after the time-out.
local setup = require("scripts/setup")
local Network, RPC = trw.Network, trw.RPC

local client, lobby, session
local waited = 0
local in_session = {}
local receiver = {}

function receiver:reply(sender, text)
    print(string.format("Session host: reply from %s: %s", sender, text))
    trw.Application.quit()
end

function init()
    client = Network.init_lan_client("session")
    lobby = Network.create_lan_lobby(setup.lobby_port, 4)
    lobby:set_data("game", "session sample")
    session = Network.create_game_session()
    session:make_game_session_host()
    lobby:set_game_session_host(Network.peer_id())
    print(string.format("Session host: lobby on port %d, state %d", setup.lobby_port, lobby:state()))
end

function update(dt)
    waited = waited + dt
    if waited > setup.timeout then error("Session host: no reply after " .. setup.timeout .. " s") end
    Network.update(dt, receiver)
    for _, member in ipairs(lobby:members()) do
        if member ~= Network.peer_id() and not in_session[member] then
            in_session[member] = true
            session:add_peer(member)
            RPC.greeting(member, "hello from the host", 42)
            print("Session host: added " .. member .. " and greeted it")
        end
    end
end

function render()
end

function shutdown()
    Network.shutdown_lan_client(client)
    print("Session host: shut down")
end
