-- Materials and the shading environment changed from a script: once the crates rest, the loose
-- crate's material turns red through Material.set_color and blue through set_vector4, then the
-- sun turns green through ShadingEnvironment.set_vector3; a frame is saved after each change. Last
-- the generator "probe_clear" runs once and the target it clears is saved.
local Scene = require("scripts/scene")
local Crates = require("scripts/crates")

local Vector3, Color = trw.Vector3, trw.Quaternion.from_elements
local Unit, Mesh, Material = trw.Unit, trw.Mesh, trw.Material
local ShadingEnvironment, Renderer, DisplayAdapter = trw.ShadingEnvironment, trw.Renderer, trw.DisplayAdapter

local SETTLE = 100 -- updates before the first change: the crates are at rest
local STEP = 1 / 30

local scene, crates, material
local frames = 0

local function log(format, ...)
    print("Script materials: " .. string.format(format, ...))
end

local function save(name)
    if scene:save_image(name) then log("saved %s", name) else log("no image %s", name) end
end

local function xyz(v)
    return string.format("%.2f %.2f %.2f", Vector3.x(v), Vector3.y(v), Vector3.z(v))
end

local function list_adapters()
    log("render device %s", Renderer.render_device_string())
    local n = DisplayAdapter.num_adapters()
    log("%d display adapters", n)
    for a = 1, n do
        local outputs = DisplayAdapter.num_outputs(a)
        log("adapter %d: %s with %d outputs", a, DisplayAdapter.name(a), outputs)
        for o = 1, outputs do
            local modes = DisplayAdapter.num_modes(a, o)
            if modes > 0 then
                local w, h = DisplayAdapter.mode(a, o, modes)
                log("adapter %d output %d: %d modes, the last %d x %d", a, o, modes, w, h)
            end
        end
    end
end

function init()
    scene = Scene.new()
    crates = Crates.new(scene.world)
    list_adapters()
end

function update(dt)
    frames = frames + 1
    scene:update(STEP)
    if frames == SETTLE then
        save("before.dds")
        material = Mesh.material(Unit.mesh(crates.units[4], 1), 1)
        log("material id %d", Material.id(material))
        Material.set_color(material, "color", Color(255, 255, 0, 0))
    elseif frames == SETTLE + 2 then
        save("red.dds")
        Material.set_vector4(material, "color", Color(0, 0, 1, 1))
    elseif frames == SETTLE + 4 then
        save("blue.dds")
        local se = scene.environment
        ShadingEnvironment.set_vector3(se, "sun_color", Vector3(0.2, 1, 0.2))
        ShadingEnvironment.apply(se)
        log("sun colour %s", xyz(ShadingEnvironment.vector3(se, "sun_color")))
    elseif frames == SETTLE + 6 then
        save("sun.dds")
        Renderer.run_resource_generator("probe_clear")
    elseif frames == SETTLE + 8 then
        os.remove("probe.dds")
        trw.Application.save_render_target("probe", "probe.dds")
        local file = io.open("probe.dds", "rb")
        if file then file:close() log("saved probe.dds") else log("no image probe.dds") end
        trw.Application.quit()
    end
end

function render()
    scene:render()
end

function shutdown()
    if scene then scene:destroy() end
end
