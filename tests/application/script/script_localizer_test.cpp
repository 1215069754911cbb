/*
 * Builds compiled string tables by hand, registers them as loaded resources and looks their texts
 * up through the script `Localizer`; a last test gives damaged tables straight to
 * `strings_resource::find_text`. The fixture creates the lookup cache and the script module before
 * each test. Loads and unloads change the resource table and its change count under the manager's
 * lock, so the tests can swap a resource while a Lua object still refers to it. The answers must
 * follow the current resource, not what an earlier lookup found.
 */
#include "application/script/if_localizer.h"
#include "application/script/strings_resource.h"
#include "lua_test_support.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tarrowen::test {
namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

// Compiled "strings" data: version word, entry count, entries sorted by key id, then the texts.
std::vector<u8> strings_data(const Texts &texts, u32 padding = 0) {
    // Holds key ids rather than key texts, since the table is ordered by id; the order of the
    // texts in the block follows from it.
    std::vector<std::pair<u32, std::string>> entries;
    for (const auto &[key, text] : texts)
        entries.emplace_back(IdString32(key.c_str()).id(), text);
    std::sort(entries.begin(), entries.end());
    // 8 header bytes plus 8 for each entry, all zero at first; the version word stays zero. With
    // two entries the first text starts at byte 24.
    std::vector<u8> data(8 + 8 * entries.size());
    const u32 count = u32(entries.size());
    memcpy(data.data() + 4, &count, 4);
    for (u32 i = 0; i < count; ++i) {
        // Offsets count from the start of the data and are taken before the text is appended.
        // Appending can move the vector's storage, so `data.data()` is read anew for each copy.
        const u32 offset = u32(data.size());
        memcpy(data.data() + 8 + 8 * i, &entries[i].first, 4);
        memcpy(data.data() + 12 + 8 * i, &offset, 4);
        data.insert(data.end(), entries[i].second.begin(), entries[i].second.end());
        // The terminator is part of the format: an empty text still takes this one byte.
        data.push_back(0);
    }
    data.resize(data.size() + padding);
    return data;
}

// Overwrites four bytes in place, in the machine's byte order; `at + 4` must not exceed the size
// of the data.
void put_u32(std::vector<u8> &data, u32 at, u32 value) {
    memcpy(data.data() + at, &value, 4);
}

// Localizer on the test resource manager, whose "strings" resources the tests record and drop as
// completed loads and unloads would: in blocks of the type's allocator, counting each change.
class LocalizerTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        {
            // The lock covers the check and the registration together, and this scope releases it
            // before the cache and the module are set up.
            ScopedLock l(resources.lock);
            if (!resources.find_type(TYPE.id())) resources.register_type("strings");
        }
        script_interface_localizer::create_cache(allocator);
        script_interface_localizer::load(*env);
        ASSERT_EQ(run("Localizer = tarrowen.Localizer"), "");
    }
    void TearDown() override {
        // The cache goes first, before the blocks with the texts are freed.
        script_interface_localizer::destroy_cache();
        // `unload` erases from `loaded`, so the loop takes the first entry anew each time instead
        // of walking an iterator.
        while (!loaded.empty())
            unload(loaded.begin()->first);
        LuaTest::TearDown();
    }

    ResourceTypeEntry &type() { return *resources.find_type(TYPE.id()); }

    // Copies `data` into a block, so a temporary vector will do. Without `block` it allocates one
    // of the exact size; a block passed in must be at least `data.size()` bytes. The name must not
    // be loaded at the time, or the older block drops out of `loaded` and is not freed.
    void *load(const std::string &name, const std::vector<u8> &data, void *block = nullptr) {
        if (!block) block = resources.allocator.allocate(data.size(), 4).pointer;
        memcpy(block, data.data(), data.size());
        // The bytes are in place before the entry appears in the table; entry and change count
        // then change under one lock.
        ScopedLock l(resources.lock);
        type().resources[IdString64(name.c_str())] = {block, 1};
        ++type().change_count;
        loaded[name] = block;
        return block;
    }
    // Keeps the block when asked, as an allocator may hand the same address to the next load.
    void unload(const std::string &name, bool keep_block = false) {
        {
            ScopedLock l(resources.lock);
            type().resources.remove(IdString64(name.c_str()));
            ++type().change_count;
        }
        // Freed after the entry has left the table, so a lookup cannot reach a freed block through
        // it.
        if (!keep_block) resources.allocator.deallocate(loaded[name]);
        // A kept block is forgotten here too. The caller must hold its address and pass it to
        // `load` again, or nothing frees it.
        loaded.erase(name);
    }

    // Runs the expression for one result. That result must be nil, a string or a number, as
    // `lua_tostring` gives null for other types.
    std::string eval(const std::string &expression) {
        const std::string error = run(("return " + expression).c_str(), 1);
        if (!error.empty()) return "error: " + error;
        // The text is copied before the pop, after which Lua may collect the string.
        std::string text = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }
    void expect_cases(const std::vector<std::pair<std::string, std::string>> &cases) {
        for (const auto &[expression, expected] : cases)
            EXPECT_EQ(eval(expression), expected) << expression;
    }

    static constexpr IdString64 TYPE{"strings"};
    std::map<std::string, void *> loaded;
};

