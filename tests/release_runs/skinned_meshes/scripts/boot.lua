-- A unit's skinned sheet and, 2 m to its right, an entity's, seen from the front (-y), saved as
-- they start (rest.dds) and a second later (swung.dds), when their state machines have swung the
-- tips they are skinned to half a metre along +x.
local World, Unit, Vector3 = trw.World, trw.Unit, trw.Vector3
local world, camera, viewport, environment, frames = nil, nil, nil, nil, 0

function init()
    world = trw.Application.new_world("skins")
    World.spawn_unit(world, "units/sheet", Vector3(0, 0, 0))
    trw.EntityManager.spawn(world, "entities/sheet", Vector3(2, 0, 0))
    camera = Unit.camera(World.spawn_unit(world, "units/camera", Vector3(1, -6, 1)), "camera")
    viewport = trw.Application.create_viewport(world, "default")
    environment = World.create_shading_environment(world, "environments/sun")
end

function update(dt)
    World.update(world, 1 / 30)
    frames = frames + 1
    for _, at in ipairs({{2, "rest.dds"}, {32, "swung.dds"}}) do
        if frames == at[1] then
            trw.Application.save_render_target("output", at[2])
            print("Skins: saved " .. at[2])
        end
    end
    if frames == 32 then trw.Application.quit() end
end

function render() trw.Application.render_world(world, camera, viewport, environment) end
function shutdown()
    World.destroy_shading_environment(world, environment)
    trw.Application.destroy_viewport(world, viewport)
    trw.Application.release_world(world)
end
