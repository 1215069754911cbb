-- A flat terrain of two textured layers seen from above, saved as terrain.dds.
local World, Unit, Vector3, Quaternion = trw.World, trw.Unit, trw.Vector3, trw.Quaternion
local world, camera, viewport, environment, frames = nil, nil, nil, nil, 0

function init()
    world = trw.Application.new_world("terrain")
    World.spawn_unit(world, "units/flat", Vector3(0, 0, 0))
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
        trw.Application.quit()
    end
end

function render() trw.Application.render_world(world, camera, viewport, environment) end
function shutdown()
    World.destroy_shading_environment(world, environment)
    trw.Application.destroy_viewport(world, viewport)
    trw.Application.release_world(world)
end
