#include "foundation/thread/event.h"

#include "foundation/utility/assert.h"

namespace tarrowen {

Event::Event(bool manual_reset, bool initially_set, const char *name_) : also_signal(nullptr), name(name_) {
    os::create_event(handle, manual_reset, initially_set);
}

Event::~Event() {
    ScopedLock l(lock);
    os::close_event(handle);
}

void Event::platform_set() {
    const u32 error = os::set_event(handle);
    TW_ASSERT(error == 0, "SetEvent failed. Error: 0x%08X", error);
}

void Event::platform_reset() {
    const u32 error = os::reset_event(handle);
    TW_ASSERT(error == 0, "ResetEvent failed. Error: 0x%08X", error);
}

void Event::set() {
    ScopedLock l(lock);
    platform_set();
    if (also_signal) also_signal->set();
}

static void link(Event &e, Event *to) {
    ScopedLock l(e.lock);
    e.also_signal = to;
}

void wait_for_either(Event &a, Event &b) {
    Event either(true, false, "wait_for_either");
    link(a, &either);
    link(b, &either);
    // A poll that finds an auto-reset event set consumes its signal, which is the caller's wake-up.
    if (!a.wait(0) && !b.wait(0)) either.wait();
    // Once the links are cleared under each lock, no set can reach the temporary event any more.
    link(a, nullptr);
    link(b, nullptr);
}

} // namespace tarrowen
