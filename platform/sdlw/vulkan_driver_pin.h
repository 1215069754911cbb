#pragma once

#include <cstring>
#include <dlfcn.h>
#include <link.h>

// Builds with AddressSanitizer (g++ says so with __SANITIZE_ADDRESS__, clang only through
// __has_feature) keep the software driver loaded from the start.
#if defined(__SANITIZE_ADDRESS__)
#define SDLW_PIN_SOFTWARE_DRIVER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SDLW_PIN_SOFTWARE_DRIVER 1
#endif
#endif

namespace sdlw {

// Keeps the Vulkan drivers ("libvulkan_*.so", loaded by the Vulkan loader) in the process once
// they are loaded. The loader unloads a driver with its last instance (and once more within its
// first instance creation), so each later instance would pay the driver's start-up again.
// Under AddressSanitizer the software driver the tests run on is loaded before the loader first
// touches it: it leaves a little start-up state behind at each unload, and once unloaded its frames
// have no module name that the tests' leak suppressions could match.
inline void pin_vulkan_drivers() {
#ifdef SDLW_PIN_SOFTWARE_DRIVER
    static void *const software_driver = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    (void)software_driver;
#endif
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            const char *slash = info->dlpi_name ? strrchr(info->dlpi_name, '/') : nullptr;
            if (slash && strncmp(slash + 1, "libvulkan_", 10) == 0)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace sdlw
