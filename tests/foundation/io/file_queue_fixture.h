#pragma once

#include "foundation/io/file_queue.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"
#include "support/test_file_system.h"

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace tarrowen::test {

// Holds the queue's thread inside an open of the path "gate" until released, so that later requests
// stay pending. It opens by itself after a long time, so that a fault fails a test instead of hanging.
struct Gate {
    void wait() {
        std::unique_lock<std::mutex> l(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(l, std::chrono::seconds(20), [&] { return open; });
    }
    void release() {
        std::lock_guard<std::mutex> l(mutex);
        open = true;
        changed.notify_all();
    }
    void wait_entered() {
        std::unique_lock<std::mutex> l(mutex);
        changed.wait_for(l, std::chrono::seconds(20), [&] { return entered; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool open = false, entered = false;
};

// The global allocators, a thread manager and a file queue, and a scratch directory with a file
// system over it whose open of "gate" blocks on the gate.
class FileQueueTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    void SetUp() override {
        manager = std::make_unique<ThreadManager>(memory_globals::default_allocator(), "main");
        fs.before_open = [this](const char *path) {
            if (std::string(path) == "gate") gate.wait();
        };
        if (with_queue) queue = std::make_unique<FileQueue>(*manager);
    }
    void TearDown() override {
        gate.release();
        queue.reset();
        manager.reset();
    }

    // Submits the open that holds the queue's thread, and returns once the thread is inside it.
    u32 hold_queue() {
        u32 id = FileQueue::open_input(&fs, "gate");
        gate.wait_entered();
        return id;
    }

    DiskFile open_file(const std::string &name) {
        DiskFileResult r = fs.open_input(name.c_str());
        EXPECT_EQ(r.error, nullptr);
        return r.file;
    }

    bool with_queue = true;
    TempDirectory dir;
    TestFileSystem fs{dir.path};
    Gate gate;
    std::unique_ptr<ThreadManager> manager;
    std::unique_ptr<FileQueue> queue;
};

// Polls until the condition holds; false after a generous time.
template <typename F> bool eventually(F &&condition) {
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Whether the descriptor still names an open file (a closed one fails F_GETFD).
inline bool descriptor_is_open(os::FileHandle fd) {
    return fcntl(fd, F_GETFD) != -1;
}

inline std::string counting_bytes(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = char(i * 7 + i / 251);
    return s;
}

} // namespace tarrowen::test
