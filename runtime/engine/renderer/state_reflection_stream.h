#pragma once

#include "engine/renderer/device/command_stream.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

// The head of every record in these streams: the render object's class and id. Each class
// declares its records' payloads with this head first.
struct StateRecordHead {
    u32 class_id;
    u32 object_id;
};

// The streams one world writes its render objects' changes into during a frame: creations and
// destructions, and update streams (stream 0 for the main thread, more reserved for jobs). The
// render world pools these and hands one to each world; the world resets it at the start of its
// update.
class StateReflectionStream {
public:
    enum : u32 { NO_ID = 0xFFFFFFFF, INITIAL_CAPACITY = 1024 };

    explicit StateReflectionStream(Allocator &backing);
    ~StateReflectionStream();
    StateReflectionStream(const StateReflectionStream &) = delete;
    StateReflectionStream &operator=(const StateReflectionStream &) = delete;

    // Empties every stream in use without shrinking any; one update stream stays in use.
    void reset();
    // Update stream i, made when it does not exist yet; the streams in use grow to include it.
    CommandStream &update_stream(u32 i);

    ChildAllocator create_destroy_allocator; // "create_destroy"
    ChildAllocator update_allocator;         // "update"
    void *owner;
    u32 id; // the taker's frame number; NO_ID when free
    u32 streams_in_use;
    Array<CommandStream *> update_streams;
    CommandStream create_stream;
    CommandStream destroy_stream;
};

// The render world's name for the same object.
using StateReflectionBuffer = StateReflectionStream;

} // namespace tarrowen
