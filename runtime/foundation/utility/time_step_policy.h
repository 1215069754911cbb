#pragma once

#include "foundation/types.h"

namespace tarrowen {

// Turns each measured frame time into the game's time step: clamping and scaling, smoothing over
// a history with outliers dropped, paying back time held back, and fixed steps. The script fills
// the settings; the application calls `update` once per frame after its frame limiter.
struct TimeStepPolicy {
    enum : u32 { MAX_HISTORY = 31 };

    // The application's start values: variable steps, no throttle, smoothing over 11 frames with 2
    // outliers and lerp 0.1, both ranges [0, 0.2], multiplier 1.
    TimeStepPolicy();

    void update(float dt);
    // Forgets the history and the time owed or left over; the last step stays until `update`.
    void clear_history();

    u32 fixed;        // 0 variable steps, 1 fixed steps
    u32 fixed_fps;    // steps per second in fixed mode
    u32 throttle_fps; // the frame limiter's rate; 0 none
    u8 smoothing;
    u32 history_frames; // at most MAX_HISTORY
    u32 outliers;       // dropped at each end of the sorted history
    float lerp;         // weight of the new value against the previous step
    u32 debt_frames;    // frames over which the debt is paid back; 0 none
    float external_min, external_max;
    float external_multiplier;
    float system_min, system_max;
    u32 history_count;
    u32 history_index; // the slot written last
    float history[MAX_HISTORY];
    float debt;
    float remainder; // fixed mode: time not yet turned into steps
    float previous;  // the last smoothed step
    // Outputs.
    float step;
    u32 step_count; // 1 in variable mode
    float alpha;    // fixed mode: the fraction of a step left over
    float jump;     // added to the next step once
};

} // namespace tarrowen
