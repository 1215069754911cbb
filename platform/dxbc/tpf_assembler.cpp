/*
 * Turns shader assembly text into a finished DXBC container. `assemble` walks the source line by
 * line: the first word must be a profile, `dcl_` lines go to `parse_declaration` and the others to
 * `parse_instruction`, up to a closing `ret`. Both parse operands into small token lists through a
 * `Cursor`, and `emit` appends them to the shared `Assembler::code`; declarations of numbered
 * inputs and outputs also add signature elements. A failure writes its message through
 * `Assembler::fail` and returns false up the call chain, so the first error ends the run. At the
 * end the two signatures and the code become three chunks.
 */
#include "dxbc/tpf_assembler.h"

#include "dxbc/dxbc_container.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarrowen::dxbc {

namespace {

enum : u32 {
    OP_ADD = 0x00,
    OP_DIV = 0x0e,
    OP_IADD = 0x1e,
    OP_IMAD = 0x23,
    OP_ISHL = 0x29,
    OP_DP2 = 0x0f,
    OP_DP3 = 0x10,
    OP_DP4 = 0x11,
    OP_FRC = 0x1a,
    OP_MAD = 0x32,
    OP_MIN = 0x33,
    OP_MAX = 0x34,
    OP_MOV = 0x36,
    OP_MUL = 0x38,
    OP_RET = 0x3e,
    OP_RSQ = 0x44,
    OP_SAMPLE = 0x45,
    OP_SQRT = 0x4b,
    OP_DCL_RESOURCE = 0x58,
    OP_DCL_CONSTANT_BUFFER = 0x59,
    OP_DCL_SAMPLER = 0x5a,
    OP_DCL_INPUT = 0x5f,
    OP_DCL_INPUT_SGV = 0x60,
    OP_DCL_INPUT_PS = 0x62,
    OP_DCL_INPUT_PS_SIV = 0x64,
    OP_DCL_OUTPUT = 0x65,
    OP_DCL_OUTPUT_SIV = 0x67,
    OP_DCL_TEMPS = 0x68,
    OP_DCL_GLOBAL_FLAGS = 0x6a,
    OP_DCL_THREAD_GROUP = 0x9b,
    OP_DCL_UAV_TYPED = 0x9c,
    OP_DCL_UAV_RAW = 0x9d,
    OP_DCL_RESOURCE_RAW = 0xa1,
    OP_DCL_RESOURCE_STRUCTURED = 0xa2,
    OP_LD_RAW = 0xa5,
    OP_LD_STRUCTURED = 0xa7,
    OP_STORE_UAV_TYPED = 0xa4,
    OP_STORE_RAW = 0xa6,
};

enum : u32 {
    TYPE_TEMP = 0,
    TYPE_INPUT = 1,
    TYPE_OUTPUT = 2,
    TYPE_IMMEDIATE32 = 4,
    TYPE_SAMPLER = 6,
    TYPE_RESOURCE = 7,
    TYPE_CONSTANT_BUFFER = 8,
    TYPE_OUTPUT_DEPTH = 12,
    TYPE_UNORDERED_ACCESS = 30,
    TYPE_THREAD_ID = 32,
    TYPE_THREAD_GROUP_ID = 33,
    TYPE_THREAD_ID_IN_GROUP = 34,
};

// How an operand token picks components, stored in its bits 2 and 3: a write mask, a four-way
// swizzle or a single component. The selection itself starts at bit 4.
enum : u32 { SELECT_MASK = 0, SELECT_SWIZZLE = 1, SELECT_ONE = 2 };
// An operand's second index as a number plus a temp's component.
enum : u32 { INDEX_IMMEDIATE_PLUS_RELATIVE = 3 };
enum : u32 { NAME_POSITION = 1, NAME_INSTANCE_ID = 8, NAME_DEPTH = 65 };
// A signature element's component type.
enum : u32 { COMPONENT_UINT32 = 1, COMPONENT_FLOAT32 = 3 };
// Resource dimensions of dcl_resource.
enum : u32 { DIMENSION_BUFFER = 1, DIMENSION_TEXTURE2D = 3 };
// These go into different tokens: the saturate bit into the opcode token, the extended bit into an
// operand's first token to announce that a modifier token follows.
enum : u32 { SATURATE_BIT = 1u << 13, OPERAND_EXTENDED = 1u << 31 };
enum : u32 {
    MAX_LINE = 256,
    MAX_ELEMENTS = 32,
    MAX_OPERANDS = 5
}; // sample_l: a destination and four sources

// `sources` leaves out the first operand, which is parsed as a destination in every entry. An
// entry therefore takes `sources` + 1 operands, and that sum must not exceed `MAX_OPERANDS`.
struct Instruction {
    const char *name;
    u32 opcode;
    u32 sources;
};

// Names are matched whole, after a `_sat` suffix has been cut off, so the order of entries doesn't
// matter. For the store instructions the destination is the view, with its mask choosing the
// components written.
constexpr Instruction INSTRUCTIONS[] = {
    {"mov", OP_MOV, 1},
    {"add", OP_ADD, 2},
    {"mul", OP_MUL, 2},
    {"mad", OP_MAD, 3},
    {"dp2", OP_DP2, 2},
    {"dp3", OP_DP3, 2},
    {"dp4", OP_DP4, 2},
    {"min", OP_MIN, 2},
    {"max", OP_MAX, 2},
    {"div", OP_DIV, 2},
    {"rsq", OP_RSQ, 1},
    {"sqrt", OP_SQRT, 1},
    {"frc", OP_FRC, 1},
    {"sample", OP_SAMPLE, 3},
    // Integer and bit operations, comparisons (all ones or zero per component) and selection.
    {"and", 0x01, 2},
    {"or", 0x3c, 2},
    {"xor", 0x57, 2},
    {"not", 0x3b, 1},
    {"iadd", OP_IADD, 2},
    {"imad", OP_IMAD, 3},
    {"ishl", OP_ISHL, 2},
    {"ishr", 0x2a, 2},
    {"ushr", 0x55, 2},
    {"imin", 0x25, 2},
    {"imax", 0x24, 2},
    {"umin", 0x54, 2},
    {"umax", 0x53, 2},
    {"eq", 0x18, 2},
    {"ne", 0x39, 2},
    {"lt", 0x31, 2},
    {"ge", 0x1d, 2},
    {"ieq", 0x20, 2},
    {"ine", 0x27, 2},
    {"ilt", 0x22, 2},
    {"ige", 0x21, 2},
    {"ult", 0x4f, 2},
    {"uge", 0x50, 2},
    {"movc", 0x37, 3},
    {"ftoi", 0x1b, 1},
    {"ftou", 0x1c, 1},
    {"itof", 0x2b, 1},
    {"utof", 0x56, 1},
    {"round_ni", 0x41, 1},
    {"round_z", 0x43, 1},
    {"deriv_rtx", 0x0b, 1},
    {"deriv_rty", 0x0c, 1},
    // ld dest, address (x, y, mip), texture; sample_l dest, coordinates, texture, sampler, level.
    {"ld", 0x2d, 2},
    {"sample_l", 0x48, 4},
    // store_raw u0.x, byte address, value.
    {"store_raw", OP_STORE_RAW, 2},
    {"ld_raw", OP_LD_RAW, 2},
    {"ld_structured", OP_LD_STRUCTURED, 3},
    // store_uav_typed u0.xyzw, texel address (x, y), value.
    {"store_uav_typed", OP_STORE_UAV_TYPED, 2},
};

// Flow control: no destination; the _nz and _z forms test their one source.
struct Flow {
    const char *name;
    u32 opcode;
    u32 sources;
    // Extra bits for the opcode token. The two forms of a test share one opcode and differ in this
    // bit alone: `if_nz` sets it and `if_z` leaves it clear.
    u32 controls;
};
enum : u32 { TEST_NONZERO = 1u << 18 };
constexpr Flow FLOW[] = {
    {"loop", 0x30, 0, 0},
    {"endloop", 0x16, 0, 0},
    {"break", 0x02, 0, 0},
    {"breakc_nz", 0x03, 1, TEST_NONZERO},
    {"breakc_z", 0x03, 1, 0},
    {"continue", 0x07, 0, 0},
    {"if_nz", 0x1f, 1, TEST_NONZERO},
    {"if_z", 0x1f, 1, 0},
    {"else", 0x12, 0, 0},
    {"endif", 0x15, 0, 0},
    {"discard_nz", 0x0d, 1, TEST_NONZERO},
    {"discard_z", 0x0d, 1, 0},
};

// One input or output of the shader as the signature chunks describe it. `name` holds the semantic
// without its trailing number, which goes to `semantic_index`; `mask` has one bit per component, x
// lowest.
struct Element {
    char name[32];
    u32 semantic_index;
    u32 system_value;
    u32 reg;
    u32 mask;
    u32 component_type;
};

struct Signature {
    Element elements[MAX_ELEMENTS];
    u32 count = 0;
};

// State shared by the parsing functions for one run. `code` starts with the version token and the
// total length, so `parse_profile` has to push those two before anything else is emitted.
struct Assembler {
    explicit Assembler(Allocator &a) : code(a) {}

