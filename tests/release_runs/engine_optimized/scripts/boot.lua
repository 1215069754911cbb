-- Six arms round a camera at the origin that looks along +y: bone levels of detail stop the one
-- behind it while the near ones move on; one arm turns to face its wanted velocity; a main path
-- and three utility considerations answer their queries.
local Application, World, Unit, Vector3, Vector3Box, Quaternion =
    trw.Application, trw.World, trw.Unit, trw.Vector3, trw.Vector3Box, trw.Quaternion
local E = trw.EngineOptimized
local STEP = 1 / 30
local world, eye, camera
local arms = {}
local frames = 0
local tips = {}

local function log(format, ...) print("EngineOptimized: " .. string.format(format, ...)) end

local function tip_x(arm) return Vector3.x(Unit.world_position(arm, Unit.node(arm, "tip"))) end

local function main_path()
    E.register_main_path({Vector3Box(0, 0, 0), Vector3Box(10, 0, 0), Vector3Box(12, 0, 0), Vector3Box(20, 0, 0),
                          Vector3Box(30, 0, 0)}, {0, 10, 12, 20, 30}, {1, 1, 2, 2, 2}, 2)
    local s1, e1 = E.main_path_next_break(0)
    local s2, e2 = E.main_path_next_break(3)
    local p, section = E.point_on_mainpath(15)
    local c, along, fraction, segment, closest_section = E.closest_pos_at_main_path(Vector3(11.5, 1, 0))
    log("main path length %g breaks %d %d %d %d point %g %d closest %g %g %d %d", E.main_path_total_length(), s1,
        e1, s2, e2, Vector3.x(p), section, Vector3.x(c), along, segment, closest_section)
    E.unregister_main_path()
end

local function utility()
    local list = {{spline = {0, 0, 0.5, 1, 1, 1}, max_value = 1}, {spline = {0, 1, 1, 0}, max_value = 10},
                  {is_condition = true}}
    E.register_utility_consideration(nil, list)
    local a, b, c = list[1].engine_spline_index, list[2].engine_spline_index, list[3].engine_spline_index
    log("utility indices %d %d %d spline %g %g %g condition %g %g", a, b, c, E.utility_from_spline(a, 0.5),
        E.utility_from_spline(a, 0.25), E.utility_from_spline(b, 5), E.calculate_utility(c, 0),
        E.calculate_utility(c, -1e11))
end

function init()
    world = Application.new_world("engine_optimized")
    eye = World.spawn_unit(world, "units/camera", Vector3(0, 0, 0))
    camera = Unit.camera(eye, "camera")
    -- Five in front within 7 m (the near band), the sixth 5 m behind.
    for i = 1, 5 do arms[i] = World.spawn_unit(world, "units/arm", Vector3(i - 3, 4, 0)) end
    arms[6] = World.spawn_unit(world, "units/arm", Vector3(0, -5, 0))
    E.bone_lod_init(49, 64, 0)
    for i = 1, 6 do E.bone_lod_register_extension(arms[i]) end
    main_path()
    utility()
end

function update(dt)
    frames = frames + 1
    World.update(world, STEP)
    E.bone_lod_update(world, camera)
    if frames == 20 then
        local turn = {[arms[5]] = {_wanted_velocity = Vector3(-2, 0, 0)}}
        E.all_update_units(STEP, turn)
        log("facing yaw %.1f", math.deg(Quaternion.yaw(Unit.local_rotation(arms[5], 1))))
    end
    if frames == 30 or frames == 60 then tips[frames] = {tip_x(arms[1]), tip_x(arms[6])} end
    if frames == 60 then
        log("near arm moved %s, arm behind moved %s", tostring(tips[60][1] ~= tips[30][1]),
            tostring(tips[60][2] ~= tips[30][2]))
        Application.quit()
    end
end

function render() end

function shutdown()
    E.bone_lod_destroy()
    for i = 1, 6 do World.destroy_unit(world, arms[i]) end
    World.destroy_unit(world, eye)
    Application.release_world(world)
    log("shut down")
end
