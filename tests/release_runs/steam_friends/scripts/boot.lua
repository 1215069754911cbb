-- The Steam script modules over the stand-in (STEAMLO=local): identity, language, the invitation
-- the process was started with, rich presence, the overlay events and the workshop's mods.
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
    trw.Mod.start_scan(true)
    log("scan started")
end

-- The workshop scan runs on its own thread; a few hundred frames are plenty.
local frames = 0
function update(dt)
    frames = frames + 1
    if trw.Mod.is_scanning() and frames < 600 then return end
    local ids = {}
    -- `mods` maps ids to positions from 0; `info` takes them from 1.
    for id in pairs(trw.Mod.mods()) do ids[#ids + 1] = id end
    table.sort(ids)
    log("mods: %s", table.concat(ids, " "))
    for _, id in ipairs(ids) do
        log("mod %s info `%s`", id, trw.Mod.info(trw.Mod.mods()[id] + 1))
    end
    log("done")
    trw.Application.quit()
end

function render()
end

function shutdown()
end
