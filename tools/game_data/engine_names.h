#pragma once

// The data writer writes the engine's records: its code names the engine's types and constants as
// the engine's own code does.
namespace tarrowen {}

namespace game_data {
using namespace tarrowen;
} // namespace game_data
