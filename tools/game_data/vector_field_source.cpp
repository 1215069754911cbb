// A vector field effect from its source: terms that each add a constant to the field's value.
//   terms = [
//       { add = [1, 0, 0, 0] }                          the constant
//       { add = [0, 0, 2, 0] parameter = "strength" }   a constant that scripts set by that name
//       { add = [1, 0, 0, 0] scale = "time" }           times the effect's age, the "time" parameter
//   ]

#include "foundation/utility/id_string.h"
#include "foundation/utility/vector_language.h"
#include "game_data/game_sources.h"
#include "game_data/vector_field_writer.h"

namespace game_data {

using namespace tarrowen;

namespace {

// Instructions: opcode (operation * 4 + operand form), destination, operands; register 1 holds
// the results, 2 a temporary.
enum : u32 { ADD_REGISTERS = 0, ADD_CONSTANT = 1, MULTIPLY_CONSTANTS = 11, RESULTS = 1, TEMPORARY = 2 };

void push_constant(std::vector<u32> &code, const std::array<float, 4> &value) {
    for (float v : value)
        code.push_back(test::float_bits(v));
}

} // namespace

std::string compile_vector_field(const SourceFile &f) {
    f.only(f.root(), "the vector field", {"terms"});
    const ConfigValue &terms = f.list(f.root(), "terms", "the vector field");
    if (terms.size() == 0)
        f.fail(f.root(), "the vector field has no `terms` (expected terms = [{ add = [x, y, z, w] }])");
    std::vector<u32> code;
    std::vector<std::pair<u32, u32>> parameters;
    u32 registers = 2;
    for (u32 i = 0; i < terms.size(); ++i) {
        const ConfigValue &term = terms.element(i);
        const std::string owner = "term " + std::to_string(i + 1);
        f.only(term, owner, {"add", "parameter", "scale"});
        const std::array<float, 4> value = f.numbers<4>(term, "add", owner);
        const std::string parameter = f.text_or(term, "parameter", owner, "");
        const std::string scale = f.text_or(term, "scale", owner, "");
        if (!scale.empty() && scale != "time")
            f.fail(term.get("scale"), owner + ": `scale` is not \"time\" (expected scale = \"time\")");
        if (scale.empty()) {
            code.insert(code.end(), {ADD_CONSTANT, RESULTS, RESULTS});
        } else {
            registers = 3;
            code.insert(code.end(), {MULTIPLY_CONSTANTS, TEMPORARY});
            parameters.push_back({IdString32("time").id(), u32(code.size() * 4)});
            push_constant(code, {0, 0, 0, 0});
        }
        if (!parameter.empty())
            parameters.push_back({IdString32(parameter.c_str()).id(), u32(code.size() * 4)});
        push_constant(code, value);
        if (!scale.empty()) code.insert(code.end(), {ADD_REGISTERS, RESULTS, RESULTS, TEMPORARY});
    }
    code.push_back(vector_language::OPCODE_END);
    const std::vector<u8> block = test::vector_field_block(registers, code, parameters);
    return std::string(block.begin(), block.end());
}

} // namespace game_data
