-- Four pyramids seen from above (saved as meshes.dds): flat, smooth, lit by their file's normals and
-- smooth written y-up; below them a tile of coloured vertices drawn with and without its colours.
-- Out of view a crate falls onto a plate whose actor is its triangle mesh.
local World, Unit, Vector3, Quaternion = trw.World, trw.Unit, trw.Vector3, trw.Quaternion
local world, camera, viewport, environment, crate, frames = nil, nil, nil, nil, nil, 0

function init()
    world = trw.Application.new_world("meshes")
    World.spawn_unit(world, "units/pyramids", Vector3(0, 0, 0))
    World.spawn_unit(world, "units/plate", Vector3(0, 30, 0))
    crate = World.spawn_unit(world, "units/crate", Vector3(0.5, 30.5, 2))
    local eye = World.spawn_unit(world, "units/camera", Vector3(0, 0, 8), Quaternion(Vector3(1, 0, 0), -math.pi / 2))
    camera = Unit.camera(eye, "camera")
    viewport = trw.Application.create_viewport(world, "default")
    environment = World.create_shading_environment(world, "environments/sun")
end

function update(dt)
    World.update(world, 1 / 60)
    frames = frames + 1
    if frames == 3 then
        trw.Application.save_render_target("output", "meshes.dds")
        print("Meshes: saved meshes.dds")
    end
    if frames == 120 then
        print(string.format("Meshes: the crate rests on the plate at %.2f", Vector3.z(Unit.world_position(crate, 1))))
        trw.Application.quit()
    end
end

function render() trw.Application.render_world(world, camera, viewport, environment) end
function shutdown()
    World.destroy_shading_environment(world, environment)
    trw.Application.destroy_viewport(world, viewport)
    trw.Application.release_world(world)
end