    Array<u32> code;
    Signature inputs, outputs;
    bool pixel = false;
    bool compute = false;
    bool model5 = false;
    u32 line_number = 0;
    char *error = nullptr;
    size_t error_size = 0;

    // Returns false in every case, so callers can write `return as.fail(...)`. The text is cut to
    // fit the buffer, and a null or empty buffer is allowed. The attribute counts `this` as
    // argument 1, which makes the format number 2.
    bool fail(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        if (error && error_size) {
            int n = snprintf(error, error_size, "line %u: ", line_number);
            va_list args;
            va_start(args, format);
            if (n >= 0 && size_t(n) < error_size) vsnprintf(error + n, error_size - size_t(n), format, args);
            va_end(args);
        }
        return false;
    }
};

// A cursor over one line.
struct Cursor {
    // Points into a line that ends in a null character; the scans stop there because it matches
    // none of their tests. Copying a Cursor saves the position, and assigning the copy back
    // rewinds.
    const char *p;

    void skip_space() {
        while (*p == ' ' || *p == '\t')
            ++p;
    }
    bool at_end() {
        skip_space();
        return *p == 0;
    }
    bool take(char c) {
        skip_space();
        if (*p != c) return false;
        ++p;
        return true;
    }
    // A word of letters, digits and '_'; false when none is there.
    bool word(char *out, size_t size) {
        skip_space();
        size_t n = 0;
        while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
               *p == '_') {
            // Leaves room for the terminator: a 16-byte buffer takes 15 characters, and a longer
            // word is refused rather than cut.
            if (n + 1 >= size) return false;
            out[n++] = *p++;
        }
        out[n] = 0;
        return n != 0;
    }
    bool number(u32 &out) {
        skip_space();
        // strtoul would skip blanks and accept a sign by itself, so a digit is required first.
        // Base 10 means that "0x10" reads as 0 and leaves the cursor on the x.
        if (*p < '0' || *p > '9') return false;
        char *end;
        unsigned long v = strtoul(p, &end, 10);
        if (v > 0xFFFFFFFFul) return false;
        out = u32(v);
        p = end;
        return true;
    }
};

