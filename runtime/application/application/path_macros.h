#pragma once

#include "foundation/types.h"

namespace tarrowen {

struct DynamicString;

// Expands the macros of a settings path in place, in this order: "%STEAMUSER%" (the Steam user's
// folder, else "%APPDATA%"), "%APPDATA%", "%TEMP%", "%DATE%", "%TIME%", "%UTCDATE%", "%UTCTIME%",
// "%RANDOM%" (eight letters, new ones each call) and "%SESSION%". Backslashes become '/' first,
// since settings are written with either separator. Main thread only: the random tag's state is
// process-wide and unguarded.
void expand_path_macros(DynamicString &path);

// Replaces every occurrence of `macro`. The search goes on after each inserted text, so a
// replacement that holds the macro is not expanded again. Returns the number replaced.
u32 replace_path_macro(DynamicString &path, const char *macro, const char *replacement);

// The user's application-data folder, the replacement of "%APPDATA%"; false (and `out` empty) when
// there is none.
bool app_data_folder(DynamicString &out);

// Turns every '\\' into '/'.
void use_forward_slashes(DynamicString &path);

// Starts the random tag's sequence from the seed, so that tags differ between restarts of a log.
void seed_path_macro_random(u32 seed);

// Puts the random tag's state back to its start, for tests.
void reset_path_macros_for_tests();

} // namespace tarrowen
