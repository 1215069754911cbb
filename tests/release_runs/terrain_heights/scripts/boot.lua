-- A terrain of a height map seen from above (saved as terrain.dds), and a crate that falls onto the
-- top of its mound.
local World, Unit, Vector3, Quaternion = trw.World, trw.Unit, trw.Vector3, trw.Quaternion
local world, camera, viewport, environment, hills, crate, frames = nil, nil, nil, nil, nil, nil, 0

function init()
    world = trw.Application.new_world("terrain")
    hills = World.spawn_unit(world, "units/hills", Vector3(0, 0, 0))
    crate = World.spawn_unit(world, "units/crate", Vector3(3, 3, 4))
    local eye = World.spawn_unit(world, "units/camera", Vector3(0, 0, 20), Quaternion(Vector3(1, 0, 0), -math.pi / 2))
    camera = Unit.camera(eye, "camera")
    viewport = trw.Application.create_viewport(world, "default")
    environment = World.create_shading_environment(world, "environments/sun")
end

function update(dt)
    World.update(world, 1 / 60)
    frames = frames + 1
    if frames == 3 then
        trw.Application.save_render_target("output", "terrain.dds")
        print("Terrain: saved terrain.dds")
    end
    if frames == 120 then
        print(string.format("Terrain: the crate rests on the mound at %.2f", Vector3.z(Unit.world_position(crate, 1))))
        -- Down onto the plain, then past the terrain's edge.
        local hit = Unit.query_material(hills, Vector3(-5, -5, 5), Vector3(-5, -5, -5), { "footstep", "grip" })
        local miss = Unit.query_material(hills, Vector3(20, 0, 5), Vector3(20, 0, -5), { "footstep" })
        print(string.format("Terrain: footstep %d, grip %d, off the terrain %d", hit[1], hit[2], miss[1]))
        trw.Application.quit()
    end
end

function render() trw.Application.render_world(world, camera, viewport, environment) end
function shutdown()
    World.destroy_shading_environment(world, environment)
    trw.Application.destroy_viewport(world, viewport)
    trw.Application.release_world(world)
end
