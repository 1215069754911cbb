/*
 * Runs FileQueue against real files in a scratch directory, looking at results, at the request
 * records it keeps and at its fatal errors. Requests are submitted through static functions that
 * return an id, which is waited for and then released. Where order or cancellation matters,
 * hold_queue first parks the queue's thread in the open of "gate", so whatever is submitted next
 * stays pending until gate.release. Calls meant to end in a crash go through CrashCapture, which
 * hands back the exit code and the report.
 */
#include "file_queue_fixture.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/stream_descriptor.h"
#include "foundation/utility/log_capture.h"
#include "support/crash_capture.h"

#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

TEST_F(FileQueueTest, RequestsAreServedInSubmissionOrder) {
    dir.write("a", "A");
    dir.write("b", "B");
    std::mutex m;
    std::vector<std::string> order;
    // Replaces the fixture's hook, so it has to wait at the gate itself. It is set before the
    // first request, and it takes the lock only after the gate, when the path is about to be
    // recorded.
    fs.before_open = [&](const char *path) {
        if (std::string(path) == "gate") gate.wait();
        std::lock_guard<std::mutex> l(m);
        order.push_back(path);
    };
    const u32 held = hold_queue();
    const u32 a = FileQueue::open_input(&fs, "a");
    const u32 b = FileQueue::open_input(&fs, "b");
    // Not a matter of timing: the thread is still inside the open of "gate", so b cannot have been
    // served.
    EXPECT_FALSE(FileQueue::is_done(b));
    gate.release();
    // Waiting for the later request first means that a is already finished when its own wait
    // comes.
    FileQueue::wait(b);
    FileQueue::wait(a);
    EXPECT_EQ(order, (std::vector<std::string>{"gate", "a", "b"}));
    EXPECT_TRUE(FileQueue::is_done(b)); // observed once, answered from the record after
    EXPECT_TRUE(FileQueue::is_done(b));
    for (u32 id : {held, a, b})
        FileQueue::release(id);
}

TEST_F(FileQueueTest, AReadReleasedBeforeCompletionNeverWritesItsDestination) {
    dir.write("data", "0123456789");
    DiskFile file = open_file("data");
    const u32 held = hold_queue();
    char destination[4] = {'x', 'x', 'x', 'x'};
    const u32 read = FileQueue::read(file, 2, destination, 4, true);
    FileQueue::release(read); // not finished: only marked
    // Both the held open and the released read still have a record, since release could not drop a
    // read that had yet to be served.
    ASSERT_EQ(queue->requests.size(), 2u);
    gate.release();

    // A later completion collects the cancelled read once the queue has finished it.
    char later[4] = {};
    // Submitted after the cancelled read and served in order, so once this one is done the queue
    // has passed the other.
    const u32 marker = FileQueue::read(file, 0, later, 4, false);
    FileQueue::wait(marker);
    EXPECT_EQ(std::string(later, 4), "0123");
    EXPECT_EQ(std::string(destination, 4), "xxxx");
    FileQueue::release(marker);
    FileQueue::wait(held);
    FileQueue::release(held);
    EXPECT_TRUE(queue->requests.empty());
    // One each for the held open, the cancelled read and the marker.
    EXPECT_EQ(queue->free_semaphores.size(), 3u); // every completion semaphore came back for reuse

    CrashCapture capture;
    // The record is gone, and asking about an unknown id is fatal, unlike releasing one.
    EXPECT_EQ(capture.exit_code_of([&] { FileQueue::is_done(read); }), EXIT_CODE_CRASH);
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].message, "Internal error: request " + std::to_string(read) + " not found");
    FileQueue::release(read); // an id that is not live is ignored
    os::close_file(file.handle);
}

