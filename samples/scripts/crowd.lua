-- A crowd of bots crossing the level's field from west to east, each to the point opposite its
-- start, with avoidance, on the navigation the sample's build generated from the level's field and
-- wall (nav/yard, tools/sample_data/yard.nav_generation). Part-way through a box obstacle is
-- dropped across their way: once the navigation world has cut it out of the floor, every bot asks
-- for a new path, which goes round it. Each bot is drawn by a unit that follows it, and its path by
-- debug lines. It needs the navigation plug-in and that data.
local Vector3, Color = trw.Vector3, trw.Quaternion.from_elements
local World, Unit, LineObject = trw.World, trw.Unit, trw.LineObject
local W, B, BO = trw.WendralWorld, trw.WendralBot, trw.WendralBoxObstacle

local NAVDATA = "nav/yard"
local ROWS, COLUMNS = 10, 2
local START_X, GOAL_X, FIRST_Y, ROW_GAP, COLUMN_GAP = 5, 34, 3.5, 1.2, 1.5
local SPEED = 6
local ARRIVED_WITHIN = 0.5 -- metres from the goal
-- The obstacle: a bar across the crowd's way, dropped at DROP_FRAME; the bots repath REPATH_AFTER
-- frames later, when the world has integrated it.
local BOX_X, BOX_Y, HALF_X, HALF_Y = 20, 9, 1, 2.5
local DROP_FRAME, REPATH_AFTER = 30, 15

local Crowd = {}
Crowd.__index = Crowd

local function in_box(p, margin)
    return math.abs(Vector3.x(p) - BOX_X) < HALF_X + margin and math.abs(Vector3.y(p) - BOX_Y) < HALF_Y + margin
end

function Crowd.new(world)
    local self = setmetatable({ world = world, bots = {}, frames = 0, arrived = 0, inside = 0 }, Crowd)
    if not W then
        self.problem = "the navigation plug-in is not loaded"
        return self
    end
    self.nav_world = W.create()
    if W.add_navdata(self.nav_world, NAVDATA) == nil then
        self.problem = "the navigation data " .. NAVDATA .. " is missing"
        return self
    end
    -- The path finder and the mesh's rebuild get all the time they need at each update, not a few
    -- milliseconds: what they do by a frame then does not hang on the machine's speed, and every
    -- run walks the same.
    W.set_pathfinder_budget(self.nav_world, 10)
    W.set_dynamicnavmesh_budget(self.nav_world, 10)
    for row = 0, ROWS - 1 do
        for column = 0, COLUMNS - 1 do
            local y = FIRST_Y + row * ROW_GAP
            local x = START_X - column * COLUMN_GAP
            local gx = GOAL_X + column * COLUMN_GAP
            local bot = B.create(self.nav_world, 0, 0, SPEED, Vector3(x, y, 0), nil)
            B.set_use_avoidance(bot, true)
            B.compute_new_path(bot, Vector3(gx, y, 0))
            local unit = World.spawn_unit(world, "units/bot", Vector3(x, y, 0))
            self.bots[#self.bots + 1] = { bot = bot, unit = unit, gx = gx, gy = y }
        end
    end
    self.lines = World.create_line_object(world)
    return self
end

function Crowd:count() return #self.bots end

function Crowd:update(dt)
    if self.problem then return end
    self.frames = self.frames + 1
    if self.frames == DROP_FRAME then
        self.box = BO.create_exclusive(self.nav_world, Vector3(BOX_X, BOX_Y, 0), Vector3(0, 0, 1),
            Vector3(HALF_X, HALF_Y, 1))
        BO.set_does_trigger_tagvolume(self.box, true)
        BO.add_to_world(self.box)
        self.obstacle = World.spawn_unit(self.world, "units/obstacle", Vector3(BOX_X, BOX_Y, 0))
    elseif self.frames == DROP_FRAME + REPATH_AFTER then
        for _, b in ipairs(self.bots) do
            if not b.arrived then B.compute_new_path(b.bot, Vector3(b.gx, b.gy, 0)) end
        end
        self.repathed = true
    end
    W.update(self.nav_world, dt)
    for _, b in ipairs(self.bots) do
        local p = B.compute_move_on_navmesh(b.bot, dt)
        B.update_position(b.bot, p, dt)
        Unit.set_local_position(b.unit, 1, p)
        b.x, b.y = Vector3.x(p), Vector3.y(p)
        if self.repathed and in_box(p, 0) then self.inside = self.inside + 1 end
        if not b.arrived then
            local dx, dy = Vector3.x(p) - b.gx, Vector3.y(p) - b.gy
            if dx * dx + dy * dy < ARRIVED_WITHIN * ARRIVED_WITHIN then
                b.arrived = self.frames
                self.arrived = self.arrived + 1
            end
        end
    end
    -- Each bot's path through its nodes, a little above the floor (kept once it arrived).
    LineObject.reset(self.lines)
    local pale = Color(255, 255, 255, 128) -- alpha, red, green, blue; a frame's temporary
    for _, b in ipairs(self.bots) do
        do
            local from
            for i = 0, B.get_path_nodes_count(b.bot) - 1 do
                local node = B.get_path_node_pos(b.bot, i)
                local to = Vector3(Vector3.x(node), Vector3.y(node), 0.05)
                if from then LineObject.add_line(self.lines, pale, from, to) end
                from = to
            end
        end
    end
    LineObject.dispatch(self.world, self.lines)
end

-- The obstacle's line: how many of the new paths go through the box (none should).
function Crowd:obstacle_report()
    if self.problem then return "no obstacle: " .. self.problem end
    if not self.repathed then return "no obstacle dropped yet" end
    local crossing = 0
    for _, b in ipairs(self.bots) do
        for i = 0, B.get_path_nodes_count(b.bot) - 1 do
            if in_box(B.get_path_node_pos(b.bot, i), -0.01) then crossing = crossing + 1 end
        end
    end
    return string.format("obstacle dropped at frame %d cut the floor: %d path nodes and %d bot steps inside it",
        DROP_FRAME, crossing, self.inside)
end

function Crowd:report()
    if self.problem then return "no crowd: " .. self.problem end
    local slowest = 0
    for _, b in ipairs(self.bots) do
        if b.arrived and b.arrived > slowest then slowest = b.arrived end
    end
    local text = string.format("%d of %d bots arrived, the slowest after %.2f s", self.arrived, #self.bots, slowest / 30)
    for i, b in ipairs(self.bots) do
        if not b.arrived then text = text .. string.format("; bot %d is at (%.2f, %.2f)", i, b.x, b.y) end
    end
    return text
end

function Crowd:destroy()
    if self.lines then World.destroy_line_object(self.world, self.lines) end
    if self.box then BO.destroy(self.box) end
    for _, b in ipairs(self.bots) do B.destroy(b.bot) end
    if self.nav_world then W.destroy(self.nav_world) end
end

return Crowd
