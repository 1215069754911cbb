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

class CommandList;

// Each command in a recording: this header, then its arguments record, padded to 8 bytes.
struct CommandHeader {
    Command type;
    u32 size; // of the whole command, a multiple of 8
};

// The argument records, one per command: the recorder writes them and replay reads them.
// Followed by the group's bytes of the context state.
struct StateArgs {
    u32 group;
    u32 unused; // keeps the state's pointers 8-aligned
};
struct DrawArgs {
    UINT vertex_count, start_vertex;
};
struct DrawIndexedArgs {
    UINT index_count, start_index;
    INT base_vertex;
};
struct DrawInstancedArgs {
    UINT vertex_count, instance_count, start_vertex, start_instance;
};
struct DrawIndexedInstancedArgs {
    UINT index_count, instance_count, start_index;
    INT base_vertex;
    UINT start_instance;
};
struct DispatchArgs {
    UINT x, y, z;
};
struct ClearTargetArgs {
    ID3D11RenderTargetView *view;
    FLOAT colour[4];
};
struct ClearDepthArgs {
    ID3D11DepthStencilView *view;
    UINT flags;
    FLOAT depth;
    UINT stencil;
};
// CLEAR_UAV_UINT's values as they are, CLEAR_UAV_FLOAT's as the floats' bits.
struct ClearUavArgs {
    ID3D11UnorderedAccessView *view;
    u32 values[4];
};
// Followed by `size` bytes to write.
struct DynamicWriteArgs {
    ID3D11Resource *resource;
    u32 type;
    u32 size;
};
// Followed by `size` bytes of the subresource's data.
struct UpdateArgs {
    ID3D11Resource *resource;
    u32 subresource;
    u32 has_box;
    D3D11_BOX box;
    u32 row_pitch;
    u32 depth_pitch;
    u64 size;
};
struct CopyResourceArgs {
    ID3D11Resource *destination, *source;
};
struct CopyRegionArgs {
    ID3D11Resource *destination, *source;
    u32 destination_subresource, x, y, z, source_subresource, has_box;
    D3D11_BOX box;
};
struct ResolveArgs {
    ID3D11Resource *destination, *source;
    u32 destination_subresource, source_subresource, format;
};
struct GenerateMipsArgs {
    ID3D11ShaderResourceView *view;
};
// BEGIN and END.
struct QueryArgs {
    ID3D11Asynchronous *query;
};
struct ExecuteArgs {
    CommandList *list;
};

// What a deferred context recorded: its calls as commands in one byte stream, and the objects
// they name, each with a reference of the recording's own.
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
