-- Units and entities of each actor shape the game source writes dropped from 2 m onto an entity's
-- plane; once they have come to rest, the heights they rest at and whether the turned ones kept
-- their turn.
local World, Unit, Vector3 = trw.World, trw.Unit, trw.Vector3
local world, frames, units, entities = nil, 0, {}, {}

function init()
    world = trw.Application.new_world("shapes")
    trw.EntityManager.spawn(world, "entities/floor", Vector3(0, 0, 0))
    entities.log = trw.EntityManager.spawn(world, "entities/log")
    entities.wedge = trw.EntityManager.spawn(world, "entities/wedge")
    for i, name in ipairs({"ball", "pill", "post", "pyramid"}) do
        units[name] = World.spawn_unit(world, "units/" .. name, Vector3(3 * (i - 1), 0, 2))
    end
end

-- In centimetres' steps, no "-0.00".
local function height(z) return string.format("%.2f", math.floor(z * 100 + 0.5) / 100 + 0) end

function update(dt)
    World.update(world, 1 / 60)
    frames = frames + 1
    if frames == 240 then
        local line = {}
        for _, name in ipairs({"ball", "pill", "post", "pyramid"}) do
            line[#line + 1] = name .. " " .. height(Vector3.z(Unit.world_position(units[name], 1)))
        end
        print("Shapes: units rest at " .. table.concat(line, ", "))
        local transforms = trw.EntityManager.transform_component(world)
        line = {}
        for _, name in ipairs({"log", "wedge"}) do
            line[#line + 1] = name .. " " ..
                height(Vector3.z(trw.TransformComponent.world_position(transforms, entities[name])))
        end
        print("Shapes: entities rest at " .. table.concat(line, ", "))
        trw.Application.quit()
    end
end

-- Nothing is drawn: the heights are the test.
function render() end
function shutdown() trw.Application.release_world(world) end
