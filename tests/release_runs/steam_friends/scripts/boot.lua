-- The Steam script modules over the stand-in (STEAMLO=local): identity, language, the invitation
-- the process was started with, rich presence and the overlay events.
local S = trw.Steam
local F = trw.Friends
local P = trw.Presence

local function log(format, ...)
    print("Steam run: " .. string.format(format, ...))
end

function init()
    log("user_id %s", S.user_id())
    log("language %s", S.language())
    log("id_32bit_to_id(1) %s", S.id_32bit_to_id(1))
    local kind, target = F.boot_invite()
    log("boot_invite %d %s", kind, tostring(target))
    log("next_invite %d", F.next_invite())
    P.set_presence("status", "in the menu")
    log("presence %s", tostring(P.presence(S.user_id(), "status")))
    log("unset presence: %d results", select("#", P.presence(S.user_id(), "nothing")))
    S.run_callbacks({on_overlay_activated = function(_, active) log("overlay %s", tostring(active)) end})
    log("done")
end

function update(dt)
    trw.Application.quit()
end

function render()
end

function shutdown()
end
