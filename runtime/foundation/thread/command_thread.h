#pragma once

#include "foundation/collection/queue.h"
#include "foundation/thread/command_queue.h"
#include "foundation/thread/thread_manager.h"

namespace tarrowen {

// A unit of work for a CommandThread: `execute` runs on the command thread, `complete` on the owner's
// thread in `update`; true hands the command back to the command thread to destroy and free through
// its allocator, false keeps it with the owner. Data shared by the two belongs to the command.
class Command {
public:
    virtual ~Command() {}
    virtual void execute() = 0;
    virtual bool complete() = 0;
};

// A worker thread that executes commands in push order and hands each finished one back to the owner's
// `update`. Pushing never blocks: commands that do not fit the input ring wait in an unbounded
// overflow queue. A null command stops the thread. Exactly two threads use it: the owner (push,
// update, destructor) and the command thread.
class CommandThread {
public:
    // Both rings hold `capacity` x 16 bytes (capacity - 1 commands).
    CommandThread(Allocator &allocator, ThreadManager &thread_manager, u32 capacity, const char *name);
    // Stops the thread behind every command pushed so far, then destroys the commands it left.
    ~CommandThread();
    CommandThread(const CommandThread &) = delete;
    CommandThread &operator=(const CommandThread &) = delete;

    void push(Command *command);
    // On the owner's thread: completes every finished command.
    void update();

    Allocator *allocator;
    ThreadManager *thread_manager;
    u8 running;
    char name[32];
    u32 thread_id;
    os::ThreadHandle thread_handle;
    CommandQueue input;  // owner to command thread
    CommandQueue output; // command thread to owner
    Queue<Command *> overflow;
    Mutex overflow_lock; // guards overflow and pushes into input

private:
    static void thread_entry(void *user_data);
    void run();
    void move_overflow_into_input();
    void destroy(Command *command);
    void destroy_all(CommandQueue &queue);
};

} // namespace tarrowen
