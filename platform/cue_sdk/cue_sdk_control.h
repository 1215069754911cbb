// What tests read and set in a loaded stand-in CUE SDK, found with dlsym.
#pragma once

extern "C" {

// Every call the SDK received, one line each: the call's name and arguments.
typedef const char *CueStandInJournalFunction(void);
// The error code CorsairGetLastError reports after every later call of that name.
typedef void CueStandInSetErrorFunction(const char *function, int code);
// While held, CorsairSetLedsColors waits inside the SDK (after it journaled its colours) until
// the hold is released.
typedef void CueStandInHoldColorsFunction(bool hold);
// How many CorsairSetLedsColors calls have begun.
typedef int CueStandInColorCallsFunction(void);
}
