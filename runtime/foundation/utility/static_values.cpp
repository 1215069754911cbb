/*
 * Builds the name tables the header declares: three arrays of per-slot variable ids and two lists
 * that pair a state name with its flag. The slot names are assembled and hashed by constexpr
 * functions, then copied element by element into the exported arrays. find_flag searches whichever
 * list the caller passes and compares ids, not text.
 */
#include "foundation/utility/static_values.h"

namespace tarrowen::static_values {

namespace {

// Builds "<prefix><slot><suffix>" at compile time and hashes it.
constexpr IdString32 slot_id(const char *prefix, u32 slot, const char *suffix) {
    char text[64] = {};
    u32 n = 0;
    for (const char *p = prefix; *p; ++p)
        text[n++] = *p;
    // Two digits at most: slot 7 writes '7', slot 14 writes '1' and then '4'.
    if (slot >= 10) text[n++] = char('0' + slot / 10);
    text[n++] = char('0' + slot % 10);
    for (const char *p = suffix; *p; ++p)
        text[n++] = *p;
    return IdString32(text, n);
}

struct SlotIds {
    IdString32 ids[INPUT_TEXTURE_SLOTS];
};

constexpr SlotIds slot_ids(const char *prefix, const char *suffix) {
    SlotIds s{};
    for (u32 i = 0; i < INPUT_TEXTURE_SLOTS; ++i)
        s.ids[i] = slot_id(prefix, i, suffix);
    return s;
}

constexpr SlotIds INPUT = slot_ids("input_texture", "_size");
constexpr SlotIds INVERSE = [] {
    SlotIds s = slot_ids("inv_input_texture", "_size");
    s.ids[14] = IdString32("inv_input_texture14_ize");
    return s;
}();
constexpr SlotIds BASE = slot_ids("input_texture", "_base_size");

} // namespace

// An array cannot be initialised from another array, so the elements are listed by hand. The list
// must change together with INPUT_TEXTURE_SLOTS.
#define SLOTS(s)                                                                                             \
    {                                                                                                        \
        s.ids[0], s.ids[1], s.ids[2], s.ids[3], s.ids[4], s.ids[5], s.ids[6], s.ids[7], s.ids[8], s.ids[9],  \
            s.ids[10], s.ids[11], s.ids[12], s.ids[13], s.ids[14], s.ids[15]                                 \
    }
const IdString32 input_texture_size[INPUT_TEXTURE_SLOTS] = SLOTS(INPUT);
const IdString32 inv_input_texture_size[INPUT_TEXTURE_SLOTS] = SLOTS(INVERSE);
const IdString32 input_texture_base_size[INPUT_TEXTURE_SLOTS] = SLOTS(BASE);
#undef SLOTS

// generic_read is a union: 0xAC3 = 0x800 + 0x200 + 0x80 + 0x40 + 0x2 + 0x1, so it holds
// copy_source, indirect_argument, both shader resource states and two bits that have no entry
// here.
const NamedFlag resource_states[RESOURCE_STATE_COUNT] = {
    {IdString32("common"), 0x0},
    {IdString32("render_target"), 0x4},
    {IdString32("unordered_access"), 0x8},
    {IdString32("depth_write"), 0x10},
    {IdString32("depth_read"), 0x20},
    {IdString32("non_pixel_shader_resource"), 0x40},
    {IdString32("pixel_shader_resource"), 0x80},
    {IdString32("stream_out"), 0x100},
    {IdString32("indirect_argument"), 0x200},
    {IdString32("copy_dest"), 0x400},
    {IdString32("copy_source"), 0x800},
    {IdString32("resolve_dest"), 0x1000},
    {IdString32("resolve_source"), 0x2000},
    {IdString32("generic_read"), 0xAC3},
};

// resolve_source is 0x10 here but 0x2000 in resource_states, so a flag has meaning only together
// with its table.
const NamedFlag xbox_states[XBOX_STATE_COUNT] = {
    {IdString32("flush_color"), 0x1},      {IdString32("flush_depth"), 0x2},
    {IdString32("decompress_depth"), 0x4}, {IdString32("resummarize_htile"), 0x8},
    {IdString32("resolve_source"), 0x10},
};

// A miss leaves `flag` as the caller had it. Test the result and not the flag, since "common" is
// found with flag 0.
bool find_flag(const NamedFlag *table, u32 count, IdString32 name, u32 &flag) {
    for (u32 i = 0; i < count; ++i) {
        if (table[i].name == name) {
            flag = table[i].flag;
            return true;
        }
    }
    return false;
}

} // namespace tarrowen::static_values
