-- Cloud saves over the stand-in (STEAMLO=local): save a table, load it back, forget and delete
-- the file, then find it gone.
local C = trw.Cloud
local steps = {
    {"saved", function() return C.auto_save("table.sav", {name = "harbour", level = 3, alive = true}) end},
    {"loaded", function() return C.auto_load("table.sav") end},
    {"forgotten", function() return C.forget("table.sav") end},
    {"deleted", function() return C.delete("table.sav") end},
    {"missing", function() return C.auto_load("table.sav") end},
}
local step, token = 0, nil
local frames = 0

local function log(format, ...)
    print("Cloud run: " .. string.format(format, ...))
end

local function describe(t)
    local keys = {}
    for k in pairs(t) do keys[#keys + 1] = k end
    table.sort(keys)
    local parts = {}
    for _, k in ipairs(keys) do parts[#parts + 1] = k .. "=" .. tostring(t[k]) end
    return table.concat(parts, ",")
end

local function next_step()
    step = step + 1
    if not steps[step] then
        trw.Application.quit()
        return
    end
    token = steps[step][2]()
end

function init()
    log("enabled %s", tostring(C.enabled()))
    next_step()
end

function update(dt)
    frames = frames + 1
    if frames > 5000 then
        log("no answer")
        trw.Application.quit()
        return
    end
    if not token then return end
    local p = C.progress(token)
    if not p or not p.done then return end
    local data = p.data and (" " .. describe(p.data)) or ""
    log("%s %s%s", steps[step][1], tostring(p.error), data)
    C.close(token)
    next_step()
end

function render()
end

function shutdown()
end
