-- A navigation bot that walks from one side of the arena's wall to the other, round its end. It
-- needs the navigation plug-in; without it the bot says why it is not there.
local Vector3 = trw.Vector3
local W, B = trw.WendralWorld, trw.WendralBot

local START = { 17.92, 30.72 }
local GOAL = { 28.16, 30.72 }
local SPEED = 5
local ARRIVED_WITHIN = 0.3 -- metres from the goal

local Bot = {}
Bot.__index = Bot

local function distance_to_goal(x, y)
    return math.sqrt((x - GOAL[1]) ^ 2 + (y - GOAL[2]) ^ 2)
end

function Bot.new()
    local self = setmetatable({ steps = 0 }, Bot)
    if not W then
        self.problem = "the navigation plug-in is not loaded"
        return self
    end
    self.nav_world = W.create()
    if W.add_navdata(self.nav_world, "nav/arena") == nil then
        self.problem = "the navigation data nav/arena is missing"
        return self
    end
    self.bot = B.create(self.nav_world, 0, 0, SPEED, Vector3(START[1], START[2], 0), nil)
    B.compute_new_path(self.bot, Vector3(GOAL[1], GOAL[2], 0))
    -- The path finder works a little at each world update: the walk starts once the path is there.
    for _ = 1, 1000 do
        if not B.is_computing_new_path(self.bot) then break end
        W.update(self.nav_world, 0)
    end
    self.nodes = B.get_path_nodes_count(self.bot)
    self.x, self.y = START[1], START[2]
    return self
end

function Bot:update(dt)
    if not self.bot or self.arrived then return end
    W.update(self.nav_world, dt)
    local p = B.compute_move_on_navmesh(self.bot, dt)
    B.update_position(self.bot, p, dt)
    self.x, self.y = Vector3.x(p), Vector3.y(p)
    self.steps = self.steps + 1
    if distance_to_goal(self.x, self.y) < ARRIVED_WITHIN then self.arrived = self.steps * dt end
end

function Bot:report()
    if self.problem then return "bot did not walk: " .. self.problem end
    if self.arrived then
        return string.format("bot arrived at (%.2f, %.2f) after %.2f s on a path of %d nodes", self.x, self.y,
            self.arrived, self.nodes)
    end
    return string.format("bot did not arrive: at (%.2f, %.2f), %.2f m from the goal", self.x, self.y,
        distance_to_goal(self.x, self.y))
end

function Bot:destroy()
    if self.bot then B.destroy(self.bot) end
    if self.nav_world then W.destroy(self.nav_world) end
end

return Bot
