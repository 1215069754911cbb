-- The optimised engine with the development navigation plug-in serves a visual-debug viewer: the
-- world's server starts on the port the viewer offers (viewer_port.txt), and the game quits once
-- the viewer has had a bot's configuration and a frame end (it leaves viewer_done.txt).
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3

local STEP = 1 / 30
local BUDGET = 200000 -- frames without the viewer's word

local world, bot
local frames = 0

local function viewer_port()
    local file = io.open("viewer_port.txt", "r")
    if not file then error("no viewer_port.txt: this game needs its viewer") end
    local port = tonumber(file:read("*l"))
    file:close()
    return port
end

function init()
    world = W.create()
    if W.add_navdata(world, "nav/arena") == nil then error("the navigation data nav/arena is missing") end
    bot = B.create(world, 0, 0, 5, V(2.56, 10.24, 0), nil)
    W.init_visual_debug_server(world, viewer_port())
    print("VisualDebug: serving")
end

function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    local done = io.open("viewer_done.txt", "r")
    if done then
        done:close()
        print("VisualDebug: viewer done")
        trw.Application.quit()
    elseif frames == BUDGET then
        print("VisualDebug: no viewer")
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    B.destroy(bot)
    W.destroy(world)
end
