-- An entity resource's meshes seen from above (saved as entities.dds). Then a crate falls onto the
-- first block's actor, and an entity of a box actor onto the second's.
local World, Unit, Vector3, Quaternion = trw.World, trw.Unit, trw.Vector3, trw.Quaternion
local world, camera, viewport, environment, crate, falling, frames = nil, nil, nil, nil, nil, nil, 0

function init()
    world = trw.Application.new_world("entities")
    trw.EntityManager.spawn(world, "entities/rocks", Vector3(0, 0, 0))
    local eye = World.spawn_unit(world, "units/camera", Vector3(0, 0, 12), Quaternion(Vector3(1, 0, 0), -math.pi / 2))
    camera = Unit.camera(eye, "camera")
    viewport = trw.Application.create_viewport(world, "default")
    environment = World.create_shading_environment(world, "environments/sun")
end

function update(dt)
    World.update(world, 1 / 60)
    frames = frames + 1
    if frames == 3 then
        trw.Application.save_render_target("output", "entities.dds")
        print("Entities: saved entities.dds")
        crate = World.spawn_unit(world, "units/crate", Vector3(0.2, 0.3, 3))
        falling = trw.EntityManager.spawn(world, "entities/falling")
    end
    if frames == 150 then
        local transforms = trw.EntityManager.transform_component(world)
        print(string.format("Entities: the crate rests at %.2f, the falling entity at %.2f",
                            Vector3.z(Unit.world_position(crate, 1)),
                            Vector3.z(trw.TransformComponent.world_position(transforms, falling))))
        trw.Application.quit()
    end
end

function render() trw.Application.render_world(world, camera, viewport, environment) end
function shutdown()
    World.destroy_shading_environment(world, environment)
    trw.Application.destroy_viewport(world, viewport)
    trw.Application.release_world(world)
end
