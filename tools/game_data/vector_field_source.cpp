// A vector field effect from its source: a vector program (game_data/vector_program.h) over the
// streams "position" (the point evaluated) and "result" (the field's value, 0 at the start):
//   code = [
//       "add result, result, [1, 0, 0, 0]"     a constant
//       "add result, result, strength"         a constant that scripts set by that name
//       "mul r2, time, [0, 0, 30, 0]"          the effect's age, the "time" parameter, times a constant
//       "add result, result, r2"
//   ]
// or terms that each add a constant to the field's value:
//   terms = [
//       { add = [1, 0, 0, 0] }                          the constant
//       { add = [0, 0, 2, 0] parameter = "strength" }   a constant that scripts set by that name
//       { add = [1, 0, 0, 0] scale = "time" }           times the effect's age, the "time" parameter
//   ]

#include "foundation/utility/id_string.h"
#include "foundation/utility/vector_language.h"
#include "game_data/game_sources.h"
#include "game_data/vector_field_writer.h"
#include "game_data/vector_program.h"

namespace game_data {

using namespace tarrowen;

namespace {

// Instructions: opcode (operation * 4 + operand form), destination, operands; register 1 holds
// the results, 2 a temporary.
enum : u32 { ADD_REGISTERS = 0, ADD_CONSTANT = 1, MULTIPLY_CONSTANTS = 11, RESULTS = 1, TEMPORARY = 2 };

void push_constant(std::vector<u32> &code, const std::array<float, 4> &value) {
    for (float v : value)
        code.push_back(float_bits(v));
}

std::string assembled_field(const SourceFile &f) {
    if (f.list(f.root(), "code", "the vector field", false).size() == 0)
        f.fail(SourceFile::place(f.root(), "code"), "the vector field's `code` is empty");
    const VectorProgram p = assemble_source_code(f, f.root(), {"position", "result"}, "the vector field");
    std::vector<std::pair<u32, u32>> parameters;
    for (const VectorProgram::Constant &c : p.constants)
        parameters.push_back({c.name, c.offset});
    const std::vector<u8> block = vector_field_block(p.register_count, p.code, parameters);
    return std::string(block.begin(), block.end());
}

} // namespace

std::string compile_vector_field(const SourceFile &f) {
    f.only(f.root(), "the vector field", {"terms", "code"});
    if (!f.root().get("code").is_nil()) {
        if (!f.root().get("terms").is_nil()) f.fail(f.root(), "the vector field has both `code` and `terms`");
        return assembled_field(f);
    }
    const ConfigValue &terms = f.list(f.root(), "terms", "the vector field");
    if (terms.size() == 0)
        f.fail(f.root(), "the vector field has no `terms` (expected terms = [{ add = [x, y, z, w] }] or code "
                         "= [\"<instruction>\", ...])");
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
    const std::vector<u8> block = vector_field_block(registers, code, parameters);
    return std::string(block.begin(), block.end());
}

} // namespace game_data
