// The stand-in CUE SDK (README.md).
#include "ledhue/cue_sdk.h"
#include "cue_sdk_control.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

// Unmangled names and default visibility, so that dlsym finds each call by its plain name.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex mutex; // guards everything below
std::condition_variable released;
std::string journal;
// Keyed by the call's name as text. A name without an entry leaves error 0.
std::map<std::string, int> errors;
bool hold_colors = false;
// Atomic because cue_stand_in_color_calls reads it without taking the mutex.
std::atomic<int> color_calls{0};
// Static TLS: the sanitizers' tracking of dynamic TLS in libraries loaded at run time breaks their
// leak check at exit once another thread has used it.
__attribute__((tls_model("initial-exec"))) thread_local int last_error = 0;

// The same device index selects an entry here and in POSITIONS, and DEVICE_COUNT bounds both, so
// the three must change together. The second device has a null text and no LEDs, which gives
// callers that edge case.
const CueDeviceInfo DEVICES[] = {
    {2, "Test Keyboard", 1, 2, 1, 3},
    {9, nullptr, 0, 0, 0, 0},
};
const CueLedPosition KEYBOARD_LEDS[] = {
    {12, 1.9, 10.5, 5.5, 2.7},
    {13, -2.7, 20.5, 5.5, 2.2},
    {14, 0.0, 30.99, 5.0, 2.0},
};
// The 3 must equal the number of entries in KEYBOARD_LEDS, since readers have only this count to
// stop at.
const CueLedPositions POSITIONS[] = {{3, KEYBOARD_LEDS}, {0, nullptr}};
const int DEVICE_COUNT = 2;

// Journals the call and sets the error it leaves.
__attribute__((format(printf, 2, 3))) void record(const char *function, const char *format, ...) {
    char arguments[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut, which a colour call with many LEDs can reach; its line
    // then ends early but still gets its newline.
    vsnprintf(arguments, sizeof arguments, format, args);
    va_end(args);
    // Taken once for all three appends, so lines from different threads never mix. The formatting
    // above needs no lock, as its buffer is on the caller's stack.
    std::lock_guard<std::mutex> lock(mutex);
    journal += function;
    journal += arguments;
    journal += '\n';
    auto error = errors.find(function);
    // Also resets to 0 when no error is set for this call, so an earlier call's error does not
    // linger. It is set only for the calling thread.
    last_error = error == errors.end() ? 0 : error->second;
}

} // namespace

// Declared with the plug-in's types, so that a definition that differs does not compile.
EXPORT CorsairPerformProtocolHandshakeFunction CorsairPerformProtocolHandshake;
EXPORT CorsairGetLastErrorFunction CorsairGetLastError;
EXPORT CorsairGetDeviceCountFunction CorsairGetDeviceCount;
EXPORT CorsairGetDeviceInfoFunction CorsairGetDeviceInfo;
EXPORT CorsairRequestControlFunction CorsairRequestControl;
EXPORT CorsairReleaseControlFunction CorsairReleaseControl;
EXPORT CorsairGetLedIdForKeyNameFunction CorsairGetLedIdForKeyName;
EXPORT CorsairGetLedPositionsFunction CorsairGetLedPositions;
EXPORT CorsairGetLedPositionsByDeviceIndexFunction CorsairGetLedPositionsByDeviceIndex;
EXPORT CorsairSetLedsColorsFunction CorsairSetLedsColors;

EXPORT CueProtocolDetails CorsairPerformProtocolHandshake() {
    record("CorsairPerformProtocolHandshake", "%s", "");
    return {"1.2.3", nullptr, 2, 3, false};
}

EXPORT int CorsairGetLastError() {
    // Neither journaled nor passed through record, which would overwrite the very value being
    // asked for. Each thread sees the error of its own last call.
    return last_error;
}

EXPORT int CorsairGetDeviceCount() {
    record("CorsairGetDeviceCount", "%s", "");
    return DEVICE_COUNT;
}

