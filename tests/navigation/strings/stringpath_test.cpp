/*
 * Checks the static path helpers of String, which cut a path into protocol, directory, file name
 * and extension, and the test for absolute paths. Both slashes separate, and only a dot after the
 * last separator starts an extension.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/strings/string.h"

using namespace Ostra;

namespace {
using StringPathTest = navtest::BaseSystemTest;
}

TEST_F(StringPathTest, SplitsPathsAtTheLastSeparatorAndDot) {
    struct Case {
        const char *path, *extension, *fileName, *directory, *protocol;
    };
    // The extension keeps its dot, the directory its last separator and the protocol its "://", so
    // directory and file name joined give the path again.
    const Case cases[] = {
        {"maps/level.old/tile", "", "tile", "maps/level.old/", ""},
        {"a.b.NavData", ".NavData", "a.b.NavData", "", ""},
        {"file://data/x.NavData", ".NavData", "x.NavData", "file://data/", "file://"},
        {"dir\\sub/name.ext", ".ext", "name.ext", "dir\\sub/", ""},
        {"dir/", "", "", "dir/", ""},
        {"", "", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(String::GetExtension(c.path), c.extension);
        EXPECT_EQ(String::HasExtension(c.path), *c.extension != '\0');
        EXPECT_EQ(String::GetFileName(c.path), c.fileName);
        EXPECT_EQ(String::GetDirectory(c.path), c.directory);
        EXPECT_EQ(String::GetProtocol(c.path), c.protocol);
        EXPECT_EQ(String::HasProtocol(c.path), *c.protocol != '\0');
    }
    // One call cuts one extension, the last; a name without a dot is left as it is.
    String path("a.b.NavData");
    String::RemoveExtension(path);
    EXPECT_EQ(path, "a.b");
    String::RemoveExtension(path);
    EXPECT_EQ(path, "a");
    String::RemoveExtension(path);
    EXPECT_EQ(path, "a"); // nothing left to cut
    String url("file://data/x.NavData");
    String::RemoveProtocol(url);
    EXPECT_EQ(url, "data/x.NavData");
    String::RemoveProtocol(url);
    EXPECT_EQ(url, "data/x.NavData");

    const char *name = nullptr, *dot = nullptr;
    const char *text = "maps/level.old/tile";
    String::SplitFileName(text, &name, &dot);
    // "maps/" has 5 characters and "level.old/" 10, so the name starts at 15. The only dot lies
    // before that, hence the null.
    EXPECT_EQ(name, text + 15);
    EXPECT_EQ(dot, nullptr);
}

TEST_F(StringPathTest, AbsolutePaths) {
    struct Case {
        const char *path;
        bool absolute;
    };
    // An empty or null path counts as absolute. A drive needs a separator after its colon and must
    // stand at the start of the path.
    const Case cases[] = {{"dir/name", false}, {"/name", true},   {"\\name", true}, {"C:/name", true},
                          {"C:\\name", true},  {"C:name", false}, {"", true},       {nullptr, true},
                          {"dir/C:/x", false}, {"name", false}};
    for (const Case &c : cases)
        EXPECT_EQ(String::IsAbsolutePath(c.path), c.absolute) << (c.path ? c.path : "null");
}
