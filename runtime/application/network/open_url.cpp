/*
 * Hands a URL to the desktop only after a case-sensitive check of its scheme; the text must not be
 * null.
 */
#include "application/network/open_url.h"

#include "foundation/os/desktop_open.h"

#include <cstring>

namespace tarrowen {

namespace {

bool starts_with(const char *text, const char *prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

} // namespace

void open_url(const char *url) {
    if (starts_with(url, "http://") || starts_with(url, "https://")) os::desktop_open(url);
}

} // namespace tarrowen
