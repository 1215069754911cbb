#pragma once

#include <new>

namespace tarrowen {

// A process-wide object built on first use and never destroyed: crash reports and exit handlers
// use it after the static destructors have run. Each type has one object, so give it a type of
// its own (a struct in an unnamed namespace).
template <typename T> T &immortal() {
    alignas(T) static unsigned char storage[sizeof(T)];
    static T *object = new (storage) T();
    return *object;
}

} // namespace tarrowen
