#include "foundation/thread/command_queue.h"

#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {

enum : u32 { RECORD_SIZE = 16, WORD = 8 };

// The wrap rule counts on whole records: with a partial record at the end, a write that wraps
// lands on a record that has not been read.
static u32 checked_size(u32 size, const char *name) {
    TW_ASSERT(size && size % RECORD_SIZE == 0, "Command queue `%s`: size %u is not a multiple of %u", name,
              size, u32(RECORD_SIZE));
    return size;
}

CommandQueue::CommandQueue(Allocator &allocator_, u32 size_, const char *name)
    : allocator(&allocator_), size(checked_size(size_, name)), empty(true, true, name),
      has_data(true, false, name) {
    // The slack word keeps a link word stored near the end inside the buffer.
    begin = static_cast<u8 *>(allocator->allocate(u64(size) + WORD, 4).pointer);
    write = begin;
    read = begin;
}

CommandQueue::~CommandQueue() {
    allocator->deallocate(begin);
}

void CommandQueue::note_push_into_empty() {
    if (read == write) {
        empty.reset();
        has_data.set();
    }
}

static bool wraps(const CommandQueue &q) {
    return q.size - u32(q.write - q.begin) < RECORD_SIZE + 1;
}

// A record that must wrap keeps its link word at `write` and puts its pointer at the start.
bool CommandQueue::find_room() const {
    if (!wraps(*this)) return !(write < read && read - write <= RECORD_SIZE);
    return read - begin >= RECORD_SIZE + 1;
}

void CommandQueue::store(Command *command) {
    u8 *pointer = wraps(*this) ? begin : write + WORD;
    memcpy(write, &pointer, WORD);
    memcpy(pointer, &command, WORD);
    write = pointer + WORD;
}

bool CommandQueue::try_push(Command *command) {
    ScopedLock l(lock);
    note_push_into_empty();
    if (!find_room()) return false;
    store(command);
    return true;
}

void CommandQueue::push_blocking(Command *command) {
    for (;;) {
        lock.lock();
        note_push_into_empty();
        if (find_room()) break;
        lock.unlock();
        empty.wait();
    }
    store(command);
    lock.unlock();
}

bool CommandQueue::take_or_hold(Command *&command) {
    lock.lock();
    if (read == write) return false;
    u8 *pointer;
    memcpy(&pointer, read, WORD);
    memcpy(&command, pointer, WORD);
    read = pointer + WORD;
    lock.unlock();
    return true;
}

void CommandQueue::mark_drained() {
    has_data.reset();
    empty.set();
    lock.unlock();
}

} // namespace tarrowen
