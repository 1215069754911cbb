/*
 * Feeds addresses to open_url while a hook takes the place of the desktop, and checks which ones
 * get through, and unchanged.
 */
#include "application/network/open_url.h"
#include "foundation/os/desktop_open.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarrowen;

namespace {

// Global because the hook is a plain function and can carry no state of its own.
std::vector<std::string> opened;

bool record(const char *target) {
    opened.push_back(target);
    return true;
}

TEST(OpenUrl, OnlyWebAddressesReachTheDesktop) {
    opened.clear();
    os::set_desktop_open_hook(record);
    // Only the lower-case scheme with both slashes at the very start decides. What follows is not
    // examined, so quotes, spaces and even nothing pass.
    const char *const texts[] = {"http://example.com/a?b=1&c",
                                 "https://example.com",
                                 "http://a b\"c';$(x) `y`",
                                 "ftp://example.com",
                                 "HTTP://example.com",
                                 "Https://example.com",
                                 "http:/x",
                                 " http://x",
                                 "",
                                 "file:///etc/passwd",
                                 "https://"};
    for (const char *text : texts)
        open_url(text);
    // Taken out before the check, so later tests don't record here.
    os::set_desktop_open_hook(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com/a?b=1&c", "https://example.com",
                                                "http://a b\"c';$(x) `y`", "https://"}));
}

} // namespace
