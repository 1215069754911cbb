-- A login with the Steam ticket against the backend the test started: the answer is read back as
-- the login result's JSON, or the error envelope's.
local function log(format, ...)
    print("Backend run: " .. string.format(format, ...))
end

local id

function init()
    id = trw.PlayFab.login_with_steam()
    log("login id %s", tostring(id))
    trw.PlayFab.update()
end

-- The transfer runs on the backend's thread; the frame budget only ends a run that hangs.
local frames = 0
function update(dt)
    frames = frames + 1
    local text = id and trw.PlayFab.get_response_string(id)
    if id and not text and frames < 100000 then return end
    if text then
        local player = text:match('"PlayFabId":%s*"([^"]*)"')
        local name = text:match('"DisplayName":%s*"([^"]*)"')
        local failure = text:match('"error":%s*"([^"]*)"')
        log("PlayFabId %s", tostring(player))
        log("DisplayName %s", tostring(name))
        log("error %s", tostring(failure))
    else
        log("no answer")
    end
    trw.Application.quit()
end

function render()
end

function shutdown()
end
