-- The sample's world with the level "levels/pit" at (20, 10, 0): a crate dropped into the pit
-- fires the trigger volume's enter callback and, teleported out, its exit callback; four decals
-- under a setting of three leave three decal units, expired ones are reused, and a decal placed on
-- a falling crate follows it; smart targeting picks the crate aimed at and scores it on screen.
local Scene = require("scripts/scene")
local World, Unit, Vector3, Application = trw.World, trw.Unit, trw.Vector3, trw.Application
local X, E, M = trw.EngineOptimizedExtensions, trw.EngineOptimized, trw.EngineOptimizedManagers
local STEP = 1 / 30
local scene, world, level, volumes, decals, gui, broadphase
local crate, other, faller
local frames = 0
local faller_start, marked

local function log(format, ...) print("Trigger decals targeting: " .. string.format(format, ...)) end
local function z_of(u) return Vector3.z(Unit.world_position(u, 1)) end
local function decal_units() return #World.units_by_resource(world, "units/decal") end
local function inside() return tostring(X.volume_has_any_units_inside(volumes, "pit")) end

function init()
    scene = Scene.new()
    world = scene.world
    level = World.load_level(world, "levels/pit", Vector3(20, 10, 0))
    volumes = X.volume_init_system(nil, { crates = 8 })
    crate = World.spawn_unit(world, "units/faller", Vector3(20, 10, 5))
    other = World.spawn_unit(world, "units/crate", Vector3(21.5, 13, 0.5))
    for _, u in ipairs({ crate, other }) do X.volume_on_add_extension(volumes, u, "crates") end
    X.volume_register_volume(volumes, level, "pit", "crates", nil, "the pit",
        function(unit, b, a, context)
            log("enter %s %g %g %s", tostring(unit == crate), b, a, context)
        end,
        function(unit, context) log("exit %s %s", tostring(unit == crate), context) end)
    log("inside at start %s", inside())

    decals = M.decal_manager_init(nil, world)
    M.decal_manager_add_setting(decals, "marks", 1, 3, "units/decal")
    for i = 1, 4 do
        M.decal_manager_add_decal(decals, "units/decal", Vector3(14 + i, 4, 0.01), trw.Quaternion.identity(),
            Vector3(0, 0, 1), Vector3(1, 1, 1), nil, nil, i)
    end
    log("decal units after four adds %d", decal_units())
    M.decal_manager_update(decals, 10)
    M.decal_manager_add_decal(decals, "units/decal", Vector3(14, 4, 0.01), trw.Quaternion.identity(),
        Vector3(0, 0, 1), Vector3(1, 1, 1), nil, nil, 10)
    log("decal units after expiry and one add %d", decal_units())

    faller = World.spawn_unit(world, "units/faller", Vector3(30, 14, 6))
    M.decal_manager_add_decal(decals, "units/decal", Vector3(30, 14, 6.5), trw.Quaternion.identity(),
        Vector3(0, 0, 1), Vector3(1, 1, 1), Unit.actor(faller, "box"), faller, 10)
    faller_start = z_of(faller)

    broadphase = trw.Broadphase(1, 16, { "crate" })
    gui = World.create_screen_gui(world, "immediate")
    -- A ground point that the camera shows in the lower left, where the GUI's pixels meet the
    -- saved image's.
    for y = 0, 20 do
        for x = 0, 23 do
            local s = trw.Camera.world_to_screen(scene.camera, Vector3(x, y, 0))
            if not marked and Vector3.x(s) > 120 and Vector3.x(s) < 200 and Vector3.y(s) > 80 and Vector3.y(s) < 160 then
                marked = trw.Vector3Box(Vector3(x, y, 0))
            end
        end
    end
end

local function aim()
    for _, u in ipairs({ crate, other }) do trw.Broadphase.add(broadphase, u, Unit.world_position(u, 1), 0.5, "crate") end
    local units, positions, distances = {}, {}, {}
    local n = E.smart_targeting_query(broadphase, Vector3(20, 0, 1), Vector3(0, 1, 0), 1, 30, 0.1, 1, 1, 2,
        units, positions, distances, "crate")
    log("targets %d first is the aimed crate %s at %.1f", n, tostring(units[1] == crate), distances[1])
end

function update(dt)
    frames = frames + 1
    -- The marker and rectangles are drawn from frame 76 on; the frames before and after are saved.
    if frames >= 76 then
        local p = marked:unbox()
        local score = E.smart_targeting_optimized(scene.camera, p, Vector3(1, 0, 0), 10, 5, 0.5, 40, 10,
            0, 0, 1, 2, 1, 0, 0, Vector3(0, 0, 0), gui)
        if frames == 80 then log("screen score off target %g", score) end
    end
    scene:update(STEP)
    X.volume_update(volumes, 1, 2)
    if frames == 60 then
        log("inside after the drop %s", inside())
        aim()
        local fell = faller_start - z_of(faller)
        local mark = World.units_by_resource(world, "units/decal")
        local followed = false
        for _, u in ipairs(mark) do
            if math.abs(z_of(u) - (z_of(faller) + 0.5)) < 0.05 then followed = true end
        end
        log("faller fell %s, its decal followed %s", tostring(fell > 4), tostring(followed))
        trw.Actor.teleport_position(Unit.actor(crate, "box"), Vector3(5, 30, 0.5))
    end
    if frames == 70 then log("inside after the teleport %s", inside()) end
    if frames == 75 or frames == 82 then
        local name = frames == 75 and "targeting_before.dds" or "targeting_after.dds"
        if scene:save_image(name) then log("saved %s", name) else log("no image") end
    end
    if frames == 82 then
        local s = trw.Camera.world_to_screen(scene.camera, marked:unbox())
        local gw, gh = trw.Gui.resolution()
        log("marker at %.1f %.1f of %d %d", Vector3.x(s), Vector3.y(s), gw, gh)
        Application.quit()
    end
end

function render() scene:render() end

function shutdown()
    World.destroy_gui(world, gui)
    M.decal_manager_destroy(decals)
    X.volume_destroy_system(volumes)
    scene:destroy()
    log("shut down")
end
