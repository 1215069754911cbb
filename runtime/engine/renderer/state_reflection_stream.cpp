/*
 * Keeps a set of command streams that are filled, emptied and filled again, so the memory they
 * have grown to serves the next round too.
 */
#include "engine/renderer/state_reflection_stream.h"

namespace tarrowen {

namespace {

void empty(CommandStream &s) {
    s.size = 0;
    s.read_position = 0;
}

} // namespace

StateReflectionStream::StateReflectionStream(Allocator &backing)
    : create_destroy_allocator("create_destroy", backing), update_allocator("update", backing),
      owner(nullptr), id(NO_ID), streams_in_use(1), update_streams(update_allocator),
      create_stream(create_destroy_allocator, INITIAL_CAPACITY, nullptr),
      destroy_stream(create_destroy_allocator, INITIAL_CAPACITY, nullptr) {
    update_stream(0);
}

StateReflectionStream::~StateReflectionStream() {
    // The array holds bare pointers, so each stream has to be deleted before the array drops them.
    for (CommandStream *s : update_streams)
        make_delete(update_allocator, s);
    update_streams.set_capacity(0);
}

CommandStream &StateReflectionStream::update_stream(u32 i) {
    // Growth fills the gaps: asking for stream 3 when only stream 0 exists makes 1, 2 and 3, and
    // streams_in_use becomes 4.
    while (update_streams.size() <= i)
        update_streams.push_back(make_new<CommandStream>(
            update_allocator, update_allocator, u32(INITIAL_CAPACITY), static_cast<RpsDataPool *>(nullptr)));
    if (streams_in_use < i + 1) streams_in_use = i + 1;
    return *update_streams[i];
}

void StateReflectionStream::reset() {
    // Streams past streams_in_use are already empty, because update_stream raises that number
    // whenever it hands one out.
    for (u32 i = 0; i < streams_in_use && i < update_streams.size(); ++i)
        empty(*update_streams[i]);
    streams_in_use = 1;
    empty(create_stream);
    empty(destroy_stream);
    id = NO_ID;
}

} // namespace tarrowen
