/*
 * Reads the kernel's text list of input devices and turns each block of lines into at most one
 * typed entry. Both public functions push bytes into a ListParser, which collects a line, stores
 * names and bitmaps in the current block, and classifies that block at a blank line or at the end.
 * The partial line and block survive between feeds, so a chunk may break off anywhere. finish must
 * follow the last feed, or a block without a closing blank line is lost.
 */
#include "foundation/os/input_devices.h"

#include "foundation/utility/format_bounded_utf8.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

namespace tarrowen::os {

namespace {

// KEY_MAX is itself a valid bit, so this rounds KEY_MAX + 1 bits up to whole words.
enum : u32 { KEY_WORDS = (KEY_MAX + 64) / 64, LINE_SIZE = 1024 };

// One device block of the list, its bitmaps as 64-bit words, lowest bits first.
struct DeviceBlock {
    char name[260];
    u64 ev, rel, abs, prop;
    u64 key[KEY_WORDS];
};

// Bit 65 is bit 1 of words[1]. For the single-word bitmaps, `bit` must stay below 64.
bool has(const u64 *words, u32 bit) {
    return (words[bit / 64] >> (bit % 64)) & 1;
}

// A bitmap is written as hexadecimal words, the highest first.
void parse_bitmap(const char *text, u64 *words, u32 word_count) {
    const char *tokens[KEY_WORDS * 2];
    u32 n = 0;
    for (const char *p = text; *p && n < KEY_WORDS * 2;) {
        while (*p == ' ')
            ++p;
        if (!*p) break;
        tokens[n++] = p;
        while (*p && *p != ' ')
            ++p;
    }
    for (u32 i = 0; i < n; ++i) {
        // With three tokens, the first goes to words[2] and the last to words[0]. Words beyond the
        // array are dropped.
        const u32 word = n - 1 - i;
        if (word < word_count) words[word] = strtoull(tokens[i], nullptr, 16);
    }
}

// The order of the tests matters, because a device can satisfy several of them; the first match
// wins.
u32 classify(const DeviceBlock &d) {
    const bool keys = has(&d.ev, EV_KEY), rel = has(&d.ev, EV_REL), abs = has(&d.ev, EV_ABS);
    const bool xy_rel = rel && has(&d.rel, REL_X) && has(&d.rel, REL_Y);
    const bool xy_abs = abs && has(&d.abs, ABS_X) && has(&d.abs, ABS_Y);
    if (keys && has(d.key, BTN_GAMEPAD)) return INPUT_DEVICE_GAMEPAD;
    if (keys && has(d.key, BTN_JOYSTICK)) return INPUT_DEVICE_JOYSTICK;
    if (xy_rel && has(d.key, BTN_MOUSE)) return INPUT_DEVICE_MOUSE;
    // A touchpad moves the pointer like a mouse; a touch screen or a pen points at the screen.
    if (xy_abs && has(d.key, BTN_TOOL_FINGER) && !has(&d.prop, INPUT_PROP_DIRECT)) return INPUT_DEVICE_MOUSE;
    // Touchpads commonly report BTN_TOUCH too, so they must have been picked out above.
    if (xy_abs && (has(d.key, BTN_TOUCH) || has(d.key, BTN_TOOL_PEN))) return INPUT_DEVICE_SCREEN_POINTER;
    // Escape, the digit row and the first letters: what every keyboard has.
    if (keys && (d.key[0] & 0xFFFFFFFEull) == 0xFFFFFFFEull) return INPUT_DEVICE_KEYBOARD;
    if (keys || rel || abs) return INPUT_DEVICE_GENERIC;
    // Zero makes end_block leave the device out of the result.
    return 0;
}

// Reads the list as it arrives, line by line. Lines longer than LINE_SIZE are cut; no line it
// reads comes near that.
class ListParser {
public:
    ListParser(InputDevice *out, u32 capacity)
        : out(out), capacity(capacity), count(0), length(0), open(false), block() {}

    void feed(const char *bytes, u64 n) {
        for (u64 i = 0; i < n; ++i) {
            if (bytes[i] == '\n') {
                end_line();
            } else if (length < LINE_SIZE - 1) {
                // Stops one short of LINE_SIZE to leave room for the terminator that end_line
                // writes.
                line[length++] = bytes[i];
            }
        }
    }

    // Returns how many devices were written.
    u32 finish() {
        // Handles a last line that has no newline.
        if (length) end_line();
        end_block();
        return count;
    }

private:
    void end_line() {
        line[length] = 0;
        length = 0;
        if (!line[0]) {
            end_block();
            return;
        }
        // Any non-blank line opens a block, even one whose prefix is not read here.
        open = true;
        if (strncmp(line, "N: Name=", 8) == 0) {
            const char *name = line + 8;
            u64 n = strlen(name);
            // The length test keeps a lone quote from counting as both the opening and the closing
            // one.
            if (n >= 2 && name[0] == '"' && name[n - 1] == '"') {
                ++name;
                n -= 2;
            }
            format_bounded_utf8(block.name, sizeof block.name, "%.*s", int(n), name);
        } else if (strncmp(line, "B: ", 3) == 0) {
            const char *bitmap = line + 3;
            if (strncmp(bitmap, "EV=", 3) == 0) parse_bitmap(bitmap + 3, &block.ev, 1);
            if (strncmp(bitmap, "KEY=", 4) == 0) parse_bitmap(bitmap + 4, block.key, KEY_WORDS);
            if (strncmp(bitmap, "REL=", 4) == 0) parse_bitmap(bitmap + 4, &block.rel, 1);
            if (strncmp(bitmap, "ABS=", 4) == 0) parse_bitmap(bitmap + 4, &block.abs, 1);
            if (strncmp(bitmap, "PROP=", 5) == 0) parse_bitmap(bitmap + 5, &block.prop, 1);
        }
    }

    void end_block() {
        if (!open) return;
        const u32 type = classify(block);
        // Once `out` is full, further blocks are still parsed but not stored, so the count never
        // exceeds `capacity`.
        if (type && count < capacity) {
            InputDevice &d = out[count++];
            d = {};
            d.type = type;
            // Reads as many bytes as product_name holds, so that array must not be larger than
            // block.name.
            memcpy(d.product_name, block.name, sizeof d.product_name);
        }
        // Without this reset, a device with no ABS line would inherit the axes of the one before
        // it.
        block = {};
        open = false;
    }

    InputDevice *out;
    u32 capacity;
    u32 count;
    char line[LINE_SIZE];
    u32 length;
    bool open; // a block has begun
    DeviceBlock block;
};

} // namespace

u32 parse_input_devices(const char *text, InputDevice *out, u32 capacity) {
    ListParser parser(out, capacity);
    parser.feed(text, strlen(text));
    return parser.finish();
}

// Returns 0 both when the list cannot be opened and when it yields no device. A read error ends
// the loop, and what was parsed so far is kept.
u32 input_devices(InputDevice *out, u32 capacity) {
    const int fd = open("/proc/bus/input/devices", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ListParser parser(out, capacity);
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        parser.feed(chunk, u64(n));
    }
    close(fd);
    return parser.finish();
}

} // namespace tarrowen::os