// The length counts 32-bit tokens, this one included, and starts at bit 24. `mov r0, r1` has two
// tokens per operand, so it takes 5 and begins with 0x05000036.
u32 opcode_token(u32 opcode, u32 length, u32 controls = 0) {
    return opcode | controls | (length << 24);
}

int component_index(char c) {
    switch (c) {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    default:
        return -1;
    }
}

// Tokens of one operand, in the order they go into the code. The longest form, a negated constant
// buffer element with a relative index, takes 6 of the 8 places.
struct Operand {
    u32 tokens[8];
    u32 count = 0;
};

// Parses ".xyzw" after a register: as a write mask for destinations, a swizzle for sources.
// `mask` and `swizzle` keep their defaults (xyzw) when no suffix is present.
bool parse_components(Cursor &c, bool destination, u32 &mask, u32 &swizzle) {
    mask = 0xF;
    swizzle = 0xE4; // x y z w
    // The suffix must touch the register: no blanks are skipped here, so in "r0 .x" the ".x" is
    // left over for the caller.
    if (*c.p != '.') return true;
    ++c.p;
    int picked[4];
    u32 n = 0;
    while (component_index(*c.p) >= 0) {
        if (n == 4) return false;
        picked[n++] = component_index(*c.p++);
    }
    if (n == 0) return false;
    if (destination) {
        mask = 0;
        for (u32 i = 0; i < n; ++i) {
            // Repeated components fail this test too, so `.xx` is refused as well as `.yx`. An
            // accepted `.xz` gives 1 | 4 = 5.
            if (i && picked[i] <= picked[i - 1]) return false; // masks name components in order
            mask |= 1u << picked[i];
        }
        return true;
    }
    // Two bits per component, x lowest. A short swizzle repeats its last component: `.xy` reads x,
    // y, y, y and gives 0x54, while `.x` spreads x over all four.
    swizzle = 0;
    for (u32 i = 0; i < 4; ++i)
        swizzle |= u32(picked[i < n ? i : n - 1]) << (2 * i);
    return true;
}

// Yields the raw 32 bits of a literal. Its spelling decides the type: `1` is stored as the integer
// 1, but `1.0` as the float pattern 0x3F800000, so constants for float instructions need a point
// or an exponent.
bool parse_immediate_value(Cursor &c, u32 &out) {
    c.skip_space();
    const char *start = c.p;
    bool negative = *c.p == '-';
    const char *digits = negative ? c.p + 1 : c.p;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        char *end;
        unsigned long v = strtoul(digits, &end, 16);
        if (end == digits + 2 || v > 0xFFFFFFFFul) return false;
        // The sign is applied as two's complement, so -0x1 becomes 0xFFFFFFFF.
        out = negative ? u32(0u - u32(v)) : u32(v);
        c.p = end;
        return true;
    }
    // Measures the literal first, to learn whether it is a float and where it should end. A sign
    // is part of it when it follows an e, as in 1e-3.
    const char *q = digits;
    bool is_float = false;
    while ((*q >= '0' && *q <= '9') || *q == '.' || *q == 'e' || *q == 'E' ||
           ((*q == '-' || *q == '+') && (q[-1] == 'e' || q[-1] == 'E'))) {
        if (*q == '.' || *q == 'e' || *q == 'E') is_float = true;
        ++q;
    }
    if (q == digits) return false;
    char *end;
    if (is_float) {
        float f = strtof(start, &end);
        memcpy(&out, &f, 4);
    } else {
        long v = strtol(start, &end, 10);
        // Accepts both the signed and the unsigned 32-bit range: -1 and 4294967295 give the same
        // bits.
        if (v > 0xFFFFFFFFl || v < -0x80000000l) return false;
        out = u32(v);
    }
    // The conversion must stop where the scan did. For "1.2.3" the scan covers all five characters
    // but strtof stops after "1.2", so the literal is refused.
    if (end != q) return false;
    c.p = end;
    return true;
}

