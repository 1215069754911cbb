/*
 * Runs commands on a thread of its own: `push` feeds the input ring, the thread executes each
 * command and puts it on the output ring, and `update` completes it on the calling thread.
 * Commands that find the input ring full wait in `overflow`, which both `push` and the thread move
 * on under `overflow_lock`. A null command stops the thread.
 */
#include "foundation/thread/command_thread.h"

#include <cstdio>

namespace tarrowen {

// A record takes 16 bytes and one stays free: a capacity of 64 gives 1024 bytes and room for 63
// commands. The thread starts in the body, after the queues it uses are built.
CommandThread::CommandThread(Allocator &allocator_, ThreadManager &thread_manager_, u32 capacity,
                             const char *name_)
    : allocator(&allocator_), thread_manager(&thread_manager_), running(0), thread_id(0),
      thread_handle(nullptr), input(allocator_, capacity * 16, "command thread input queue"),
      output(allocator_, capacity * 16, "command thread output queue"), overflow(allocator_) {
    snprintf(name, sizeof name, "%s", name_);
    thread_id = thread_manager->start_thread(name, thread_entry, this, -1, NO_AFFINITY);
    thread_handle = thread_manager->thread_handle(thread_id);
    running = 1;
}

CommandThread::~CommandThread() {
    if (running) {
        push(nullptr);
        // The thread blocks while the output ring is full, and only the owner drains it: without
        // this, commands finished after the last update would hold the thread (and us) forever.
        while (os::wait_for_thread(thread_handle, 10) == os::WAIT_TIMEOUT)
            destroy_all(output);
        os::close_thread_handle(thread_handle);
        thread_handle = nullptr;
        running = 0;
    }
    destroy_all(input);
    destroy_all(output);
    // Commands pushed behind a stop command never reached the ring; they are never executed.
    for (; !overflow.empty(); overflow.pop_front())
        destroy(overflow.front());
}

void CommandThread::destroy(Command *command) {
    if (command) make_delete(*allocator, command);
}

void CommandThread::destroy_all(CommandQueue &queue) {
    Command *command;
    while (queue.take_or_hold(command))
        destroy(command);
    queue.mark_drained();
}

void CommandThread::move_overflow_into_input() {
    while (!overflow.empty() && input.try_push(overflow.front()))
        overflow.pop_front();
}

// Never waits for room in the ring. Older overflow goes first and the ring is tried only once that
// is empty, so commands keep their order.
void CommandThread::push(Command *command) {
    ScopedLock l(overflow_lock);
    move_overflow_into_input();
    if (overflow.empty() && input.try_push(command)) return;
    overflow.push_back(command);
}

void CommandThread::update() {
    Command *command;
    while (output.take_or_hold(command))
        if (command->complete()) destroy(command);
    output.mark_drained();
}

void CommandThread::thread_entry(void *user_data) {
    static_cast<CommandThread *>(user_data)->run();
}

void CommandThread::run() {
    for (;;) {
        {
            ScopedLock l(overflow_lock);
            // Without this, commands left in `overflow` would sit there until the next `push` once
            // the ring has run dry.
            move_overflow_into_input();
        }
        input.has_data.wait();
        Command *command;
        while (input.take_or_hold(command)) {
            if (!command) return;
            command->execute();
            output.push_blocking(command);
        }
        input.mark_drained();
    }
}

} // namespace tarrowen
