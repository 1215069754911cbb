/*
 * Interprets small programs of 32-bit words that compute on four-float registers, one vector per
 * item. run maps the streams and the scratch memory to registers and cuts the items into batches;
 * execute then carries out each instruction for a whole batch before it goes to the next. validate
 * walks the same encoding beforehand, because execute does not check register indices.
 * set_named_constant patches constants inside the program words between runs.
 */
#include "foundation/utility/vector_language.h"

#include "foundation/utility/assert.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace tarrowen::vector_language {

namespace {

// Shared by the programs of all threads, and separate from the state behind global_random although
// it steps the same way.
std::atomic<u32> random_state{0};

// Words an instruction takes, opcode included; 0 for an unknown opcode.
u32 instruction_words(u32 opcode) {
    // Below 28 the upper bits choose the operation and the low two bits mark constant operands:
    // bit 1 the first, bit 0 the second. A register operand takes one word and a constant four, so
    // each constant adds 3. Opcode 5 is a subtraction with a constant second operand and takes 4 +
    // 3 = 7 words.
    if (opcode < 28) return 4 + 3 * ((opcode & 1) + ((opcode >> 1) & 1));
    switch (opcode) {
    case 28:
    case 30:
    case 32:
        return 3;
    case 29:
    case 31:
    case 33:
        return 6;
    case 34:
        return 2;
    case 35:
        return 1;
    }
    return 0;
}

// Calls visit(word index) for each register operand and constant(word index) for each constant
// operand of the instruction at `at`.
template <typename R, typename C> void operands(const u32 *code, u32 at, R visit_register, C visit_constant) {
    u32 op = code[at];
    if (op == OPCODE_END) return;
    // The destination is visited as well, so validate also checks the register that is written.
    visit_register(at + 1);
    if (op < 28) {
        u32 a = at + 2;
        if (op & 2) {
            visit_constant(a);
            a += 4;
        } else {
            visit_register(a++);
        }
        if (op & 1)
            visit_constant(a);
        else
            visit_register(a);
    } else if (op == 29 || op == 31 || op == 33) {
        visit_constant(at + 2);
    } else if (op != 34) {
        visit_register(at + 2);
    }
}

} // namespace

// The result lies in [0, 1] and can be exactly 1, because the largest states round up to 2^32 when
// converted to float. From state 0 the first value is about 0.236.
float random_float() {
    u32 s = random_state.load(std::memory_order_relaxed);
    u32 next;
    do {
        next = s * 1664525u + 1013904223u;
    } while (!random_state.compare_exchange_weak(s, next, std::memory_order_relaxed));
    return float(next) * 0x1p-32f;
}

void set_random_state(u32 state) {
    random_state.store(state, std::memory_order_relaxed);
}

void run(const u32 *program, u32 register_count, u32 item_count, const Streams *streams,
         const Scratch *scratch) {
    u32 S = streams->count;
    TW_ASSERT(register_count <= MAX_REGISTERS && S <= register_count, "Bad register count %u for %u streams",
              register_count, S);
    u32 batch = item_count < MAX_BATCH ? item_count : MAX_BATCH;
    // Registers 0 to S - 1 are the streams and the temporaries follow. The assertion above keeps
    // this subtraction from wrapping.
    u32 temporaries = register_count - S;
    // A temporary needs 16 bytes per item: 4 temporaries in 4096 bytes of scratch allow at most 64
    // items per batch. Without temporaries the product is 0 and the division is not reached.
    if (16 * temporaries * batch > scratch->size) batch = scratch->size / (16 * temporaries);

    float *pointers[MAX_REGISTERS];
    u32 strides[MAX_REGISTERS];
    for (u32 i = 0; i < S; ++i)
        strides[i] = streams->strides[i];
    for (u32 j = 0; j < temporaries; ++j) {
        pointers[S + j] = reinterpret_cast<float *>(static_cast<u8 *>(scratch->base) + j * batch * 16);
        strides[S + j] = 16;
    }
    Registers registers = {register_count, pointers, strides};
    // Must come before the next assertion, since no items also means a batch of 0.
    if (item_count == 0) return;
    TW_ASSERT(batch > 0, "Scratch of %u bytes holds no item of %u temporaries", scratch->size, temporaries);

    // Stream pointers advance with each batch while the temporaries reuse the same scratch, so a
    // program cannot carry a temporary's value from one batch to the next.
    for (u32 first = 0; first < item_count; first += batch) {
        for (u32 i = 0; i < S; ++i)
            pointers[i] = reinterpret_cast<float *>(streams->bases[i] + u32(streams->strides[i] * first));
        u32 n = item_count - first < batch ? item_count - first : batch;
        vector_language_internal::execute(program, n, &registers);
    }
}