// One operand. Destinations take a mask, sources a swizzle; samplers and resources in
// declarations carry no components.
bool parse_operand(Assembler &as, Cursor &c, bool destination, bool declaration, Operand &op) {
    c.skip_space();
    bool negate = false;
    if (!destination && *c.p == '-') {
        negate = true;
        ++c.p;
    }
    c.skip_space();
    if (c.p[0] == 'l' && c.p[1] == '(') {
        if (destination) return as.fail("an immediate cannot be written");
        c.p += 2;
        u32 values[4];
        u32 n = 0;
        do {
            if (n == 4 || !parse_immediate_value(c, values[n])) return as.fail("bad immediate value");
            ++n;
        } while (c.take(','));
        if (!c.take(')')) return as.fail("immediate not closed with ')'");
        if (n != 1 && n != 4) return as.fail("an immediate has 1 or 4 values");
        // The low two bits tell one component (1) from four (2), and the values follow as they
        // are: l(1.0) becomes 0x4001, 0x3F800000.
        op.tokens[op.count++] = (n == 1 ? 1u : 2u) | TYPE_IMMEDIATE32 << 12;
        for (u32 i = 0; i < n; ++i)
            op.tokens[op.count++] = values[i];
        if (negate) return as.fail("negate the value instead of the immediate");
        return true;
    }
    // Compute inputs: registers without a number.
    static const struct {
        const char *name;
        u32 type;
    } THREAD_REGISTERS[] = {{"vThreadIDInGroup", TYPE_THREAD_ID_IN_GROUP},
                            {"vThreadGroupID", TYPE_THREAD_GROUP_ID},
                            {"vThreadID", TYPE_THREAD_ID}};
    for (const auto &r : THREAD_REGISTERS) {
        const size_t n = strlen(r.name);
        // vThreadID is also the start of vThreadIDInGroup. Refusing a match that a letter follows
        // keeps them apart whatever the order of the table.
        if (strncmp(c.p, r.name, n) != 0 || (c.p[n] >= 'A' && c.p[n] <= 'z')) continue;
        if (!as.compute) return as.fail("%s is for compute shaders", r.name);
        if (destination && !declaration) return as.fail("%s cannot be written", r.name);
        c.p += n;
        u32 mask, swizzle;
        if (!parse_components(c, destination, mask, swizzle)) return as.fail("bad component selection");
        // No index dimension is set, so this one token is the whole operand. Declaring
        // vThreadID.xy gives 0x20000 | 2 | 3 << 4 = 0x20032.
        u32 token = r.type << 12 | 2u;
        token |= destination ? (SELECT_MASK << 2 | mask << 4) : (SELECT_SWIZZLE << 2 | swizzle << 4);
        if (negate) return as.fail("thread ids cannot be negated");
        op.tokens[op.count++] = token;
        return true;
    }
    // The pixel shader's depth output: one component, no register number.
    if (strncmp(c.p, "oDepth", 6) == 0) {
        if (!as.pixel) return as.fail("oDepth is for pixel shaders");
        if (!destination) return as.fail("oDepth cannot be read");
        c.p += 6;
        op.tokens[op.count++] = 1u | TYPE_OUTPUT_DEPTH << 12;
        return true;
    }
    u32 type;
    if (c.p[0] == 'c' && c.p[1] == 'b') {
        type = TYPE_CONSTANT_BUFFER;
        c.p += 2;
    } else if (*c.p == 'r') {
        type = TYPE_TEMP;
        ++c.p;
    } else if (*c.p == 'v') {
        type = TYPE_INPUT;
        ++c.p;
    } else if (*c.p == 'o') {
        type = TYPE_OUTPUT;
        ++c.p;
    } else if (*c.p == 's') {
        type = TYPE_SAMPLER;
        ++c.p;
    } else if (*c.p == 't') {
        type = TYPE_RESOURCE;
        ++c.p;
    } else if (*c.p == 'u') {
        type = TYPE_UNORDERED_ACCESS;
        ++c.p;
    } else {
        return as.fail("unknown operand '%.16s'", c.p);
    }
    u32 index0, index1 = 0;
    if (!c.number(index0)) return as.fail("register number expected");
    u32 dimension = 1;
    // An element read at a temp's component plus a number: cb0[r4.x + 9] (a source only).
    bool relative = false;
    u32 relative_register = 0, relative_component = 0;
    if (type == TYPE_CONSTANT_BUFFER) {
        if (!c.take('[')) return as.fail("constant buffer needs cbN[element]");
        c.skip_space();
        if (*c.p == 'r' && !declaration && !destination) {
            ++c.p;
            int component = -1;
            // The tests run left to right and stop at the first mismatch, so a line that ends
            // early is refused before anything beyond its terminator is read.
            if (!c.number(relative_register) || *c.p++ != '.' || (component = component_index(*c.p++)) < 0)
                return as.fail("a relative element is cbN[rM.x + element]");
            relative = true;
            relative_component = u32(component);
            // The offset is optional: cb0[r4.x] keeps `index1` at 0.
            if (c.take('+') && !c.number(index1)) return as.fail("a relative element is cbN[rM.x + element]");
        } else if (!c.number(index1)) {
            return as.fail("constant buffer needs cbN[element]");
        }
        if (!c.take(']')) return as.fail("constant buffer needs cbN[element]");
        dimension = 2;
    }
    if ((type == TYPE_SAMPLER || type == TYPE_RESOURCE) && destination)
        return as.fail("samplers and resources cannot be written");
    u32 mask, swizzle;
    if (!parse_components(c, destination, mask, swizzle)) return as.fail("bad component selection");
    // The type sits at bit 12 and the number of indices at bit 20: one for plain registers, two
    // for a constant buffer, which has a slot and an element.
    u32 token = type << 12 | dimension << 20;
    // Samplers carry no component bits anywhere, resources and views none in declarations. In an
    // instruction a resource takes a swizzle, which selects among the components read.
    if (type == TYPE_SAMPLER || ((type == TYPE_RESOURCE || type == TYPE_UNORDERED_ACCESS) && declaration)) {
        // no components
    } else if (destination || (declaration && type != TYPE_CONSTANT_BUFFER)) {
        token |= 2u | SELECT_MASK << 2 | mask << 4;
    } else {
        token |= 2u | SELECT_SWIZZLE << 2 | swizzle << 4;
    }
    if (negate) token |= OPERAND_EXTENDED;
    // The order is fixed: operand token, modifier if announced, then the indices. Declaring cb0[4]
    // gives 0x208E46, 0, 4, with the default swizzle in the first token.
    op.tokens[op.count++] = token;
    if (negate) op.tokens[op.count++] = 1u | 1u << 6; // modifier token: negate
    // Bit 25 starts the kind of the second index; the first index stays a plain number. The token
    // is already stored, so the stored copy is changed.
    if (relative) op.tokens[0] |= INDEX_IMMEDIATE_PLUS_RELATIVE << 25;
    op.tokens[op.count++] = index0;
    if (dimension == 2) op.tokens[op.count++] = index1;
    // A relative index is an operand inside the operand and comes after the number added to it.
    // The indices of cb0[r4.x + 9] are 0, 9, 0x10000A, 4, where the last two name r4.x.
    if (relative) {
        // The index's temp, one component selected.
        op.tokens[op.count++] = 2u | SELECT_ONE << 2 | relative_component << 4 | TYPE_TEMP << 12 | 1u << 20;
        op.tokens[op.count++] = relative_register;
    }
    return true;
}

