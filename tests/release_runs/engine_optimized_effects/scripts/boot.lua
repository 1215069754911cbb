-- Two spined crates on the ground: the camera near the left one fades it to the clear colour
-- (saved as faded.dds between before.dds and after.dds), blood balls fly and go, a UI tree is laid
-- out directly and from a cache, and the higher-priority of two overlapping volumes is chosen.
local Scene = require("scripts/scene")
local World, Unit, Actor = trw.World, trw.Unit, trw.Actor
local Vector3, Quaternion = trw.Vector3, trw.Quaternion
local X, O = trw.EngineOptimizedExtensions, trw.EngineOptimized
local STEP = 1 / 30
local scene, left, right, level, fade, blood, ball, ball_start
local frames = 0

local function log(format, ...) print("Effects: " .. string.format(format, ...)) end
local function save(name)
    if scene:save_image(name) then log("saved %s", name) else log("no image %s", name) end
end

local function layout()
    local function node(t) t.world_position = {} return t end
    local function tree()
        return { node { size = { 300, 200 }, horizontal_alignment = "center", vertical_alignment = "top",
            num_children = 1, children = {
                node { size = { 50, 20 }, horizontal_alignment = "right", offset = { 1, 2, 3 }, num_children = 1,
                    children = { node { vertical_alignment = "center", local_position = { -1, -2 } } } } } } }
    end
    local function dump(c, out)
        for _, n in pairs(c) do
            out[#out + 1] = string.format("%g %g %g", n.world_position[1], n.world_position[2], n.world_position[3])
            if n.children then dump(n.children, out) end
        end
        return table.concat(out, ", ")
    end
    local direct, cached = tree(), tree()
    O.scenegraph_update_children(Vector3(10, 20, 0), direct, 0, 200, 100)
    local cache = O.scenegraph_cached_init(cached)
    O.scenegraph_cached_update_children(cache, Vector3(10, 20, 0), cached, 0, 200, 100)
    O.scenegraph_cached_deinit(cache)
    log("layout direct %s", dump(direct, {}))
    log("layout cached %s", dump(cached, {}))
end

local function environments()
    local list = O.highest_prio_environment_init()
    O.highest_prio_environment_reorder(list, "a", "b")
    local inside = O.highest_prio_environment_at_position(list, level, Vector3(6, 6, 1))
    local only_b = O.highest_prio_environment_at_position(list, level, Vector3(2, 2, 1))
    local outside = O.highest_prio_environment_at_position(list, level, Vector3(20, 20, 1))
    log("environment %s %s %s", tostring(inside), tostring(only_b), tostring(outside))
    O.highest_prio_environment_destroy(list)
end

function init()
    scene = Scene.new()
    left = World.spawn_unit(scene.world, "units/spined", Vector3(22.0, 20.48, 0.5))
    right = World.spawn_unit(scene.world, "units/spined", Vector3(24.1, 20.48, 0.5))
    level = World.load_level(scene.world, "levels/rooms")
    fade = X.fade_init_system()
    X.fade_on_add_extension(fade, left)
    X.fade_on_add_extension(fade, right)
    blood = X.blood_init_system(nil, scene.world, "box", 3)
    layout()
    environments()
end

function update(dt)
    frames = frames + 1
    if frames == 30 then
        save("before.dds")
        -- Level with the left crate's spine, 0.3 m beside it.
        local spine = Unit.world_position(left, Unit.node(left, "j_spine"))
        X.fade_update(fade, Vector3(Vector3.x(spine) + 0.3, Vector3.y(spine), Vector3.z(spine)))
    elseif frames == 40 then
        save("faded.dds")
        X.fade_on_remove_extension(fade, left)
        X.blood_update(blood)
        ball = X.blood_spawn_blood_ball(blood, "units/ball", Vector3(-20, 30, 6), Quaternion.identity(),
            Vector3(1, 0, 0), 4)
        X.blood_spawn_blood_ball(blood, "units/ball", Vector3(-20, 32, 6), Quaternion.identity(), Vector3(0, 0, 0), 1)
        X.blood_spawn_blood_ball(blood, "units/ball", Vector3(-20, 34, 6), Quaternion.identity(), Vector3(0, 1, 0), 1)
        local fourth = X.blood_spawn_blood_ball(blood, "units/ball", Vector3(-20, 36, 6), Quaternion.identity(),
            Vector3(1, 0, 0), 1)
        ball_start = Vector3.x(Unit.world_position(ball, 1))
        log("fourth blood ball %s", tostring(fourth))
    elseif frames == 55 then
        log("blood ball moved %.1f m along x", Vector3.x(Unit.world_position(ball, 1)) - ball_start)
        X.blood_despawn_blood_ball(blood, ball)
        log("blood ball alive %s", tostring(Unit.alive(ball)))
    elseif frames == 60 then
        save("after.dds")
        X.blood_destroy_system(blood)
        X.fade_destroy_system(fade)
        trw.Application.quit()
    end
    scene:update(STEP)
end

function render() scene:render() end

function shutdown()
    if scene then scene:destroy() end
    log("shut down")
end
