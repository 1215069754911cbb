#pragma once

// TW_THREAD_SANITIZER is 1 in builds with ThreadSanitizer: g++ says so with __SANITIZE_THREAD__,
// clang only through __has_feature.
#if defined(__SANITIZE_THREAD__)
#define TW_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TW_THREAD_SANITIZER 1
#endif
#endif
