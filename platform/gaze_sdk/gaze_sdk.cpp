// The stand-in eye-tracker SDK (README.md).
#include "gaze_sdk_control.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// C linkage keeps the plain names that dlsym looks up, and default visibility exports them even
// when the library is built with hidden symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

using gazeline_plugin::GazePointRecord;
using gazeline_plugin::InfiniteScreenSettingsRecord;
using gazeline_plugin::ScreenAngles;

namespace Tobii::GameIntegration {

// Adds no fields to the record, so the layout stays the same. The constructor is defined out of
// line so that the library exports it as a symbol.
struct __attribute__((visibility("default"))) GazePoint : GazePointRecord {
    GazePoint();
};

struct __attribute__((visibility("default"))) InfiniteScreenSettings : InfiniteScreenSettingsRecord {
    InfiniteScreenSettings();
};

} // namespace Tobii::GameIntegration

namespace {

std::string journal;
// Points wait here between gaze_stand_in_deliver and the next GetNewGazePoints.
std::vector<GazePointRecord> delivered;
// Backs the pointer GetNewGazePoints gives out, so that pointer stays good until the next
// GetNewGazePoints.
std::vector<GazePointRecord> handed_out;
float update_rate = 1.5f;
const GazePointRecord *interaction_history = nullptr;
// Stays -1 until the first UpdateInteraction, which tells "not called" from "called with 0
// points".
int interaction_count = -1;
InfiniteScreenSettingsRecord received_settings[2];
// The address matters as well as the contents: UpdateInteraction compares the pointer it gets with
// this array.
const int HEAD_POSES[2] = {1, 2};

// Adds one formatted line to the journal. vsnprintf cuts text beyond 511 characters, and the
// newline is appended after that, so a long call still ends its line.
__attribute__((format(printf, 1, 2))) void record(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    journal += line;
    journal += '\n';
}

} // namespace

Tobii::GameIntegration::GazePoint::GazePoint() {
    memset(value, 0xAB, sizeof value);
    x = 0.25f;
    y = -0.25f;
}

Tobii::GameIntegration::InfiniteScreenSettings::InfiniteScreenSettings() {
    // Every 4-byte slot gets a value that names its index: slot 10, at offset 40, holds 1010. A
    // test can tell from a value which offset it came from.
    for (int k = 0; k < 25; ++k) {
        const float v = 1000.0f + float(k);
        memcpy(bytes + 4 * k, &v, sizeof v);
    }
    // Must follow the loop: offset 68 is slot 17, whose 1017 is replaced by the bytes 1, 0, 0, 0.
    const uint8_t flag[4] = {1, 0, 0, 0};
    memcpy(bytes + 68, flag, sizeof flag);
}

// Declared with the plug-in's types, so that a definition that differs does not compile.
EXPORT SetWindowFunction SetWindow;
EXPORT StartFunction Start;
EXPORT StopFunction Stop;
EXPORT UpdateFunction Update;
EXPORT GetNewGazePointsFunction GetNewGazePoints;
EXPORT GetNewHeadPosesFunction GetNewHeadPoses;
EXPORT GetUpdateRateFunction GetUpdateRate;
EXPORT UpdateInteractionFunction UpdateInteraction;
EXPORT GetInfiniteScreenAnglesFunction GetInfiniteScreenAngles;
EXPORT UpdateAimAtGazeFilterFunction UpdateAimAtGazeFilter;
EXPORT UpdateInfiniteScreenSettingsFunction UpdateInfiniteScreenSettings;
EXPORT UpdateInfiniteScreenGazeOnlySettingsFunction UpdateInfiniteScreenGazeOnlySettings;
EXPORT TimeSinceLastGazePacketFunction TimeSinceLastGazePacket;
EXPORT IsConnectedFunction IsConnected;

EXPORT bool SetWindow(void *native_window) {
    record("SetWindow %p", native_window);
    return true;
}

