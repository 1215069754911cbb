#pragma once

#include "game_data/level_writer.h"
#include "game_data/source_file.h"

#include <string>
#include <vector>

namespace game_data {

// What a level's Flow asks the level for (add_flow_graph, game_sources.h): the level's units its
// Unit Flow nodes take, by name, and the trigger boxes of its Physics Volume nodes, each handed to
// its node.
struct LevelFlowParts {
    struct UnitFlow {
        std::string unit;
        tarrowen::u32 node;
        const ConfigValue *place;
    };
    std::vector<UnitFlow> unit_flows;
    std::vector<LevelWriter::TriggerActor> volumes;
};

} // namespace game_data
