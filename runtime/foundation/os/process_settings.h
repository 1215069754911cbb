#pragma once

#include "foundation/types.h"

// Process-wide settings the engine main and the application change at start-up and restore at
// exit. Several have no counterpart on this platform and do nothing.
namespace tarrowen::os {

// Critical errors fail silently instead of asking the user. Nothing to do here: the system never
// opens a dialog for them.
void set_fail_critical_errors_silently();

// Blocks of 128 KB and more go straight to the system and back to it when freed. The C heap
// otherwise raises that threshold each time such a block is freed, and then keeps the freed memory
// of the graphics driver's textures and targets resident in its arenas: every reload of the render
// configuration, which makes them all again, left megabytes behind.
void return_large_blocks_to_the_system();

// The component runtime of the calling thread (multithreaded model). There is none here.
void initialize_com();
void uninitialize_com();

// The system timer's resolution. Timers and sleeps already have sub-millisecond resolution here.
void begin_timer_resolution(u32 milliseconds);
void end_timer_resolution(u32 milliseconds);

// Keeps the system from sleeping while the engine runs. Nothing here keeps it from sleeping.
void keep_system_awake();
void allow_system_sleep();

// Text for an attached debugger's output window. There is no such channel here: dropped.
void output_debug_string(const char *text);

enum ProcessPriorityClass : u32 {
    PRIORITY_CLASS_BELOW_NORMAL = 0,
    PRIORITY_CLASS_NORMAL = 1,
    PRIORITY_CLASS_ABOVE_NORMAL = 2,
    PRIORITY_CLASS_HIGH = 3,
};

// Gives every thread of the process the nice value of the class relative to the one the process
// started with (below normal 5 more, normal the same, above normal 5 less, high 10 less; within
// -20 to 19). Returns 0, or the system error code of the first thread refused (raising a priority
// usually needs privileges).
u32 set_process_priority_class(ProcessPriorityClass priority_class);

} // namespace tarrowen::os
