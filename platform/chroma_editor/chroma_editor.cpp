// The stand-in editor library's calls that the plug-in makes: each is journaled.
#include "chroma_editor_control.h"
#include "glowkey/editor_api.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// C linkage keeps each exported name unmangled, so dlsym finds it by the plain name, and default
// visibility keeps it exported even when the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// It only grows: no function here clears it, so a reader sees every call since the library was
// loaded. No lock guards it or the two values below, so calls must come one at a time.
std::string journal;
// Shared by the create, get and open calls, so an id is never handed out twice and 0 is never one:
// the first three such calls after loading answer 1, 2 and 3, whichever they are.
int next_animation = 1;
bool initialized = true;

// The attribute has the compiler check each caller's arguments against its format string, which a
// variadic function can't do by itself.
__attribute__((format(printf, 1, 2))) void record(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // Writes at most 511 characters and a terminator. Longer text is cut, but the newline is
    // appended separately below, so a call still ends its line.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    journal += line;
    journal += '\n';
}

const char *text(bool value) {
    return value ? "true" : "false";
}

} // namespace

// Declared with the plug-in's types, so that a definition that differs does not compile.
EXPORT PluginCreateAnimationFunction PluginCreateAnimation;
EXPORT PluginGetRGBFunction PluginGetRGB;
EXPORT PluginMakeBlankFramesFunction PluginMakeBlankFrames;
EXPORT PluginPlayAnimationLoopFunction PluginPlayAnimationLoop;
EXPORT PluginSaveAnimationFunction PluginSaveAnimation;
EXPORT PluginCloseAnimationFunction PluginCloseAnimation;
EXPORT PluginGetAnimationFunction PluginGetAnimation;
EXPORT PluginTrimFrameFunction PluginTrimFrame;
EXPORT PluginSetKeyColorRGBFunction PluginSetKeyColorRGB;
EXPORT PluginSetChromaCustomFlagFunction PluginSetChromaCustomFlag;
EXPORT PluginSetChromaCustomColorAllFramesFunction PluginSetChromaCustomColorAllFrames;
EXPORT PluginOpenAnimationFromMemoryFunction PluginOpenAnimationFromMemory;
EXPORT PluginPlayAnimationNameFunction PluginPlayAnimationName;
EXPORT PluginStopAnimationNameFunction PluginStopAnimationName;
EXPORT PluginMultiplyIntensityAllFramesRGBNameFunction PluginMultiplyIntensityAllFramesRGBName;
EXPORT PluginAddNonZeroAllKeysAllFramesNameFunction PluginAddNonZeroAllKeysAllFramesName;
EXPORT PluginCloseAllFunction PluginCloseAll;
EXPORT PluginIsInitializedFunction PluginIsInitialized;
EXPORT PluginUninitFunction PluginUninit;

EXPORT int PluginCreateAnimation(const char *path, int device_type, int device) {
    // The id is taken before the line is written because the line ends with it. The path is not
    // remembered.
    const int animation = next_animation++;
    record("PluginCreateAnimation %s %d %d -> %d", path, device_type, device, animation);
    return animation;
}

EXPORT int PluginGetRGB(int red, int green, int blue) {
    // Red goes in the lowest byte, then green, then blue: 255, 128, 0 gives 255 + 32768 = 33023.
    // Nothing is masked, so each part must be 0 to 255; a green of 256 would land in blue's byte.
    const int color = red | green << 8 | blue << 16;
    record("PluginGetRGB %d %d %d -> %d", red, green, blue, color);
    return color;
}

EXPORT void PluginMakeBlankFrames(int animation, int frame_count, float duration, int color) {
    // %g drops trailing zeros and keeps six significant digits, so a duration of 0.1f is journaled
    // as 0.1 and 2.0f as 2.
    record("PluginMakeBlankFrames %d %d %g %d", animation, frame_count, double(duration), color);
}

EXPORT void PluginPlayAnimationLoop(int animation, bool loop) {
    record("PluginPlayAnimationLoop %d %s", animation, text(loop));
}

EXPORT void PluginSaveAnimation(int animation, const char *path) {
    // No file is written; a test can check only that the call came, with which id and path.
    record("PluginSaveAnimation %d %s", animation, path);
}

EXPORT void PluginCloseAnimation(int animation) {
    record("PluginCloseAnimation %d", animation);
}

EXPORT int PluginGetAnimation(const char *path) {
    // Each call answers a new id, even for a path that was created or asked for before, so tests
    // must take the id from the journal or the result and not expect equal ones.
    const int animation = next_animation++;
    record("PluginGetAnimation %s -> %d", path, animation);
    return animation;
}

EXPORT void PluginTrimFrame(int animation, int frame) {
    record("PluginTrimFrame %d %d", animation, frame);
}

EXPORT void PluginSetKeyColorRGB(int animation, int frame, int key, int red, int green, int blue) {
    record("PluginSetKeyColorRGB %d %d %d %d %d %d", animation, frame, key, red, green, blue);
}

EXPORT void PluginSetChromaCustomFlag(int animation, bool flag) {
    record("PluginSetChromaCustomFlag %d %s", animation, text(flag));
}

EXPORT void PluginSetChromaCustomColorAllFrames(int animation) {
    record("PluginSetChromaCustomColorAllFrames %d", animation);
}

// Tests hand text as the animation data.
EXPORT int PluginOpenAnimationFromMemory(const unsigned char *data, const char *name) {
    const int animation = next_animation++;
    // The data is printed with %s, so it must end in a zero byte; real binary data would stop at
    // its first zero or be read past its end.
    record("PluginOpenAnimationFromMemory %s %s -> %d", reinterpret_cast<const char *>(data), name,
           animation);
    return animation;
}

EXPORT void PluginPlayAnimationName(const char *name, bool loop) {
    // The calls that take a name don't look it up: a name that was never opened is journaled like
    // any other.
    record("PluginPlayAnimationName %s %s", name, text(loop));
}

EXPORT void PluginStopAnimationName(const char *name) {
    record("PluginStopAnimationName %s", name);
}

EXPORT void PluginMultiplyIntensityAllFramesRGBName(const char *name, int red, int green, int blue) {
    record("PluginMultiplyIntensityAllFramesRGBName %s %d %d %d", name, red, green, blue);
}

EXPORT void PluginAddNonZeroAllKeysAllFramesName(const char *source, const char *target) {
    record("PluginAddNonZeroAllKeysAllFramesName %s %s", source, target);
}

EXPORT void PluginCloseAll() {
    record("PluginCloseAll");
}

EXPORT bool PluginIsInitialized() {
    // Asking is itself journaled, so code that polls this adds a line per poll to what a test
    // compares.
    record("PluginIsInitialized -> %s", text(initialized));
    return initialized;
}

EXPORT int PluginUninit() {
    record("PluginUninit");
    // Leaves `initialized` as it was: only chroma_stand_in_set_initialized changes what
    // PluginIsInitialized answers.
    return 0;
}

EXPORT ChromaStandInJournalFunction chroma_stand_in_journal;
EXPORT ChromaStandInSetInitializedFunction chroma_stand_in_set_initialized;

EXPORT const char *chroma_stand_in_journal() {
    // Points into the live string, so the text is valid only until the next journaled call, which
    // may move it. A test that compares before and after must copy it first.
    return journal.c_str();
}

EXPORT void chroma_stand_in_set_initialized(bool value) {
    initialized = value;
}
