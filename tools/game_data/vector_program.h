#pragma once

// The text form of the engine's vector programs, one instruction a line:
//   add position, position, velocity        registers: r0 .. r63, or the names of the streams
//   mul r2, velocity, dt                    (the streams are r0, r1, ... in order)
//   move r3, [0, 1, 0, 0]                   a constant: four numbers, or one for all four
//   add position, position, dt              a name that is no register: a constant the engine
//                                           fills by that name (0 until then)
// Binary: add, sub, mul, div, dot, cross, select (the second operand where the first is above 0);
// unary: normalize, move, sin; random (four random numbers); the end instruction is appended.
#include "foundation/types.h"

namespace tarrowen {
struct ConfigValue;
}

#include <string>
#include <vector>

namespace game_data {

struct VectorProgram {
    std::vector<tarrowen::u32> code; // ending with the end instruction
    struct Constant {
        tarrowen::u32 name;   // IdString32
        tarrowen::u32 offset; // bytes from the first code word to its four floats
    };
    std::vector<Constant> constants;
    tarrowen::u32 register_count = 0;
};

// False with `error` ("line N: ...", N from 1) when a line does not assemble.
bool assemble_vector_program(const std::vector<std::string> &lines, const std::vector<std::string> &streams,
                             VectorProgram &out, std::string &error);

class SourceFile;
// The `code` list of a source object (strings, one instruction each) assembled; a bad line fails at
// that line of the source, naming `owner`.
VectorProgram assemble_source_code(const SourceFile &f, const tarrowen::ConfigValue &holder,
                                   const std::vector<std::string> &streams, const std::string &owner);

} // namespace game_data
