-- Workshop mods in the optimised engine: the scan reads a bundle-only mod's bundle for its
-- description and packages, skips a damaged one, and the script makes and releases a package.
local Mod = trw.Mod

local function log(format, ...)
    print("Workshop run: " .. string.format(format, ...))
end

local frames = 0

function init()
    -- Logged first: the scan runs on its own thread and may report the damaged bundle at once.
    log("scan started")
    Mod.start_scan(true)
end

function update(dt)
    frames = frames + 1
    if Mod.is_scanning() and frames < 600 then return end
    local ids = {}
    for id in pairs(Mod.mods()) do ids[#ids + 1] = id end
    table.sort(ids)
    log("mods: %s", table.concat(ids, " "))
    for _, id in ipairs(ids) do
        log("mod %s info `%s`", id, Mod.info(Mod.mods()[id] + 1))
    end
    local package = Mod.resource_package(Mod.mods()["600"] + 1, "content/extra")
    log("package made")
    Mod.release_resource_package(package)
    local ok, message = pcall(Mod.resource_package, Mod.mods()["600"] + 1, "content/missing")
    log("no package: %s", message)
    log("done")
    trw.Application.quit()
end

function render()
end

function shutdown()
end