bool validate(const u32 *program, u32 word_count, u32 register_count, u32 stream_count,
              const NamedConstant *constants, u32 constant_count) {
    if (register_count > MAX_REGISTERS || stream_count > register_count) return false;
    u32 end = 0; // words up to and including the end instruction
    for (u32 at = 0;;) {
        if (at >= word_count) return false;
        u32 words = instruction_words(program[at]);
        // Comparing with the words left avoids an overflow in at + words, and it guarantees that
        // the operand words exist before they are read below.
        if (words == 0 || words > word_count - at) return false;
        bool registers_ok = true;
        operands(
            program, at, [&](u32 w) { registers_ok &= program[w] < register_count; }, [](u32) {});
        if (!registers_ok) return false;
        at += words;
        if (program[at - words] == OPCODE_END) {
            end = at;
            break;
        }
    }
    // A named constant written anywhere but over a constant operand could rewrite an opcode or a
    // register index after this check.
    for (u32 c = 0; c < constant_count; ++c) {
        // Constant offsets count bytes, while operands reports word indices. In an opcode 1
        // instruction at word 0 the constant starts at word 3, so its offset must be 12.
        bool found = false;
        for (u32 at = 0; at < end && !found; at += instruction_words(program[at]))
            operands(
                program, at, [](u32) {}, [&](u32 w) { found |= constants[c].offset == 4 * w; });
        if (!found) return false;
    }
    return true;
}

void set_named_constant(u32 *program, const NamedConstant *constants, u32 constant_count, IdString32 name,
                        const float value[4]) {
    // Writes every entry with this name, as one constant may occur in several instructions; an
    // unknown name changes nothing. The program is modified in place, so it must not be running
    // meanwhile, and the offsets must be ones that validate has accepted.
    for (u32 c = 0; c < constant_count; ++c)
        if (constants[c].name == name.id())
            memcpy(reinterpret_cast<u8 *>(program) + constants[c].offset, value, 16);
}

} // namespace tarrowen::vector_language

namespace vector_language_internal {

using namespace tarrowen;

namespace {

__m128 dot(__m128 a, __m128 b) {
    // (x + y) + (z + w) in every lane; addition commutes exactly, so all lanes agree.
    __m128 m = _mm_mul_ps(a, b);
    // For products (1, 2, 3, 4) the pairs are (3, 3, 7, 7), and adding the swapped halves gives 10
    // in every lane.
    __m128 pairs = _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 0, 3, 2)));
}

