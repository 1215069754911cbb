-- Twenty-five crates in a 5 x 5 grid under layers of 4 x 4 shadow-casting spot lights at four
-- heights, their faces drawn into one atlas by the lights' own generator: the atlas halves some of
-- the faces that share a level. The globals SPOTS (default 32) and OMNIS (default 16) set how many
-- lights of each kind are spawned; the omni lights are destroyed in update 4. Saves lights_8.dds
-- and lights_12.dds.
local Scene = require("scripts/scene")
local World, Vector3, Quaternion = trw.World, trw.Vector3, trw.Quaternion
local scene
local omnis = {}
local frames = 0

local function log(format, ...) print("Many light shadows: " .. string.format(format, ...)) end

local function save(name)
    if scene:save_image(name) then log("saved %s", name) end
end

function init()
    scene = Scene.new()
    for i = 0, 4 do
        for j = 0, 4 do
            World.spawn_unit(scene.world, "units/block", Vector3(20.04 + 1.5 * i, 11 + 1.5 * j, 0.5))
        end
    end
    -- The spots look down (their +y turned to -z), between the crates, 16 to a layer.
    local spots = SPOTS or 32
    for k = 0, spots - 1 do
        local i, j, layer = k % 4, math.floor(k / 4) % 4, math.floor(k / 16)
        local height = 1.6 + 0.9 * ((i * 3 + j) % 4) + layer
        World.spawn_unit(scene.world, "units/spot", Vector3(20.79 + 1.5 * i + 0.3 * layer, 11.75 + 1.5 * j, height),
            Quaternion(Vector3(1, 0, 0), -1.5708))
    end
    for k = 0, (OMNIS or 16) - 1 do
        local i, j = k % 4, math.floor(k / 4) % 4
        omnis[#omnis + 1] = World.spawn_unit(scene.world, "units/omni", Vector3(20.79 + 1.5 * i, 11.75 + 1.5 * j, 2))
    end
    log("%d spot and %d omni lights", spots, #omnis)
end

function update(dt)
    frames = frames + 1
    if frames == 4 then
        for _, unit in ipairs(omnis) do World.destroy_unit(scene.world, unit) end
    end
    if frames == 8 then save("lights_8.dds") end
    if frames == 12 then
        save("lights_12.dds")
        trw.Application.quit()
    end
    scene:update(1 / 30)
end

function render() scene:render() end
function shutdown() scene:destroy() end
