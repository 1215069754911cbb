#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

struct ConstConfigItem;
struct RenderTargetDescription;

// The render configuration's explicit GPU synchronisation: "fence_control" (a queue writes or waits
// for fences), "resource_barrier" (state transitions or a flush of pending barriers) and
// "d3d12_copy_control" (a copy between two render targets on a chosen queue). Each parses its
// "actions" once and writes one device record per action into the render context the generator
// fills; the range recorder carries the records out.
namespace d3d12_modifier_types {

enum : u32 { MAX_NAMES = 8, MAX_MIPS = 16, NAME_TEXT = 32 };

// Offsets of the records from the device's first command kind.
enum Kind : u32 { NO_KIND = 0, FENCE_WRITE = 7, FENCE_WAIT = 8, TRANSITION = 9, FLUSH = 10, COPY = 11 };

// Copy flags: 0x4 copies as a buffer region, 0x8 records nothing on the graphics queue, 0x10 copies
// into the source's intermediate target.
enum CopyFlag : u32 { COPY_BUFFER_REGION = 0x4, COPY_RESUMMARIZE = 0x8, COPY_TO_INTERMEDIATE = 0x10 };
// Queues of a copy record.
enum CopyQueue : u32 { COPY_ON_DMA = 0, COPY_ON_GRAPHICS = 1, COPY_ON_COMPUTE = 2 };

// One action of any of the three types; `broken` entries (a word outside its table, no kind, a
// copy without a destination) write nothing, and `reported` keeps a missing resource's error to
// one.
struct Action {
    u32 names[MAX_NAMES]; // fences and barriers: resource name ids, in order
    u32 name_count;
    u32 source, dest; // copies: name ids, dest 0 when none
    u32 mips[MAX_MIPS];
    u32 mip_count;
    u32 queue;
    u32 states, xbox_states, flags;
    u32 kind;
    u8 broken;
    u8 reported;
    // The names as written (cut to fit), for errors: the fence or barrier names, or a copy's
    // source and destination.
    char text[MAX_NAMES][NAME_TEXT];
};

using Actions = Array<Action>;

// Record payloads as the recorder reads them.
struct FencePayload {
    u32 handles[MAX_NAMES];
    u32 count, queue;
};
struct BarrierPayload {
    u32 handles[MAX_NAMES];
    u32 count, states, xbox_states, flags;
};
struct CopyPayload {
    const RenderTargetDescription *source;
    const RenderTargetDescription *dest;
    u32 mips[MAX_MIPS];
    u32 mip_count, queue, flags, reserved;
};
static_assert(sizeof(FencePayload) == 40 && sizeof(BarrierPayload) == 48 && sizeof(CopyPayload) == 96);

// The D3D12 state mask of a state name, the bit of a barrier or copy flag name; false outside the
// tables.
bool state_value(const char *name, u32 &value);
bool barrier_flag_value(const char *name, u32 &value);
bool copy_flag_value(const char *name, u32 &value);

// Fills the entries from the modifier's "actions"; errors name the type and the word.
void parse(const char *type, Actions &actions, ConstConfigItem modifier);

// Adds the three types to the generator's registry, in the order fence_control, resource_barrier,
// d3d12_copy_control.
void register_types();

} // namespace d3d12_modifier_types

} // namespace tarrowen
