/*
 * Checks the text helpers behind the memory report, then the whole report for an allocator tree
 * with known sizes. The fake allocators hand out no memory; they state sizes and name the
 * allocators that back them. For the tree test the global registry pointer is swapped for a local
 * list, so that the tree consists of what the test builds. The report is copied to a string and
 * compared line by line after the fakes are gone.
 */
#include "foundation/collection/string_stream.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_memory_pool.h"
#include "foundation/utility/format_bounded_utf8.h"
#include "foundation/utility/memory_report.h"
#include "support/test_allocator.h"

#include <string>
#include <vector>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

TEST(MemoryReport, FormatThousands) {
    struct Case {
        u64 n;
        const char *text;
    } cases[] = {
        {0, "         0"},       {999, "       999"},     {1000, "     1 000"},
        {1234567, " 1 234 567"}, {1000001, " 1 000 001"}, {1234567890, "1234 567 890"},
    };
    // Numbers are right-aligned to 10 characters, with the last two groups of three split off. The
    // leading group is not split further, so 1234567890 starts with "1234" and grows past the
    // column to 12 characters.
    for (const Case &c : cases)
        EXPECT_STREQ(format_thousands(c.n), c.text) << c.n;
}

TEST(MemoryReport, SizeColumnsAndPadding) {
    TestAllocator a;
    StringStream s(a);
    // The call takes the used size before the total, while the output prints the total first. When
    // both are equal, the used size and the percentage are left out; 1 MiB of 4 MiB gives 25.0 %.
    memory_globals::write_size_columns(s, 4096, 4096);
    memory_globals::write_size_columns(s, 1024 * 1024, 4 * 1024 * 1024);
    EXPECT_STREQ(s.c_str(), "         4 K \n"
                            "     4 096 K      1 024 K       25.0 %\n");

    StringStream p(a);
    p << "ab\ncd";
    // Columns count from the last line end, so "cd" stands at column 2 and gets three spaces. The
    // "\r" further down restarts the count as well.
    p.pad_to_column(5) << "|";
    p.pad_to_column(3) << "|"; // already past the column
    p << "\r";
    p.pad_to_column(2) << "|";
    EXPECT_STREQ(p.c_str(), "ab\ncd   ||\r  |");
}

TEST(MemoryReport, BoundedUtf8FormattingCutsIncompleteSequences) {
    struct Case {
        const char *text;
        u64 capacity;
        const char *expected;
    } cases[] = {
        {"abc", 10, "abc"},
        {"ab\xc3\xa9", 4, "ab"},         // é cut after its lead byte
        {"ab\xc3\xa9", 5, "ab\xc3\xa9"}, // fits whole
        {"a\xe2\x82\xac", 4, "a"},       // € missing its last byte
        {"\xf0\x9f\x98\x80xyz", 4, ""},  // only a part of the first character fits
        {"a\x80\x80", 10, "a"},          // stray continuation bytes behind a whole character
    };
    for (const Case &c : cases) {
        char buffer[16];
        // The capacity includes the terminator, so the 4 bytes of "ab\xc3\xa9" need 5. The return
        // value is the length of the whole text and not of what the buffer holds.
        int n = format_bounded_utf8(buffer, c.capacity, "%s", c.text);
        EXPECT_EQ(n, int(strlen(c.text)));
        EXPECT_STREQ(buffer, c.expected) << c.text;
    }
}

namespace {

// An allocator with given sizes and backing allocators, for building trees.
class FakeAllocator : public Allocator {
public:
    // The backing pointers are not owned and must stay valid, so the test declares backing
    // allocators before those that use them.
    FakeAllocator(const char *name, u64 total, u64 used, std::vector<Allocator *> backing = {})
        : Allocator(name, 1), total(total), used(used), backing(backing) {}
    MemoryBlock allocate(u64, u32) override { return {nullptr, 0}; }
    u64 deallocate(void *) override { return 0; }
    u64 allocated_size(void *) override { return 0; }
    u64 total_size() override { return total; }
    u64 used_size() override { return used; }
    void append_backing_allocators(Array<Allocator *> &out) override {
        for (Allocator *b : backing)
            out.push_back(b);
    }
    u64 total, used;
    std::vector<Allocator *> backing;
};

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Text behind the last line end is dropped: "a\nb" yields just "a".
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Text already past the column stays whole. The comparison guards the unsigned subtraction, which
// would otherwise wrap to a huge count.
std::string padded(const std::string &text, size_t column) {
    return text + std::string(column > text.size() ? column - text.size() : 0, ' ');
}

} // namespace

