// Typed console input: any bytes from the terminal (text, broken UTF-8, key sequences, control
// characters) must keep the command window's input within its 256 units and every taken line
// within its 256 bytes.
#include "foundation/memory/allocator.h"
#include "foundation/os/console_terminal.h"
#include "foundation/utility/console.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace tarrowen;

namespace {
class MallocAllocator : public Allocator {
public:
    MallocAllocator() : Allocator(nullptr, 1) {}
    MemoryBlock allocate(u64 size, u32) override { return {malloc(size), size}; }
    u64 deallocate(void *p) override {
        free(p);
        return 0;
    }
    u64 allocated_size(void *) override { return 0; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static MallocAllocator allocator;
    static int keys[2] = {-1, -1};
    if (keys[0] < 0) {
        if (pipe(keys) != 0) abort();
        os::console_set_files(keys[0], open("/dev/null", O_WRONLY));
        console::create_console(allocator, false);
    }
    // Fed in small pieces, as typing arrives frame by frame. Overruns of the input or of a line
    // are the sanitizer's to find.
    CommandWindow &window = *console::command_window();
    for (size_t at = 0; at < size && at < 8192;) {
        size_t n = size - at < 97 ? size - at : 97;
        if (write(keys[1], data + at, n) != ssize_t(n)) abort();
        at += n;
        CommandWindow::update();
        char line[COMMAND_WINDOW_LINE_SIZE];
        for (u32 lines = 0; lines < COMMAND_WINDOW_INPUT_SIZE; ++lines)
            CommandWindow::read_line(line);
        if (window.input_length > COMMAND_WINDOW_INPUT_SIZE) abort();
    }
    CommandWindow::update(); // what is left goes before the next input
    window.input_length = 0;
    return 0;
}