// Each operation is a type with a static f, so the loop templates below are instantiated per
// operation and need no call through a pointer for each item.
struct Add {
    static __m128 f(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
};
struct Subtract {
    static __m128 f(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
};
struct Multiply {
    static __m128 f(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
};
struct Divide {
    static __m128 f(__m128 a, __m128 b) { return _mm_div_ps(a, b); }
};
struct Dot {
    static __m128 f(__m128 a, __m128 b) { return dot(a, b); }
};
// The w lane subtracts a product from itself, which gives 0 for finite products.
struct Cross {
    static __m128 f(__m128 a, __m128 b) {
        __m128 a_yzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
        __m128 b_zxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
        __m128 a_zxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
        __m128 b_yzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
        return _mm_sub_ps(_mm_mul_ps(a_yzx, b_zxy), _mm_mul_ps(a_zxy, b_yzx));
    }
};
// Chooses per lane: b where a is above 0, otherwise 0. With a = (1, 0, -1, 2) and b all 5 the
// result is (5, 0, 0, 5); a NaN in a also gives 0.
struct SelectPositive {
    static __m128 f(__m128 a, __m128 b) { return _mm_and_ps(_mm_cmpgt_ps(a, _mm_setzero_ps()), b); }
};

// The length includes w, so (3, 0, 4, 0) becomes (0.6, 0, 0.8, 0). A zero vector divides 0 by 0
// and gives NaN.
__m128 normalize(__m128 a) {
    return _mm_div_ps(a, _mm_sqrt_ps(dot(a, a)));
}

__m128 sine(__m128 a) {
    // The aligned store and load below require 16-byte alignment.
    alignas(16) float v[4];
    _mm_store_ps(v, a);
    for (float &x : v)
        x = sinf(x);
    return _mm_load_ps(v);
}

// Each item's operands are loaded before its result is stored, so a destination may also be an
// operand.
template <typename Op> void binary_rr(__m128 *d, const __m128 *a, const __m128 *b, u32 n) {
#pragma GCC unroll 8
    for (u32 k = 0; k < n; ++k)
        d[k] = Op::f(a[k], b[k]);
}
template <typename Op> void binary_rc(__m128 *d, const __m128 *a, __m128 b, u32 n) {
#pragma GCC unroll 8
    for (u32 k = 0; k < n; ++k)
        d[k] = Op::f(a[k], b);
}
template <typename Op> void binary_cr(__m128 *d, __m128 a, const __m128 *b, u32 n) {
#pragma GCC unroll 8
    for (u32 k = 0; k < n; ++k)
        d[k] = Op::f(a, b[k]);
}
void fill(__m128 *d, __m128 v, u32 n) {
#pragma GCC unroll 8
    for (u32 k = 0; k < n; ++k)
        d[k] = v;
}

// `operands` starts behind the destination word. A register index takes one word and a constant
// four, which puts the second operand at word 1 or word 4. This layout must stay in step with
// instruction_words and operands. Constants use unaligned loads because program words are only
// 4-byte aligned.
template <typename Op> void binary(u32 variant, const u32 *operands, __m128 *d, __m128 *const *reg, u32 n) {
    switch (variant) {
    case 0:
        binary_rr<Op>(d, reg[operands[0]], reg[operands[1]], n);
        break;
    case 1:
        binary_rc<Op>(d, reg[operands[0]], _mm_loadu_ps(reinterpret_cast<const float *>(operands + 1)), n);
        break;
    case 2:
        binary_cr<Op>(d, _mm_loadu_ps(reinterpret_cast<const float *>(operands)), reg[operands[4]], n);
        break;
    case 3:
        // Two constants give the same result for each item, so it is computed once.
        fill(d,
             Op::f(_mm_loadu_ps(reinterpret_cast<const float *>(operands)),
                   _mm_loadu_ps(reinterpret_cast<const float *>(operands + 4))),
             n);
        break;
    }
}

} // namespace

void execute(const u32 *program, u32 n, const vector_language::Registers *registers) {
    // Registers are read as arrays of __m128, so their memory must be 16-byte aligned, with
    // consecutive items 16 bytes apart.
    __m128 *const *reg = reinterpret_cast<__m128 *const *>(registers->pointers);
    const u32 *pc = program;
    for (;;) {
        u32 op = pc[0];
        TW_ASSERT(op <= vector_language::OPCODE_END, "Unknown opcode.");
        // Tested before pc[1] is read, since the end instruction has no destination word.
        if (op == vector_language::OPCODE_END) return;
        __m128 *d = reg[pc[1]];
        const u32 *o = pc + 2;
        u32 variant = op & 3;
        switch (op >> 2) {
        case 0:
            binary<Add>(variant, o, d, reg, n);
            break;
        case 1:
            binary<Subtract>(variant, o, d, reg, n);
            break;
        case 2:
            binary<Multiply>(variant, o, d, reg, n);
            break;
        case 3:
            binary<Divide>(variant, o, d, reg, n);
            break;
        case 4:
            binary<Dot>(variant, o, d, reg, n);
            break;
        case 5:
            binary<Cross>(variant, o, d, reg, n);
            break;
        case 6:
            binary<SelectPositive>(variant, o, d, reg, n);
            break;
        // Opcodes from 28 on do not follow the pattern of four variants, so they are told apart by
        // their full value.
        default:
            switch (op) {
            case 28: {
                const __m128 *a = reg[o[0]];
                for (u32 k = 0; k < n; ++k)
                    d[k] = normalize(a[k]);
                break;
            }
            case 29:
                fill(d, normalize(_mm_loadu_ps(reinterpret_cast<const float *>(o))), n);
                break;
            case 30: {
                const __m128 *a = reg[o[0]];
                for (u32 k = 0; k < n; ++k)
                    d[k] = a[k];
                break;
            }
            case 31:
                fill(d, _mm_loadu_ps(reinterpret_cast<const float *>(o)), n);
                break;
            case 32: {
                const __m128 *a = reg[o[0]];
                for (u32 k = 0; k < n; ++k)
                    d[k] = sine(a[k]);
                break;
            }
            case 33:
                fill(d, sine(_mm_loadu_ps(reinterpret_cast<const float *>(o))), n);
                break;
            case 34:
                // Separate statements fix the drawing order as w, z, y, x; as call arguments the
                // order would be unspecified. Each item uses four steps of the shared state.
                for (u32 k = 0; k < n; ++k) {
                    float w = vector_language::random_float();
                    float z = vector_language::random_float();
                    float y = vector_language::random_float();
                    float x = vector_language::random_float();
                    d[k] = _mm_set_ps(w, z, y, x);
                }
                break;
            }
        }
        // The same length table as in validate, so both see the same instruction boundaries.
        pc += vector_language::instruction_words(op);
    }
}

} // namespace vector_language_internal