// Appends one instruction: opcode token, operands, then `extra`, the plain values some
// declarations end with, such as a stride, a return type or a system value name.
bool emit(Assembler &as, u32 opcode, u32 controls, const Operand *ops, u32 count, const u32 *extra = nullptr,
          u32 extra_count = 0) {
    u32 length = 1 + extra_count;
    for (u32 i = 0; i < count; ++i)
        length += ops[i].count;
    // The length field has 7 bits. The test comes before the first push, so a refused instruction
    // leaves the code as it was.
    if (length > 127) return as.fail("instruction too long");
    as.code.push_back(opcode_token(opcode, length, controls));
    for (u32 i = 0; i < count; ++i)
        for (u32 t = 0; t < ops[i].count; ++t)
            as.code.push_back(ops[i].tokens[t]);
    for (u32 i = 0; i < extra_count; ++i)
        as.code.push_back(extra[i]);
    return true;
}

// The register and write mask of a declared input or output operand.
void operand_register(const Operand &op, u32 &reg, u32 &mask) {
    // Valid for operands parsed as destinations with a register number: there the number is the
    // last token and bits 4 to 7 are the mask. Thread ids and oDepth have no number.
    reg = op.tokens[op.count - 1];
    mask = (op.tokens[0] >> 4) & 0xF;
}

bool add_element(Assembler &as, Signature &sig, const char *name, u32 system_value, const Operand &op) {
    if (sig.count == MAX_ELEMENTS) return as.fail("too many signature elements");
    Element &e = sig.elements[sig.count++];
    // A trailing number is the semantic index: TEXCOORD1 is TEXCOORD, index 1.
    size_t length = strlen(name);
    size_t stem = length;
    while (stem > 0 && name[stem - 1] >= '0' && name[stem - 1] <= '9')
        --stem;
    // A name made of digits alone has no stem, and 31 characters is the longest stem that fits
    // with its terminator.
    if (stem == 0 || stem >= sizeof(e.name)) return as.fail("bad semantic '%s'", name);
    memcpy(e.name, name, stem);
    e.name[stem] = 0;
    e.semantic_index = stem < length ? u32(atoi(name + stem)) : 0;
    e.system_value = system_value;
    // The default for all elements; a caller with another type changes the element after this
    // returns, as `parse_input_sgv` does.
    e.component_type = COMPONENT_FLOAT32;
    operand_register(op, e.reg, e.mask);
    return true;
}

// ": SEMANTIC" after an input or output declaration.
bool parse_semantic(Assembler &as, Cursor &c, char *name, size_t size) {
    // A missing ':' returns false without a message, which lets the caller pick between a default
    // name and an error.
    if (!c.take(':')) return false;
    if (!c.word(name, size)) return as.fail("semantic name expected");
    return true;
}

// Reads the mode that stands before the register in a pixel shader input. The numbers are those of
// the token's interpolation field, which the caller shifts into place.
bool parse_interpolation(Cursor &c, u32 &mode) {
    Cursor save = c;
    char w[32];
    if (!c.word(w, sizeof(w))) return false;
    if (strcmp(w, "constant") == 0) {
        mode = 1;
        return true;
    }
    if (strcmp(w, "linear") != 0) {
        c = save;
        return false;
    }
    mode = 2;
    // The next word may be a qualifier or already the register. In "linear v1.xyzw" it reads "v1",
    // matches neither qualifier, and the cursor goes back so that the operand parser sees it.
    save = c;
    if (c.word(w, sizeof(w))) {
        if (strcmp(w, "noperspective") == 0)
            mode = 4;
        else if (strcmp(w, "centroid") == 0)
            mode = 3;
        else
            c = save;
    }
    return true;
}

// A vertex shader's instance index: "dcl_input_sgv v1.x, instance_id".
bool parse_input_sgv(Assembler &as, Cursor &c) {
    if (as.pixel || as.compute) return as.fail("dcl_input_sgv is for vertex shaders");
    Operand op;
    if (!parse_operand(as, c, true, true, op)) return false;
    // Bits 12 to 19 of the first token hold the operand type. The parser accepts any register
    // here, so each declaration checks for the kind it needs.
    if ((op.tokens[0] >> 12 & 0xFF) != TYPE_INPUT) return as.fail("input register expected");
    char w[32];
    if (!c.take(',') || !c.word(w, sizeof(w)) || strcmp(w, "instance_id") != 0)
        return as.fail("only the instance_id system value");
    const u32 name_token = NAME_INSTANCE_ID;
    if (!add_element(as, as.inputs, "SV_InstanceID", NAME_INSTANCE_ID, op)) return false;
    // The instance index is an integer, so the float type that `add_element` gave the newest
    // element is replaced.
    as.inputs.elements[as.inputs.count - 1].component_type = COMPONENT_UINT32;
    return emit(as, OP_DCL_INPUT_SGV, 0, &op, 1, &name_token, 1);
}

