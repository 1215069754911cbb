// The engine allocates only through explicit allocators. While the trap is set, the replaced global
// operators report who still uses them. Under AddressSanitizer and ThreadSanitizer the operators stay
// the sanitizer's own: AddressSanitizer pairs every new with its matching delete, which a partial
// replacement would break, and ThreadSanitizer's runtime defines them too, so a second definition
// does not link.
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_handler.h"

#include <cstdlib>
#include <new>

namespace tarrowen::memory_globals {
std::atomic<bool> new_delete_trap{false};
std::atomic<u32> new_delete_trap_suspended{0};
thread_local bool new_delete_trap_thread = false;
} // namespace tarrowen::memory_globals

#include "foundation/os/address_sanitizer.h"
#include "foundation/os/thread_sanitizer.h"

#if !defined(TW_ADDRESS_SANITIZER) && !defined(TW_THREAD_SANITIZER)

namespace {

inline void trap(const char *function, const char *message) {
    using namespace tarrowen::memory_globals;
    if (__builtin_expect(new_delete_trap.load(std::memory_order_relaxed), 0) &&
        new_delete_trap_suspended.load(std::memory_order_relaxed) == 0 && new_delete_trap_thread)
        tarrowen::error_handler::error(tarrowen::CRASH_KIND_ASSERTION, __FILE__, __LINE__, function, "%s",
                                       message);
}

} // namespace

void *operator new[](std::size_t size) {
    trap("operator new[]", "Don't use new!");
    return malloc(size);
}

void operator delete(void *p, std::size_t) noexcept {
    trap("operator delete", "Don't use delete!");
    free(p);
}

void operator delete[](void *p) noexcept {
    trap("operator delete[]", "Don't use delete!");
    free(p);
}

// The partners of the deletes above, which the language pairs with them.
void operator delete(void *p) noexcept {
    trap("operator delete", "Don't use delete!");
    free(p);
}

void operator delete[](void *p, std::size_t) noexcept {
    trap("operator delete[]", "Don't use delete!");
    free(p);
}

#endif