EXPORT bool Start(int flags) {
    record("Start %d", flags);
    return true;
}

EXPORT void Stop() {
    record("Stop");
}

EXPORT bool Update() {
    record("Update");
    return true;
}

EXPORT bool GetNewGazePoints(const GazePointRecord **points, int *count, int flags) {
    // Moves the waiting points to the array the caller will read; the clear then drops the
    // previous batch. After a delivery of 3 points, the first call reports 3 and a second one 0.
    handed_out.swap(delivered);
    delivered.clear();
    *points = handed_out.data();
    *count = int(handed_out.size());
    record("GetNewGazePoints %d -> %d", flags, *count);
    return true;
}

EXPORT bool GetNewHeadPoses(const void **poses, int *count) {
    *poses = HEAD_POSES;
    *count = 2;
    record("GetNewHeadPoses -> 2");
    return true;
}

EXPORT float GetUpdateRate() {
    return update_rate;
}

EXPORT bool UpdateInteraction(const GazePointRecord *history, int count, const void *head_poses,
                              int head_pose_count, float rate) {
    interaction_history = history;
    interaction_count = count;
    // Logs whether the caller passed on the very pointer that GetNewHeadPoses gave it.
    record("UpdateInteraction %d %s %d %g", count, head_poses == HEAD_POSES ? "poses" : "other",
           head_pose_count, double(rate));
    return true;
}

EXPORT ScreenAngles GetInfiniteScreenAngles() {
    return {10.0f, 20.0f};
}

EXPORT void UpdateAimAtGazeFilter(GazePointRecord *aim, uint32_t *filter_state, const GazePointRecord *points,
                                  int count, float parameter) {
    // Makes the result depend on the inputs: 3 points give x = 0.375. Eighths are exact in a float
    // for small counts, so a test can compare for equality.
    aim->x = float(count) / 8.0f;
    aim->y = parameter;
    record("UpdateAimAtGazeFilter %u %s %d %g", *filter_state,
           points == handed_out.data() ? "points" : "other", count, double(parameter));
}

EXPORT bool UpdateInfiniteScreenSettings(const InfiniteScreenSettingsRecord *settings) {
    // Copied by value, so the caller's record need not outlive the call.
    received_settings[0] = *settings;
    record("UpdateInfiniteScreenSettings");
    return true;
}

EXPORT bool UpdateInfiniteScreenGazeOnlySettings(const InfiniteScreenSettingsRecord *settings) {
    received_settings[1] = *settings;
    record("UpdateInfiniteScreenGazeOnlySettings");
    return true;
}

EXPORT float TimeSinceLastGazePacket() {
    return 0.75f;
}

EXPORT bool IsConnected() {
    return true;
}

EXPORT GazeStandInJournalFunction gaze_stand_in_journal;
EXPORT GazeStandInDeliverFunction gaze_stand_in_deliver;
EXPORT GazeStandInSetUpdateRateFunction gaze_stand_in_set_update_rate;
EXPORT GazeStandInInteractionFunction gaze_stand_in_interaction;
EXPORT GazeStandInSettingsFunction gaze_stand_in_settings;

// The pointer is into the live journal, so the next recorded call may invalidate it; read or copy
// the text first.
EXPORT const char *gaze_stand_in_journal() {
    return journal.c_str();
}

// Replaces points still waiting from an earlier delivery instead of adding to them.
EXPORT void gaze_stand_in_deliver(const GazePointRecord *points, int count) {
    delivered.assign(points, points + count);
}

EXPORT void gaze_stand_in_set_update_rate(float rate) {
    update_rate = rate;
}

EXPORT const GazePointRecord *gaze_stand_in_interaction(int *count) {
    *count = interaction_count;
    return interaction_history;
}

// The index goes straight into the two-element array, so it must be 0 or 1.
EXPORT const InfiniteScreenSettingsRecord *gaze_stand_in_settings(int which) {
    return &received_settings[which];
}
