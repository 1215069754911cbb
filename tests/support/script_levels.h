#pragma once

// A script world that loads levels written by the level writer: `add_level` files one as a "level"
// resource, drawn with a placeholder material; the levels go with the fixture.

#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "engine/scene/material.h"
#include "game_data/level_writer.h"
#include "support/material_resource.h"
#include "support/script_world.h"

#include <vector>

namespace tarrowen::test {
using namespace game_data;

class ScriptLevelTest : public ScriptWorldTest {
protected:
    ScriptLevelTest() : material(memory_globals::default_allocator(), nullptr), materials(&material) {
        resources.register_type("level");
        // What a level's own units and volumes are drawn with.
        add_resource("material", "core/editor_slave/materials/prototype_set", &materials);
        add_resource("material", "core/editor_slave/materials/volume", &materials);
    }
    ~ScriptLevelTest() override {
        while (!world->levels.empty())
            world->destroy_level(world->levels.back());
        for (void *block : level_blocks)
            level_resource::destroy(nullptr, block, allocator, nullptr);
    }

    void add_level(const char *name, const LevelWriter &w) {
        ArchiveOver in(allocator, w.write());
        const IdString64 id(name);
        level_blocks.push_back(level_resource::load(nullptr, &id, in.archive, allocator, nullptr));
        add_resource("level", name, level_blocks.back());
    }

    Material material;
    SingleMaterialResource materials;
    std::vector<void *> level_blocks;
};

} // namespace tarrowen::test
