#pragma once

#include "foundation/utility/id_string.h"

// A register bytecode over batches of four-float vectors. Registers 0 to S - 1 are the host's
// streams, S to R - 1 temporaries in the host's scratch block. Each instruction runs over the
// whole batch before the next is decoded.
namespace tarrowen::vector_language {

enum : u32 {
    MAX_REGISTERS = 64,
    MAX_BATCH = 128,
    OPCODE_END = 35,
};

// A constant operand that hosts overwrite by name: byte offset of its four floats from the first
// code word.
struct NamedConstant {
    u32 name; // IdString32
    u32 offset;
};

struct Streams {
    u32 count;
    const u64 *bases;   // address of item 0, 16-byte aligned
    const u32 *strides; // 16
};

struct Scratch {
    u32 size;
    void *base; // 16-byte aligned
};

struct Registers {
    u32 count;
    float **pointers; // first item of each register in the current batch
    u32 *strides;
};

// Runs the program over N items in batches of at most 128. R <= 64, S <= R, and the program must
// have passed `validate` for R and S.
void run(const u32 *program, u32 register_count, u32 item_count, const Streams *streams,
         const Scratch *scratch);

// The language's process-wide random generator, shared by all threads.
float random_float();
void set_random_state(u32 state);

// Checks a program from compiled data before it is ever run: it ends within `word_count` words,
// knows every opcode, names only registers below R (R <= 64, S <= R), and each named constant
// addresses a constant operand of the program.
bool validate(const u32 *program, u32 word_count, u32 register_count, u32 stream_count,
              const NamedConstant *constants, u32 constant_count);

// Writes the value at every constant operand that bears the name.
void set_named_constant(u32 *program, const NamedConstant *constants, u32 constant_count, IdString32 name,
                        const float value[4]);

} // namespace tarrowen::vector_language

namespace vector_language_internal {
// Runs the program over the n items of one batch.
void execute(const tarrowen::u32 *program, tarrowen::u32 n,
             const tarrowen::vector_language::Registers *registers);
} // namespace vector_language_internal
