-- The session sample's client: finds the host's lobby (with a lobby browser, or at the address the
-- setup names), joins it and a game session, answers the host's greeting with a session-bound RPC
-- and quits a moment later. A run without a greeting ends with a script error after the time-out.
local setup = require("scripts/setup")
local Network, RPC = trw.Network, trw.RPC

local client, browser, lobby, session
local waited, replied_at = 0, nil
local receiver = {}

function receiver:greeting(sender, text, number)
    print(string.format("Session client: greeting from %s: %s (%d)", sender, text, number))
    RPC.reply(sender, "hello from the client")
    replied_at = waited
end

local function join(address)
    lobby = Network.join_lan_lobby(address)
    session = Network.create_game_session()
    print("Session client: joining the lobby at " .. address)
end

function init()
    client = Network.init_lan_client("session")
    if setup.join_address then
        join(setup.join_address)
    else
        browser = client:lobby_browser()
        browser:refresh(setup.lobby_port)
    end
end

function update(dt)
    waited = waited + dt
    if waited > setup.timeout then error("Session client: no greeting after " .. setup.timeout .. " s") end
    Network.update(dt, receiver)
    if not lobby then
        if browser:num_lobbies() > 0 then
            join(browser:lobby(1).address)
        elseif not browser:is_refreshing() then
            browser:refresh(setup.lobby_port)
        end
    end
    -- A moment for the reply to leave before the client goes.
    if replied_at and waited > replied_at + 0.5 then trw.Application.quit() end
end

function render()
end

function shutdown()
    Network.shutdown_lan_client(client)
    print("Session client: shut down")
end