TEST(MemoryReport, AllocatorTree) {
    memory_globals::init();
    // The tree of a registry of our own; the global hierarchy provides the temp pool.
    AllocatorList list;
    AllocatorList *global = memory_globals::allocator_list;
    // The fakes below are built while this pointer leads to the local list.
    memory_globals::allocator_list = &list;
    std::string report;
    u64 pool_spare;
    {
        const u64 MiB = 1024 * 1024;
        // Three allocators share this name, and the report folds them into one line: 3 * 2048
        // bytes = 6 K.
        static const char *small_name = "small";
        FakeAllocator page("page", 10 * MiB, 10 * MiB);
        FakeAllocator heap("heap", 4 * MiB, 1 * MiB, {&page});
        // Two allocators back this one, so it is listed twice: in parentheses below heap and with
        // its sizes below page.
        FakeAllocator generic("generic", 3 * MiB, 3 * MiB, {&heap, &page});
        FakeAllocator small1(small_name, 2048, 2048), small2(small_name, 2048, 2048),
            small3(small_name, 2048, 2048);
        // 1000 bytes are less than 1 K, so tiny gets no line, nor does under_tiny, which it backs.
        // Its bytes still count in the page total.
        FakeAllocator tiny("tiny", 1000, 1000);
        FakeAllocator under_tiny("under_tiny", 8192, 8192, {&tiny});
        // Without a name and a size it gets no line, and hidden, which it backs, gets none either.
        FakeAllocator anonymous(nullptr, 0, 0);
        FakeAllocator hidden("hidden", 8192, 8192, {&anonymous});

        TestAllocator working;
        StringStream out(working);
        memory_globals::write_allocator_report(out, &working);
        report = std::string(out.data(), out.size());
        TempMemoryPool &pool = memory_globals::temp_memory_pool();
        // The spare total in the report includes the unused part of the pool, so it is read while
        // the pool still exists.
        pool_spare = pool.total_bytes() - pool.used_bytes();
        EXPECT_TRUE(working.blocks.size() == 1); // only the stream is left
    }
    // The fakes were destroyed at the end of the block, with the local list still in place;
    // shutdown needs the real registry back.
    memory_globals::allocator_list = global;
    memory_globals::shutdown();

    std::vector<std::string> lines = lines_of(report);
    ASSERT_GE(lines.size(), 13u) << report;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], padded(padded(padded("Allocator Name:", 61) + "Total size:", 75) + "Used size:", 87) +
                            "Percentage:");
    EXPECT_EQ(lines[2], "");
    std::vector<std::string> tree(lines.begin() + 3, lines.begin() + 8);
    EXPECT_EQ(tree, (std::vector<std::string>{
                        padded("page", 60) + "    10 240 K ",
                        padded("    heap", 60) + "     4 096 K      1 024 K       25.0 %",
                        "        (generic)",
                        padded("    generic", 60) + "     3 072 K ",
                        padded("small * 3", 60) + "         6 K ",
                    }))
        << report;
    // The figures of the pool are not fixed by the test, so just the label is compared.
    EXPECT_EQ(lines[8].substr(0, 11), "Temp Pool: ");
    EXPECT_EQ(lines[9], "");
    // Roots: page, the three small ones and tiny.
    EXPECT_EQ(lines[10], padded("Total Page Allocated: ", 60) +
                             format_thousands((10485760 + 6144 + 1000) / 1024) + " K");
    // Among the fakes, heap alone has unused memory, 4 - 1 = 3 MiB; the rest is the spare part of
    // the pool.
    EXPECT_EQ(lines[11], padded("Spare memory in all allocators: ", 60) +
                             format_thousands((3 * 1024 * 1024 + pool_spare) / 1024) + " K");
    EXPECT_EQ(lines[12], "");
    EXPECT_EQ(lines[13], "Process Memory:");
    const char *labels[] = {
        "PrivateUsage: ", "Peak Working Set Size: ", "Working Set Size: ", "Peak Page file Usage: "};
    ASSERT_EQ(lines.size(), 18u) << report;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lines[14 + i].substr(0, 60), padded(std::string("        ") + labels[i], 60));
    // This search also finds "under_tiny", so it covers both.
    EXPECT_EQ(report.find("tiny"), std::string::npos);
    EXPECT_EQ(report.find("hidden"), std::string::npos);
}

TEST(MemoryReport, NothingWithoutRegistry) {
    AllocatorList *global = memory_globals::allocator_list;
    memory_globals::allocator_list = nullptr;
    TestAllocator a;
    StringStream out(a);
    memory_globals::write_allocator_report(out, &a);
    EXPECT_EQ(out.size(), 0u);
    memory_globals::allocator_list = global;
}

TEST(MemoryReport, StatusFromTheSystem) {
    MemoryStatus s = memory_globals::memory_status();
    // The figures depend on the running process, so the test checks relations between them instead
    // of values.
    EXPECT_GT(s.total_physical, 0u);
    EXPECT_GT(s.working_set, 0u);
    EXPECT_GE(s.peak_working_set, s.working_set);
    EXPECT_EQ(s.debug_peak, 0u);
}
