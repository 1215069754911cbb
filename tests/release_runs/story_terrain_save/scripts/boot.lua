-- A level's story, its terrain and a saved game under the optimised engine: the story slides the
-- slider 4 m in 2 s, the script reads the level's terrain and, once the story ended, saves a table
-- and loads it back.
local World, Level, Unit, S, T, Save = trw.World, trw.Level, trw.Unit, trw.Storyteller, trw.Terrain,
    trw.SaveSystem
local world, level, teller, id, slider, token, stage
local frames = 0

local function log(format, ...) print("Story run: " .. string.format(format, ...)) end

function init()
  world = trw.Application.new_world("story")
  level = World.load_level(world, "levels/yard")
  teller = World.storyteller(world)
  id = S.play_level_story(teller, level, "slide")
  slider = Level.unit_by_index(level, 1)
  local hills = Unit.terrain(Level.unit_by_index(level, 2), "hills")
  log("terrain materials %d, found by name %s", T.num_materials(hills),
    tostring(T.material(hills, "hills") == T.material(hills, 1)))
end

function update()
  World.update(world, 1 / 30)
  frames = frames + 1
  if frames == 30 then log("half way x %.3f", trw.Vector3.x(Unit.local_position(slider, 1))) end
  if frames == 60 then
    log("story ended x %.3f", trw.Vector3.x(Unit.local_position(slider, 1)))
    token, stage = Save.auto_save("story_run", { frame = frames, unit = "units/slider" }), "save"
  end
  local p = token and Save.progress(token)
  if p and p.done then
    Save.close(token)
    if stage == "save" then
      log("saved %s", tostring(p.error))
      token, stage = Save.auto_load("story_run"), "load"
    elseif stage == "load" then
      log("loaded %s frame %d unit %s", tostring(p.error), p.data.frame, p.data.unit)
      stage = "done"
    end
  end
  if stage == "done" then trw.Application.quit() end
end

function render() end

function shutdown()
  trw.Application.release_world(world)
  log("shut down")
end
