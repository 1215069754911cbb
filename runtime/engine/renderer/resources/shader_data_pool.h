#pragma once

#include "engine/renderer/resources/shader_context_layout.h"

namespace tarrowen {

// An instance's copy of one shader's constant data and resource bindings, laid out as the shader's
// default data.
struct ShaderDataBlock {
    const ShaderResourceContext *contexts;
    u32 context_count;
    u8 *data; // owned, 16-byte aligned
    u32 capacity;
    u32 buffer_count;
    const ShaderConstantBufferVariables *buffers;
};

// Recycles data blocks in three size classes so that re-instantiated shaders reuse their memory.
class ShaderDataPool {
public:
    enum : u32 { CLASS_COUNT = 3 };
    static constexpr u32 CLASS_SIZES[CLASS_COUNT] = {128, 512, 1024};

    explicit ShaderDataPool(Allocator &a);
    ~ShaderDataPool();
    ShaderDataPool(const ShaderDataPool &) = delete;
    ShaderDataPool &operator=(const ShaderDataPool &) = delete;

    // A pooled block of the size's class, or a new empty one (capacity 0).
    ShaderDataBlock *allocate(u32 size);
    // Takes the block back into its capacity's class; false above the largest class, the caller
    // then frees it (`destroy`).
    bool free(ShaderDataBlock *block);
    // Frees a block and its data.
    void destroy(ShaderDataBlock *block);
    void clear();

    Array<ShaderDataBlock *> free_lists[CLASS_COUNT];
    u32 free_count, reused, created, live;
    Allocator *allocator;
};

} // namespace tarrowen