TEST_F(FileQueueTest, ShortReadsAreLoggedAndLeaveNoStaleBytes) {
    dir.write("data", "0123456789");
    DiskFile file = open_file("data");
    struct Case {
        u64 offset;
        u32 size;
        bool own_buffer;
        std::string expected, line;
    };
    // The x bytes show what was written. A read of size 0 touches nothing and logs nothing. At
    // offset 8 of 10 bytes two are left, so the other two of the four become 0; at offset 100 all
    // four do.
    const Case cases[] = {
        {0, 0, true, "xxxx", ""},
        {8, 4, true, std::string("89\0\0", 4), "Read 2 bytes, instead of 4 for file unknown"},
        {100, 4, false, std::string(4, '\0'),
         "Read 0 bytes, instead of 4 for file unknown. The file is possibly"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        LogCapture log;
        char destination[4] = {'x', 'x', 'x', 'x'};
        const u32 id = FileQueue::read(file, c.offset, destination, c.size, c.own_buffer);
        FileQueue::wait(id);
        FileQueue::release(id);
        EXPECT_EQ(std::string(destination, 4), c.expected);
        if (c.line.empty()) {
            EXPECT_EQ(log.text(), "");
        } else {
            // The expected line is a beginning, so it is searched for rather than compared whole.
            EXPECT_NE(log.text().find("error:   [FILE_QUEUE] " + c.line), std::string::npos) << log.text();
        }
    }
    os::close_file(file.handle);
}

TEST_F(FileQueueTest, InputArchivesSpanTheStreamOrTheDescriptorsWindow) {
    const std::string bytes = counting_bytes(100);
    dir.write("data", bytes);
    // Raw memory, because make_input_archive constructs the archive in place. The destructor
    // therefore has to be called by hand, and before the storage is used for the second archive.
    alignas(InputArchive) unsigned char storage[sizeof(InputArchive)];

    StreamDescriptor whole(&fs, "data");
    EXPECT_STREQ(whole.path, "data");
    EXPECT_EQ(whole.size, StreamDescriptor::WHOLE_FILE);
    FileQueue::make_input_archive(whole, reinterpret_cast<InputArchive *>(storage));
    InputArchive *archive = reinterpret_cast<InputArchive *>(storage);
    EXPECT_TRUE(queue->requests.empty()); // the request was released
    EXPECT_EQ(archive->base, 0u);
    ASSERT_EQ(archive->size, 100u);
    std::string read(100, 0);
    archive->read(read.data(), 100);
    EXPECT_EQ(read, bytes);
    archive->~InputArchive();

    StreamDescriptor window(&fs, "data");
    // The window covers bytes 10 to 29 of the file, and the archive's base and size must repeat
    // it.
    window.offset = 10;
    window.size = 20;
    FileQueue::make_input_archive(window, archive);
    EXPECT_EQ(archive->base, 10u);
    EXPECT_EQ(archive->size, 20u);
    read.assign(20, 0);
    archive->read(read.data(), 20);
    EXPECT_EQ(read, bytes.substr(10, 20));
    archive->~InputArchive();
}

TEST_F(FileQueueTest, FailedOpensAreFatalWhenTheResultIsTaken) {
    LogCapture log;
    StreamDescriptor missing(&fs, "missing");
    const std::string long_path(300, 'p');
    StreamDescriptor too_long(&fs, long_path.c_str());
    // The descriptor keeps the first 255 of the 300 bytes, and that shortened path opens the fatal
    // message below, while the error inside it quotes the path in full.
    EXPECT_EQ(std::string(too_long.path), long_path.substr(0, 255));
    EXPECT_NE(log.text().find("error:   [FileSystem] Path is longer than 255 bytes `ppp"), std::string::npos);

    struct Case {
        const StreamDescriptor &descriptor;
        std::string message;
    };
    const Case cases[] = {
        {missing, "Failed to open the file 'missing' due to the error 'File does not exist `missing`'"},
        {too_long, "Failed to open the file '" + long_path.substr(0, 255) +
                       "' due to the error 'Path is longer than 255 bytes `" + long_path + "`'"},
    };
    for (const Case &c : cases) {
        // Waiting for a failed open is harmless; the crash comes when its result is taken.
        FileQueue::wait(c.descriptor.request_id);
        CrashCapture capture;
        EXPECT_EQ(capture.exit_code_of([&] { FileQueue::open_input_result(c.descriptor.request_id); }),
                  EXIT_CODE_CRASH);
        ASSERT_EQ(capture.reports.size(), 1u);
        EXPECT_EQ(capture.reports[0].message, c.message);
        // A failed request keeps its record until it is released, like any other.
        FileQueue::release(c.descriptor.request_id);
    }
}

TEST_F(FileQueueTest, DestructionLeavesPendingRequestsUnservedAndFreesThem) {
    dir.write("data", "0123456789");
    DiskFile file = open_file("data");
    DiskFile closed_later = open_file("data");
    hold_queue();
    char destination[4] = {'x', 'x', 'x', 'x'};
    FileQueue::read(file, 0, destination, 4, true);
    FileQueue::open_input(&fs, "data");
    FileQueue::close(closed_later);

    // reset() clears the unique_ptr before it runs the destructor, so the queue has to be reached
    // through a plain pointer meanwhile.
    FileQueue *q = queue.get();
    // Destruction runs on another thread to leave this one free to open the gate.
    std::thread destroy([&] { queue.reset(); });
    // The gate may open only once quit is set; otherwise the thread could go on to serve the
    // pending requests, and the untouched destination below would be down to luck.
    ASSERT_TRUE(eventually([&] { return q->quit.load() != 0; }));
    gate.release();
    destroy.join();
    EXPECT_EQ(file_queue_globals::file_queue, nullptr);
    EXPECT_EQ(std::string(destination, 4), "xxxx");
    EXPECT_FALSE(descriptor_is_open(closed_later.handle)); // a close that was never served still closes
    os::close_file(file.handle);
}

TEST_F(FileQueueTest, ReadSyncWorksWithAndWithoutTheQueue) {
    dir.write("data", "0123456789");
    DiskFile file = open_file("data");
    char through_queue[3] = {}, direct[3] = {};
    FileQueue::read_sync(file, 3, through_queue, 3);
    // The synchronous read leaves no record behind, so there is no id for the caller to release.
    EXPECT_TRUE(queue->requests.empty());
    // From here on no queue exists, and read_sync has to fetch the bytes itself.
    queue.reset();
    FileQueue::read_sync(file, 5, direct, 3);
    EXPECT_EQ(std::string(through_queue, 3), "345");
    EXPECT_EQ(std::string(direct, 3), "567");
    os::close_file(file.handle);
}

} // namespace