TEST_F(LocalizerTest, LocalizersOnTwoResourcesUsedInTurnFindTheirOwnTexts) {
    // Both resources have the key 'title', so an answer remembered by key alone would give the
    // menu's text to the hud. The empty text must come back as "", distinct from the nil of a
    // missing key.
    load("menu", strings_data({{"title", "Main menu"}, {"quit", "Quit"}, {"empty", ""}}));
    load("hud", strings_data({{"title", "Health"}}));
    ASSERT_EQ(run("menu, hud = Localizer('menu'), Localizer('hud')"), "");
    expect_cases({
        {"menu:lookup('title')", "Main menu"},
        {"hud:lookup('title')", "Health"},
        {"menu:lookup('title')", "Main menu"},
        {"menu:lookup('quit')", "Quit"},
        {"menu:lookup('empty')", ""},
        {"hud:lookup('quit')", "nil"},
        // Absent, then remembered as absent.
        {"menu:lookup('missing')", "nil"},
        {"menu:lookup('missing')", "nil"},
        {"Localizer.lookup(hud, 'title')", "Health"},
        {"select('#', Localizer.test_font(menu))", "0"},
    });
}

TEST_F(LocalizerTest, AResourceThatIsNotLoadedIsAnError) {
    load("menu", strings_data({{"title", "Main menu"}}));
    // The second case assigns the global `menu` inside its function, so the object is still there
    // for the lookups after the unload.
    expect_cases({
        {"Localizer('nothing')", "error: No such string resource loaded"},
        {"(function() menu = Localizer('menu') return menu:lookup('title') end)()", "Main menu"},
    });
    unload("menu");
    // Even for a key found before: the text went with the resource.
    expect_cases({
        {"menu:lookup('title')", "error: No such string resource loaded"},
        {"menu:lookup('missing')", "error: No such string resource loaded"},
    });
}

TEST_F(LocalizerTest, AResourceLoadedAgainUnderItsNameGivesItsNewTexts) {
    // Same size, and the second load gets the first one's block: only the texts differ, and the
    // first texts' addresses now point into the second one's entry table.
    std::vector<u8> first = strings_data({{"title", "Hello world"}});
    // The first data is 28 bytes with its text at offset 16. This one is 33 bytes, and its second
    // table entry covers bytes 16 to 23, so an old text address would now read an id and an
    // offset.
    std::vector<u8> second = strings_data({{"title", "Bye"}, {"intro", "Once"}});
    first.resize(std::max(first.size(), second.size()));
    second.resize(first.size());
    void *block = load("menu", first);
    ASSERT_EQ(run("menu = Localizer('menu')"), "");
    // Looking up 'intro' while it is absent matters: the remembered absence must be dropped along
    // with the remembered text.
    expect_cases({{"menu:lookup('title')", "Hello world"}, {"menu:lookup('intro')", "nil"}});

    // Keeps the block, so the next load has the same name, address and size; the change count
    // still moves on twice.
    unload("menu", true);
    load("menu", second, block);
    expect_cases({{"menu:lookup('title')", "Bye"}, {"menu:lookup('intro')", "Once"}});

    // This time the block is freed and the next load allocates its own. 'intro' must turn back
    // from found to absent.
    unload("menu");
    load("menu", strings_data({{"title", "Third"}}));
    expect_cases({{"menu:lookup('title')", "Third"}, {"menu:lookup('intro')", "nil"}});
}