// Each branch consumes its own syntax and emits one declaration; text left on the line is caught
// by `assemble`. Names are compared whole, so `dcl_input` doesn't also catch `dcl_input_ps`.
bool parse_declaration(Assembler &as, const char *name, Cursor &c) {
    Operand op;
    if (strcmp(name, "dcl_globalFlags") == 0) {
        char w[32];
        if (!c.word(w, sizeof(w)) || strcmp(w, "refactoringAllowed") != 0)
            return as.fail("unknown global flag");
        return emit(as, OP_DCL_GLOBAL_FLAGS, 1u << 11, nullptr, 0);
    }
    if (strcmp(name, "dcl_temps") == 0) {
        u32 n;
        if (!c.number(n)) return as.fail("temp count expected");
        return emit(as, OP_DCL_TEMPS, 0, nullptr, 0, &n, 1);
    }
    if (strcmp(name, "dcl_constantbuffer") == 0) {
        if (!parse_operand(as, c, false, true, op)) return false;
        if ((op.tokens[0] >> 12 & 0xFF) != TYPE_CONSTANT_BUFFER) return as.fail("constant buffer expected");
        // Without a pattern the buffer counts as immediateIndexed, which is 0. A shader that uses
        // cbN[rM.x + n] needs dynamicIndexed, and this function doesn't infer that from later
        // lines.
        u32 access = 0;
        char w[32];
        if (c.take(',')) {
            if (!c.word(w, sizeof(w))) return as.fail("access pattern expected");
            if (strcmp(w, "dynamicIndexed") == 0)
                access = 1u << 11;
            else if (strcmp(w, "immediateIndexed") != 0)
                return as.fail("unknown access pattern '%s'", w);
        }
        return emit(as, OP_DCL_CONSTANT_BUFFER, access, &op, 1);
    }
    if (strcmp(name, "dcl_thread_group") == 0) {
        if (!as.compute) return as.fail("dcl_thread_group is for compute shaders");
        u32 size[3];
        for (u32 i = 0; i < 3; ++i)
            if ((i && !c.take(',')) || !c.number(size[i]) || size[i] == 0)
                return as.fail("three group sizes expected");
        return emit(as, OP_DCL_THREAD_GROUP, 0, nullptr, 0, size, 3);
    }
    if (strcmp(name, "dcl_uav_raw") == 0) {
        if (!parse_operand(as, c, false, true, op)) return false;
        if ((op.tokens[0] >> 12 & 0xFF) != TYPE_UNORDERED_ACCESS)
            return as.fail("unordered-access view expected");
        return emit(as, OP_DCL_UAV_RAW, 0, &op, 1);
    }
    if (strcmp(name, "dcl_sampler") == 0) {
        if (!parse_operand(as, c, false, true, op)) return false;
        if ((op.tokens[0] >> 12 & 0xFF) != TYPE_SAMPLER) return as.fail("sampler expected");
        char w[32];
        if (c.take(',') && (!c.word(w, sizeof(w)) || strcmp(w, "mode_default") != 0))
            return as.fail("only mode_default samplers");
        return emit(as, OP_DCL_SAMPLER, 0, &op, 1);
    }
    const bool raw = strcmp(name, "dcl_resource_raw") == 0;
    if (raw || strcmp(name, "dcl_resource_structured") == 0) {
        if (!parse_operand(as, c, false, true, op)) return false;
        if ((op.tokens[0] >> 12 & 0xFF) != TYPE_RESOURCE) return as.fail("resource expected");
        if (raw) return emit(as, OP_DCL_RESOURCE_RAW, 0, &op, 1);
        u32 stride;
        // The stride is in bytes and goes into the code after the operand. Zero is refused
        // separately because it would pass the multiple-of-4 test.
        if (!c.take(',') || !c.number(stride) || stride == 0 || stride % 4)
            return as.fail("a structure stride (a multiple of 4) expected");
        return emit(as, OP_DCL_RESOURCE_STRUCTURED, 0, &op, 1, &stride, 1);
    }
    const bool buffer = strcmp(name, "dcl_resource_buffer") == 0;
    const bool texture = buffer || strcmp(name, "dcl_resource_texture2d") == 0;
    if (texture || strcmp(name, "dcl_uav_typed_texture2d") == 0) {
        // Return type: four 4-bit fields, 5 = float, 4 = uint.
        if (!c.take('(')) return as.fail("return type expected");
        u32 return_type = 0;
        for (u32 i = 0; i < 4; ++i) {
            char w[16];
            if (!c.word(w, sizeof(w)) || (strcmp(w, "float") != 0 && strcmp(w, "uint") != 0))
                return as.fail("only float and uint textures");
            // The first component takes the lowest four bits: four floats give 0x5555 and four
            // uints 0x4444. The text names these types before the register, but the token for them
            // is emitted after it.
            return_type |= (strcmp(w, "float") == 0 ? 5u : 4u) << (4 * i);
            if (i < 3 && !c.take(',')) return as.fail("four return types expected");
        }
        if (!c.take(')')) return as.fail("')' expected");
        if (!parse_operand(as, c, false, true, op)) return false;
        const u32 kind = op.tokens[0] >> 12 & 0xFF;
        if (texture && kind != TYPE_RESOURCE) return as.fail("resource expected");
        if (!texture && kind != TYPE_UNORDERED_ACCESS) return as.fail("unordered-access view expected");
        const u32 dimension = buffer ? DIMENSION_BUFFER : DIMENSION_TEXTURE2D;
        // The dimension starts at bit 11 of the opcode token, so a 2D texture adds 3 << 11 =
        // 0x1800.
        return emit(as, texture ? OP_DCL_RESOURCE : OP_DCL_UAV_TYPED, dimension << 11, &op, 1, &return_type,
                    1);
    }
    if (strcmp(name, "dcl_input_sgv") == 0) return parse_input_sgv(as, c);
    const bool input = strcmp(name, "dcl_input") == 0;
    const bool input_ps = strcmp(name, "dcl_input_ps") == 0;
    const bool input_ps_siv = strcmp(name, "dcl_input_ps_siv") == 0;
    const bool output = strcmp(name, "dcl_output") == 0;
    const bool output_siv = strcmp(name, "dcl_output_siv") == 0;
    if (!(input || input_ps || input_ps_siv || output || output_siv))
        return as.fail("unknown declaration '%s'", name);
    if ((input_ps || input_ps_siv) && !as.pixel) return as.fail("%s is for pixel shaders", name);
    u32 interpolation = 0;
    if ((input_ps || input_ps_siv) && !parse_interpolation(c, interpolation))
        return as.fail("interpolation mode expected");
    const bool is_output = output || output_siv;
    // Parsed as a destination even for inputs, because a declaration states a component mask and
    // the signature element takes its mask from there.
    if (!parse_operand(as, c, true, true, op)) return false;
    const u32 type = op.tokens[0] >> 12 & 0xFF;
    if (type == TYPE_OUTPUT_DEPTH) {
        if (!output) return as.fail("oDepth is declared with dcl_output");
        // `add_element` can't serve here: oDepth has neither a register number nor mask bits in
        // its token. The element is filled by hand, so the limit has to be checked here too.
        if (as.outputs.count == MAX_ELEMENTS) return as.fail("too many signature elements");
        Element &e = as.outputs.elements[as.outputs.count++];
        strcpy(e.name, "SV_Depth");
        e.semantic_index = 0;
        e.system_value = NAME_DEPTH;
        e.reg = 0xFFFFFFFF;
        e.mask = 1;
        e.component_type = COMPONENT_FLOAT32;
        return emit(as, OP_DCL_OUTPUT, 0, &op, 1);
    }
    // A compute shader's inputs are thread ids, outside any signature.
    if (input && (type == TYPE_THREAD_ID || type == TYPE_THREAD_GROUP_ID || type == TYPE_THREAD_ID_IN_GROUP))
        return emit(as, OP_DCL_INPUT, 0, &op, 1);
    if (type != (is_output ? TYPE_OUTPUT : TYPE_INPUT))
        return as.fail("%s register expected", is_output ? "output" : "input");
    Signature &sig = is_output ? as.outputs : as.inputs;
    // The interpolation mode shares bit 11 with the other declarations' controls and is 0 for
    // anything but pixel shader inputs: linear gives 2 << 11 = 0x1000.
    const u32 controls = interpolation << 11;
    if (input_ps_siv || output_siv) {
        char w[32];
        if (!c.take(',') || !c.word(w, sizeof(w)) || strcmp(w, "position") != 0)
            return as.fail("only the position system value");
        const u32 name_token = NAME_POSITION;
        if (!add_element(as, sig, "SV_Position", NAME_POSITION, op)) return false;
        return emit(as, is_output ? OP_DCL_OUTPUT_SIV : OP_DCL_INPUT_PS_SIV, controls, &op, 1, &name_token,
                    1);
    }
    char semantic[40];
    if (!parse_semantic(as, c, semantic, sizeof(semantic))) {
        // A pixel shader output may leave its semantic out and is then named after its register:
        // o1 becomes SV_Target1, which `add_element` splits into SV_Target and index 1. Everything
        // else must name one.
        if (!(output && as.pixel)) return as.fail("semantic expected after ':'");
        snprintf(semantic, sizeof(semantic), "SV_Target%u", op.tokens[op.count - 1]);
    }
    if (!add_element(as, sig, semantic, 0, op)) return false;
    return emit(as, input ? OP_DCL_INPUT : input_ps ? OP_DCL_INPUT_PS : OP_DCL_OUTPUT, controls, &op, 1);
}

