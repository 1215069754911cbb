// What tests read and set in a loaded stand-in eye-tracker SDK, found with dlsym.
#pragma once

#include "gazeline/gaze_sdk.h"

extern "C" {

// Every call the SDK received, one line each: the call's name and arguments.
typedef const char *GazeStandInJournalFunction(void);
// The points the next GetNewGazePoints hands out (copied).
typedef void GazeStandInDeliverFunction(const gazeline_plugin::GazePointRecord *points, int count);
typedef void GazeStandInSetUpdateRateFunction(float rate);
// The history UpdateInteraction last received (the caller's array, read in place) and its count.
typedef const gazeline_plugin::GazePointRecord *GazeStandInInteractionFunction(int *count);
// The copy of the record UpdateInfiniteScreenSettings (0) or UpdateInfiniteScreenGazeOnlySettings
// (1) last received.
typedef const gazeline_plugin::InfiniteScreenSettingsRecord *GazeStandInSettingsFunction(int which);
}
