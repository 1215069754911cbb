-- The application's facts, settings and utilities: the build, the command line, the settings'
-- script data, a hash and a GUID, a render setting changed and read back, the crates' meshes
-- exported once they rest, and the exit code 3. Started with "--facts" it also saves a user
-- setting and reads it back and opens a web page (the tests give it a private home and opener).
local Scene = require("scripts/scene")
local Crates = require("scripts/crates")
local A = trw.Application
local STEP = 1 / 30
local scene, crates
local frames = 0

local function log(format, ...) print("Facts: " .. string.format(format, ...)) end

local function has_argument(name)
    for _, argument in ipairs({ A.argv() }) do
        if argument == name then return true end
    end
    return false
end

function init()
    log("%s %s %s %s", A.platform(), A.build(), A.build_identifier(), tostring(A.is_dedicated_server()))
    local arguments = { A.argv() }
    log("argv %d: %s", #arguments, table.concat(arguments, " ", 2))
    local settings = A.settings()
    log("settings %s %d", settings.difficulty, settings.lives)
    log("hash %s", A.make_hash("xyz"))
    log("guid length %d", #A.guid())
    A.set_render_setting("lod_scale", "2.5")
    log("lod_scale %.2f", A.render_config("settings", "lod_scale"))
    if has_argument("--facts") then
        A.set_user_setting("audio", "volume", 0.25)
        log("save %s", tostring((A.save_user_settings())))
        log("volume %.2f", A.user_setting("audio", "volume"))
        A.open_url_in_browser("https://example.org/facts?a=1&b=2")
    end
    scene = Scene.new()
    crates = Crates.new(scene.world)
end

function update(dt)
    frames = frames + 1
    scene:update(STEP)
    if frames == 90 then
        A.export_mesh_geometry("crates.obj", crates.units)
        A.export_mesh_geometry("crates.FBX", crates.units)
        for i, height in ipairs(crates:heights()) do log("crate %d at %.2f", i, height) end
        log("exported")
        A.set_exit_code(3)
        A.quit()
    end
end

function render() scene:render() end

function shutdown()
    if scene then scene:destroy() end
    log("shut down")
end