bool parse_instruction(Assembler &as, const char *name, Cursor &c) {
    char base[32];
    strncpy(base, name, sizeof(base) - 1);
    // strncpy adds no terminator when the name fills the buffer. A name cut here is still longer
    // than any table entry, so it ends as unknown, and the message shows it whole.
    base[sizeof(base) - 1] = 0;
    u32 controls = 0;
    const size_t length = strlen(base);
    // `mul_sat` becomes `mul` plus the saturate bit. The length test keeps a bare "_sat" from
    // turning into an empty name.
    if (length > 4 && strcmp(base + length - 4, "_sat") == 0) {
        base[length - 4] = 0;
        controls = SATURATE_BIT;
    }
    if (strcmp(base, "ret") == 0) {
        if (controls) return as.fail("ret cannot saturate");
        return emit(as, OP_RET, 0, nullptr, 0);
    }
    for (const Flow &flow : FLOW) {
        if (strcmp(base, flow.name) != 0) continue;
        if (controls) return as.fail("%s cannot saturate", flow.name);
        Operand op;
        if (flow.sources && !parse_operand(as, c, false, false, op)) return false;
        // `sources` is 0 or 1 and also serves as the operand count, so the empty `op` adds no
        // tokens for forms such as `else`.
        return emit(as, flow.opcode, flow.controls, &op, flow.sources);
    }
    for (const Instruction &ins : INSTRUCTIONS) {
        if (strcmp(base, ins.name) != 0) continue;
        Operand ops[MAX_OPERANDS];
        if (!parse_operand(as, c, true, false, ops[0])) return false;
        for (u32 i = 0; i < ins.sources; ++i) {
            if (!c.take(',')) return as.fail("%s takes %u sources", ins.name, ins.sources);
            if (!parse_operand(as, c, false, false, ops[i + 1])) return false;
        }
        return emit(as, ins.opcode, controls, ops, ins.sources + 1);
    }
    return as.fail("unknown instruction '%s'", name);
}

