#pragma once

#include "d3d11/child.h"

namespace tarrowen::d3d11 {

// Commands of a recording. A deferred context records what it is told; ExecuteCommandList
// replays it on the immediate context, which translates it then.
enum class Command : u32 {
    STATE,
    DRAW,
    DRAW_INDEXED,
    DRAW_INSTANCED,
    DRAW_INDEXED_INSTANCED,
    DISPATCH,
    CLEAR_TARGET,
    CLEAR_DEPTH,
    CLEAR_UAV_UINT,
    CLEAR_UAV_FLOAT,
    DYNAMIC_WRITE,
    UPDATE,
    COPY_RESOURCE,
    COPY_REGION,
    RESOLVE,
    GENERATE_MIPS,
    BEGIN,
    END,
    EXECUTE,
};

// What a deferred context recorded: its calls as commands in one byte stream, each a header
// (type, size) and its arguments, and the objects they name, each with a reference of the
// recording's own.
struct Recording {
    u8 *bytes;
    size_t size;
    size_t capacity;
    IUnknown **held;
    u32 held_count;
    u32 held_capacity;
    bool failed; // out of memory while recording: the list is refused at FinishCommandList
};

void release_recording(Recording &recording);
bool hold_object(Recording &recording, IUnknown *object);

class CommandList final : public Child<ID3D11CommandList> {
public:
    using Child::Child;
    ~CommandList() override { release_recording(recording); }
    UINT STDMETHODCALLTYPE GetContextFlags() override { return 0; }
    Recording recording = {};

private:
    bool answers(REFIID iid) const override { return is(iid, IID_ID3D11CommandList); }
};

} // namespace tarrowen::d3d11