EXPORT const CueDeviceInfo *CorsairGetDeviceInfo(int device_index) {
    record("CorsairGetDeviceInfo", " %d", device_index);
    // Indexes 0 and 1 answer a static entry that the caller must not free; others, negative ones
    // included, answer null. The error is still the one set for this call's name, not one for the
    // bad index.
    return device_index >= 0 && device_index < DEVICE_COUNT ? &DEVICES[device_index] : nullptr;
}

EXPORT bool CorsairRequestControl(int access_mode) {
    record("CorsairRequestControl", " %d", access_mode);
    return true;
}

EXPORT bool CorsairReleaseControl(int access_mode) {
    record("CorsairReleaseControl", " %d", access_mode);
    return true;
}

EXPORT int CorsairGetLedIdForKeyName(char key_name) {
    record("CorsairGetLedIdForKeyName", " %c", key_name);
    // The id is the character's own code, so 'A' answers 65 and a test can work it out without a
    // table.
    return key_name;
}

EXPORT const CueLedPositions *CorsairGetLedPositions() {
    record("CorsairGetLedPositions", "%s", "");
    return &POSITIONS[0];
}

EXPORT const CueLedPositions *CorsairGetLedPositionsByDeviceIndex(int device_index) {
    record("CorsairGetLedPositionsByDeviceIndex", " %d", device_index);
    return device_index >= 0 && device_index < DEVICE_COUNT ? &POSITIONS[device_index] : nullptr;
}

// " <count>: id red green blue, ..."
EXPORT bool CorsairSetLedsColors(int size, ledhue_plugin::LedColor *colors) {
    std::string entries;
    for (int i = 0; i < size; ++i) {
        // Four ints of up to 11 characters, four spaces, a comma and the terminator need 50 bytes,
        // so no entry is cut.
        char entry[64];
        // The comma leads every entry but the first: LED 12 in red and 13 in green journal as " 2:
        // 12 255 0 0, 13 0 255 0". With a size of 0 the line ends after the colon.
        snprintf(entry, sizeof entry, "%s %d %d %d %d", i ? "," : "", colors[i].led_id, colors[i].red,
                 colors[i].green, colors[i].blue);
        entries += entry;
    }
    // Must come before the lock below: record takes the same mutex, which can't be locked twice by
    // one thread.
    record("CorsairSetLedsColors", " %d:%s", size, entries.c_str());
    std::unique_lock<std::mutex> lock(mutex);
    // Raised after the line is journaled and before the wait, so a test that sees the count rise
    // knows the call's colours are in the journal, even while the call is held.
    ++color_calls;
    // Returns at once unless a hold is on. Waiting gives up the mutex, so other calls and the
    // journal's readers go on meanwhile, and the condition is checked again after each wake-up.
    released.wait(lock, [] { return !hold_colors; });
    return true;
}

EXPORT CueStandInJournalFunction cue_stand_in_journal;
EXPORT CueStandInSetErrorFunction cue_stand_in_set_error;
EXPORT CueStandInHoldColorsFunction cue_stand_in_hold_colors;
EXPORT CueStandInColorCallsFunction cue_stand_in_color_calls;

// A copy per call, for the test's thread: the worker thread may append meanwhile.
EXPORT const char *cue_stand_in_journal() {
    // Static so that the returned pointer outlives the call; the next call overwrites it.
    static std::string copy;
    std::lock_guard<std::mutex> lock(mutex);
    copy = journal;
    return copy.c_str();
}

EXPORT void cue_stand_in_set_error(const char *function, int code) {
    std::lock_guard<std::mutex> lock(mutex);
    // Takes effect from the next call of that name; an error a thread already holds stays. A code
    // of 0 undoes it.
    errors[function] = code;
}

EXPORT void cue_stand_in_hold_colors(bool hold) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        hold_colors = hold;
    }
    // Notified after the lock is given up, so woken threads don't run straight into it. When a
    // hold starts, waiters just find it still on and sleep again.
    released.notify_all();
}

EXPORT int cue_stand_in_color_calls() {
    return color_calls.load();
}