// Pushes the two header tokens. The program kind goes in the upper half (0 pixel, 1 vertex, 5
// compute) and the major version at bit 4: vs_4_0 gives 0x10040, ps_5_0 0x50 and cs_5_0 0x50050.
bool parse_profile(Assembler &as, const char *word) {
    u32 program = 1;
    if (strcmp(word, "vs_4_0") == 0 || strcmp(word, "vs_5_0") == 0) {
        as.pixel = false;
    } else if (strcmp(word, "cs_5_0") == 0) {
        as.compute = true;
        program = 5;
    } else if (strcmp(word, "ps_4_0") == 0 || strcmp(word, "ps_5_0") == 0) {
        as.pixel = true;
    } else {
        return as.fail("unknown profile '%s'", word);
    }
    as.model5 = word[3] == '5';
    if (as.pixel) program = 0;
    as.code.push_back(program << 16 | (as.model5 ? 5u : 4u) << 4);
    as.code.push_back(0); // length, known at the end
    return true;
}

void append_u32(Array<u8> &out, u32 v) {
    for (u32 i = 0; i < 4; ++i)
        out.push_back(u8(v >> (8 * i)));
}

// ISGN / OSGN: count, offset 8, 24-byte elements, then the names. An input's last byte pair holds
// the components the shader reads; an output's the components it never writes.
void write_signature(const Signature &sig, bool output, Array<u8> &out) {
    append_u32(out, sig.count);
    append_u32(out, 8);
    // Name offsets count from the start of the chunk's data. With two elements the names begin at
    // 8 + 48 = 56, and after "SV_Position" with its terminator the next one is at 68. The loop
    // that writes the names must keep the same order.
    u32 name_offset = 8 + 24 * sig.count;
    for (u32 i = 0; i < sig.count; ++i) {
        const Element &e = sig.elements[i];
        append_u32(out, name_offset);
        append_u32(out, e.semantic_index);
        append_u32(out, e.system_value);
        append_u32(out, e.component_type);
        append_u32(out, e.reg);
        // The second byte is the pair's meaning in use: an input with mask .xy stores 0x0303,
        // declaring as read all it was given, and an output stores 0x0003.
        append_u32(out, e.mask | (output ? 0u : e.mask) << 8);
        name_offset += u32(strlen(e.name)) + 1;
    }
    for (u32 i = 0; i < sig.count; ++i)
        for (const char *p = sig.elements[i].name;; ++p) {
            out.push_back(u8(*p));
            if (!*p) break;
        }
    // `write_container` adds no padding, so the names are filled up to a multiple of 4 to keep the
    // next chunk aligned.
    while (out.size() % 4)
        out.push_back(0);
}

} // namespace

// `source` must end in a null character. `out` is resized and written after the whole program has
// parsed, so a failed run leaves its contents alone.
bool assemble(const char *source, Array<u8> &out, char *error, size_t error_size) {
    Assembler as(out.allocator());
    as.error = error;
    as.error_size = error_size;
    if (error && error_size) error[0] = 0;
    bool have_profile = false;
    bool returned = false;
    const char *p = source;
    while (*p) {
        ++as.line_number;
        const char *end = strchr(p, '\n');
        if (!end) end = p + strlen(p);
        char line[MAX_LINE];
        const size_t n = size_t(end - p);
        // Measured before the comment is cut off, so a long comment counts too; 255 characters is
        // the most a line can hold.
        if (n >= MAX_LINE) return as.fail("line too long");
        memcpy(line, p, n);
        line[n] = 0;
        p = *end ? end + 1 : end;
        if (char *comment = strstr(line, "//")) *comment = 0;
        Cursor c{line};
        // Blank lines and pure comments are skipped after being counted, so the numbers in
        // messages match the source. They are also allowed before the profile and after `ret`.
        if (c.at_end()) continue;
        char word[40];
        if (!c.word(word, sizeof(word))) return as.fail("instruction expected");
        if (!have_profile) {
            if (!parse_profile(as, word)) return false;
            have_profile = true;
        } else if (returned) {
            return as.fail("code after ret");
        } else if (strncmp(word, "dcl_", 4) == 0) {
            if (!parse_declaration(as, word, c)) return false;
        } else {
            if (!parse_instruction(as, word, c)) return false;
            // The first `ret` ends the program, wherever it stands, so a shader has exactly one.
            returned = strcmp(word, "ret") == 0;
        }
        // Catches what a parser left unread: in "mov r0, r1, r2" the text ", r2" remains after the
        // one source.
        if (!c.at_end()) return as.fail("unexpected '%.16s'", c.p);
    }
    if (!have_profile) return as.fail("profile expected");
    if (!returned) return as.fail("program must end with ret");
    // Fills the place that `parse_profile` reserved. The length is in tokens and includes the two
    // header tokens.
    as.code[1] = as.code.size();

    Array<u8> isgn(out.allocator()), osgn(out.allocator());
    write_signature(as.inputs, false, isgn);
    write_signature(as.outputs, true, osgn);
    // The chunks point into the three arrays, which must stay alive and must not grow until
    // `write_container` has copied them. The code is copied as it lies in memory, so its tokens
    // match the container's byte order on a little-endian host.
    const Chunk chunks[3] = {
        {fourcc('I', 'S', 'G', 'N'), isgn.data(), isgn.size()},
        {fourcc('O', 'S', 'G', 'N'), osgn.data(), osgn.size()},
        {as.model5 ? fourcc('S', 'H', 'E', 'X') : fourcc('S', 'H', 'D', 'R'),
         reinterpret_cast<const u8 *>(as.code.data()), as.code.size() * 4},
    };
    // Sized exactly beforehand, because `write_container` gets a bare pointer and doesn't check
    // the room behind it.
    out.resize(u32(container_size(chunks, 3)));
    write_container(chunks, 3, out.data());
    return true;
}

} // namespace tarrowen::dxbc
