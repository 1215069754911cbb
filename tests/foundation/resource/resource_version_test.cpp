/*
 * Runs `check_resource_version` twice on one archive: the first word mismatches and must give a
 * crash report with the exact text, the second matches and must be read past. The order matters,
 * because the second call relies on the failed one having moved the position on by four bytes.
 * `CrashCapture` hands the crash back as an exit code, so the test can go on after it.
 */
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/resource/resource_version.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

TEST(ResourceVersion, AMismatchEndsTheProcessWithTheSharedMessage) {
    TestAllocator a;
    // The first check wants 1 and reads 2; the second wants 1 and reads 1, which leaves the
    // position at 8.
    const u32 words[2] = {2, 1};
    {
        InputArchive archive(make_shared<MemoryInputBuffer>(a, words, 8), 0, 8, a);
        CrashCapture crash;
        EXPECT_EQ(crash.exit_code_of([&] { check_resource_version(archive, "dlc", 1); }), EXIT_CODE_CRASH);
        const std::string message = "A version error was found in the compiled `dlc` data. The engine wants "
                                    "version `1`,\nbut found version "
                                    "`2` on disk. This means there is a mismatch between the data "
                                    "compiler\nand the engine.\n\nIf you are "
                                    "building your own executables, make sure to rebuild both the data "
                                    "compiler and the\nengine runtime and "
                                    "recompile your data. That should fix the issue.\n\nAs a last resort, if "
                                    "you can't find any other way of "
                                    "getting rid of this error, you can\ntry to delete your data folder and "
                                    "recompile everything from "
                                    "scratch.";
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_EQ(crash.reports[0].kind, CRASH_KIND_ASSERTION);
        EXPECT_EQ(crash.reports[0].message, message);
        // Compared whole, so the location with its `:20` and the function name must match as well
        // as the message.
        EXPECT_EQ(crash.reports[0].details, message +
                                                "\n\nAt `runtime/foundation/resource/resource_version:20` in "
                                                "function `tarrowen::resource_version_error`\n");

        // The matching version passes and is consumed.
        check_resource_version(archive, "dlc", 1);
        EXPECT_EQ(archive.position, 8u);
    }
    // Checked outside the inner scope, since the buffer taken from `a` lives as long as the
    // archive.
    EXPECT_TRUE(a.blocks.empty());
}

} // namespace
