#pragma once

#include "foundation/memory/allocator.h"
#include "foundation/thread/event.h"

namespace tarrowen {

class Command;

// A bounded ring of command pointers in one byte buffer, 16 bytes per record: an 8-byte link word
// holding the address of the 8-byte command pointer. A record that starts fewer than 17 bytes
// before the end keeps its link word there and its pointer at the start of the buffer. read == write
// means empty, so a ring of n records holds at most n - 1.
//
// The two manual-reset events follow the ring: a push into an empty ring resets `empty` and sets
// `has_data`; the consumer does the reverse when it has drained the ring (`mark_drained`).
struct CommandQueue {
    // `size` is a whole number of records: anything else is an assertion.
    CommandQueue(Allocator &allocator, u32 size, const char *name);
    // Frees the buffer; destroys no command (the owner drains the queue first).
    ~CommandQueue();
    CommandQueue(const CommandQueue &) = delete;
    CommandQueue &operator=(const CommandQueue &) = delete;

    // False when the ring is full.
    bool try_push(Command *command);
    // When the ring is full, waits until the consumer has drained it completely.
    void push_blocking(Command *command);

    // Takes the oldest record into `command`; false when the ring is empty, in which case the lock is
    // still held and the caller ends with `mark_drained`. Otherwise the lock is released.
    bool take_or_hold(Command *&command);
    // With the lock held by a failed take: has_data reset, empty set, lock released.
    void mark_drained();

    Allocator *allocator;
    u8 *begin;
    u32 size; // usable bytes
    u8 *write;
    u8 *read;
    Mutex lock; // guards the ring and the events' transitions
    Event empty;
    Event has_data;

private:
    void note_push_into_empty();
    bool find_room() const;
    void store(Command *command);
};

} // namespace tarrowen
