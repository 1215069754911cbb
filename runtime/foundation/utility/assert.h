#pragma once

#include "foundation/utility/error_handler.h"

// Fatal checks. They stay on in every build: engine data is trusted only as far as it is checked.
#define TW_ASSERT(condition, ...)                                                                            \
    do {                                                                                                     \
        if (__builtin_expect(!(condition), 0))                                                               \
            ::tarrowen::error_handler::assertion_failed(#condition, __FILE__, __LINE__, __PRETTY_FUNCTION__, \
                                                        __VA_ARGS__);                                        \
    } while (0)

// An unconditional error: "%s\n\nAt `%s:%i` in function `%s`\n".
#define TW_ERROR(...)                                                                                        \
    ::tarrowen::error_handler::error(::tarrowen::CRASH_KIND_ASSERTION, __FILE__, __LINE__,                   \
                                     __PRETTY_FUNCTION__, __VA_ARGS__)