TEST_F(LocalizerTest, WithoutACacheLookupsStillWork) {
    // Refuses each allocation with a null block, so the cache gets no memory from it.
    struct NoMemory : Allocator {
        NoMemory() : Allocator(nullptr, 1) {}
        MemoryBlock allocate(u64, u32) override { return {nullptr, 0}; }
        u64 deallocate(void *) override { return 0; }
        u64 allocated_size(void *) override { return 0; }
    } no_memory;
    // The fixture has already created a cache from a working allocator; this call comes on top of
    // it. The lookups below must then be answered without remembered results, the repeated one
    // included.
    script_interface_localizer::create_cache(no_memory);
    load("menu", strings_data({{"title", "Main menu"}}));
    expect_cases({
        {"Localizer('menu'):lookup('title')", "Main menu"},
        {"Localizer('menu'):lookup('title')", "Main menu"},
        {"Localizer('menu'):lookup('missing')", "nil"},
    });
}

TEST_F(LocalizerTest, DataThatDoesNotHoldItsTableIsReadWithinItsBlock) {
    // The count claims entries the block does not have.
    std::vector<u8> data = strings_data({{"title", "Main menu"}});
    // Byte 4 holds the entry count. A table of 1000 entries would need 8008 bytes, but the block
    // has 26. The resource does count as loaded, so the lookup gives nil rather than an error.
    put_u32(data, 4, 1000);
    load("broken", data);
    expect_cases({{"Localizer('broken'):lookup('title')", "nil"}});
}

// Every read stays inside the given bytes; the copies are exact heap blocks, so an over-read shows.
TEST(StringsResource, FindsTextsOnlyWhereTheDataHoldsThemWhole) {
    const u32 title = IdString32("title").id();
    const std::vector<u8> valid = strings_data({{"title", "Main menu"}, {"quit", "Quit"}});
    // The table is sorted by id, so which of the two entries belongs to 'title' depends on the
    // ids: the first at byte 8 or the second at byte 16.
    const u32 title_entry = IdString32("title").id() < IdString32("quit").id() ? 8 : 16;

    struct Case {
        const char *what;
        std::vector<u8> data;
        const char *expected; // null: not found
    };
    // The valid data is 39 bytes. Seven bytes end inside the 8-byte header, and 20 bytes end
    // inside the second entry, which covers bytes 16 to 23.
    std::vector<Case> cases = {
        {"valid", valid, "Main menu"},
        {"shorter than the header", std::vector<u8>(valid.begin(), valid.begin() + 7), nullptr},
        {"no entries", strings_data({}), nullptr},
        {"entry table cut", std::vector<u8>(valid.begin(), valid.begin() + 20), nullptr},
    };
    std::vector<u8> count_too_large = valid;
    // At 8 bytes an entry this count makes 0x100000000 bytes, which is 0 in 32-bit arithmetic. A
    // bounds check must not compute the table size that way.
    put_u32(count_too_large, 4, 0x20000000);
    cases.push_back({"count past the end", count_too_large, nullptr});
    std::vector<u8> offset_at_end = valid;
    // The offset is the second word of an entry. Here it equals the data size, the first position
    // that is no longer inside.
    put_u32(offset_at_end, title_entry + 4, u32(valid.size()));
    cases.push_back({"offset at the end", offset_at_end, nullptr});
    std::vector<u8> offset_huge = valid;
    // Close to the top of u32, so adding a small length wraps: 0xFFFFFFF0 + 16 is 0.
    put_u32(offset_huge, title_entry + 4, 0xFFFFFFF0);
    cases.push_back({"offset far past the end", offset_huge, nullptr});
    // With a single entry its text is sure to come last, so dropping one byte removes exactly its
    // terminator.
    const std::vector<u8> last = strings_data({{"title", "Main menu"}});
    cases.push_back({"text without its terminator", std::vector<u8>(last.begin(), last.end() - 1), nullptr});
    // The opposite edge: 17 bytes with the text at offset 16, where the last byte is the
    // terminator. This must be found as "", not refused.
    std::vector<u8> empty_last = strings_data({{"title", ""}});
    cases.push_back({"empty text at the very end", empty_last, ""});

    for (const Case &c : cases) {
        // A vector may own capacity beyond its size, where an over-read would go unnoticed.
        std::unique_ptr<u8[]> copy(new u8[c.data.size()]);
        memcpy(copy.get(), c.data.data(), c.data.size());
        const char *text = strings_resource::find_text(copy.get(), c.data.size(), title);
        if (c.expected) {
            EXPECT_STREQ(text, c.expected) << c.what;
        } else
            EXPECT_EQ(text, nullptr) << c.what;
    }
    EXPECT_EQ(strings_resource::find_text(valid.data(), valid.size(), IdString32("other").id()), nullptr);
    // A null pointer gives null even when the size claims 100 bytes.
    EXPECT_EQ(strings_resource::find_text(nullptr, 100, title), nullptr);
}

} // namespace
} // namespace tarrowen::test
