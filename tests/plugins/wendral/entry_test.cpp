/*
 * Loads the plug-in as a shared library, in its development and its release build, and checks what
 * it offers through its entry points. One entry hands out the plug-in record for id 0, the other
 * the function tables by family number. The record's hooks are then run against a fake host that
 * writes down which engine tables are asked for, in order. The last test needs no library and
 * compares table sizes at the level of the headers.
 */
#include "wendral_test_support.h"

#include "foundation/resource/resource_manager.h"
#include "foundation/utility/id_string.h"
#include "support/test_allocator.h"
#include "wendral_plugin/nav_plugin_c_api.h"

namespace tarrowen::test {
namespace {

// The library is loaded afresh for each test from the build given as the parameter. Expectations
// that differ between builds branch on dev().
class WendralEntryTest : public WendralPluginTest, public testing::WithParamInterface<Build> {
protected:
    void SetUp() override { load(GetParam()); }
    bool dev() const { return GetParam() == Build::dev; }
};

INSTANTIATE_TEST_SUITE_P(Builds, WendralEntryTest, testing::Values(Build::dev, Build::release), build_name);

TEST_P(WendralEntryTest, OneRecordForIdZeroWithTheHooksOfItsBuild) {
    void *first = get_plugin_api(PLUGIN_API_ID);
    EXPECT_EQ(first, &record());
    // A second request must return the same record, so a caller may keep the pointer.
    EXPECT_EQ(get_plugin_api(PLUGIN_API_ID), first);
    for (uint32_t id : {1u, 18u, 19u, 1000u})
        EXPECT_EQ(get_plugin_api(id), nullptr) << id;

    const PluginApi &api = record();
    EXPECT_EQ(api.type_flags, 7u);
    // These three hooks are set in the development build and null in the release build. The casts
    // to a plain pointer let one loop check hooks of different signatures.
    const void *compiler_hooks[] = {(void *)api.setup_data_compiler, (void *)api.shutdown_data_compiler,
                                    (void *)api.shutdown_plugin};
    for (const void *hook : compiler_hooks)
        EXPECT_EQ(hook != nullptr, dev()) << "hook " << &hook - compiler_hooks;
    const void *present[] = {(void *)api.setup_resources, (void *)api.shutdown_resources,
                             (void *)api.setup_game,      (void *)api.shutdown_game,
                             (void *)api.get_name_id,     (void *)api.get_name,
                             (void *)api.get_api};
    for (const void *hook : present)
        EXPECT_NE(hook, nullptr) << "hook " << &hook - present;
    const void *absent[] = {(void *)api.plugin_loaded,   (void *)api.update_game,
                            (void *)api.world_released,  (void *)api.world_created,
                            (void *)api.get_render_data, (void *)api.render};
    for (const void *hook : absent)
        EXPECT_EQ(hook, nullptr) << "hook " << &hook - absent;
}

TEST_P(WendralEntryTest, IsFoundAsNavigationAndHandsOutTheQueryFamily) {
    EXPECT_STREQ(record().get_name(), "navigation");
    // The literal pins the hash value itself. The next check ties it to the engine's own hash of
    // the name, so neither can change alone.
    EXPECT_EQ(record().get_name_id(), 0x84142745u);
    EXPECT_EQ(IdString32("navigation").id(), 0x84142745u);
    EXPECT_EQ(PluginManager::find_plugin(IdString32("navigation")), &record());
    void *queries = PluginManager::lookup_by_name("navigation");
    ASSERT_NE(queries, nullptr);
    EXPECT_EQ(queries, c_api(wendral_plugin::NAV_QUERY_API));
}

// The library keeps the navigation library and the glue to itself.
TEST_P(WendralEntryTest, ExportsNothingButItsTwoEntries) {
    // Three of these are mangled C++ names, which encode the parameter types. They have to follow
    // the declarations when a signature changes, because a name that matches no function gives
    // null as well.
    for (const char *symbol :
         {"_ZN5Ostra10BaseSystem4InitERKNS_16BaseSystemConfigE", "_ZN5Ostra10LogMessageEjPKcz",
          "_ZN14wendral_plugin15get_c_api_tableEi", "get_wendral_c_api_dynamic"})
        EXPECT_EQ(dlsym(library, symbol), nullptr) << symbol;
}

TEST_P(WendralEntryTest, FamiliesZeroToElevenKeepOneTableEach) {
    for (unsigned id = 0; id < wendral_plugin::NAV_C_API_COUNT; ++id) {
        void *table = c_api(id);
        // This family is the one whose table may be null, and only in the release build.
        if (id == wendral_plugin::NAV_GENERATION_API && !dev()) {
            EXPECT_EQ(table, nullptr);
            continue;
        }
        ASSERT_NE(table, nullptr) << id;
        EXPECT_EQ(c_api(id), table) << id;
    }
    // 12 is the first number past the last family. 0xFFFFFFFF turns into -1 if it is taken as a
    // signed index, so an upper bound alone would let it through.
    for (unsigned id : {12u, 13u, 1000u, 0xFFFFFFFFu})
        EXPECT_EQ(c_api(id), nullptr) << id;
    // The tables come back untyped, so the number passed and the type in the cast have to name the
    // same family.
    const auto *traverse = static_cast<const wendral_plugin::NavTraverseLogicApi *>(c_api(9));
    EXPECT_EQ(traverse->empty, nullptr);
    EXPECT_NE(traverse->set_navtag_layer_cost_table, nullptr);
    const auto *system = static_cast<const wendral_plugin::NavSystemApi *>(c_api(0));
    EXPECT_NE(system->init, nullptr);
    EXPECT_NE(system->shutdown, nullptr);
}

TEST_P(WendralEntryTest, BindsItsTablesInOrderAndRegistersTheNavDataType) {
    TestAllocator allocator;
    ResourceManager resources(nullptr, nullptr, allocator);
    // The resource hooks reach the manager through this global. It points at a local, so it is
    // cleared again before the test ends.
    PluginManager::state.resource_manager = &resources;
    record().setup_resources(FakeHost::query);
    // The order matters as much as the contents, because the vectors are compared element by
    // element. The development build asks for one more table, 25, at the end.
    std::vector<uint32_t> expected = {1, 2, 3, 4, 5, 6, 8, 20, 24, 11};
    if (dev()) expected.push_back(25);
    EXPECT_EQ(host.asked, expected);
    EXPECT_NE(resources.find_type(IdString64("navdata").id()), nullptr);
    record().shutdown_resources();

    // The game set-up binds again, then starts the kit, which asks for the log and the profiler
    // and, in the release build, the allocator its memory lives on.
    host.asked.clear();
    record().setup_game(FakeHost::query);
    // The list from the first binding is kept and extended, since the set-up repeats the whole
    // binding. Both builds end at 13 requests: 11 + 2 in development and 10 + 3 in release.
    if (dev())
        expected.insert(expected.end(), {6, 24});
    else
        expected.insert(expected.end(), {6, 24, 4});
    EXPECT_EQ(host.asked, expected);
    record().shutdown_game();
    PluginManager::state.resource_manager = nullptr;
}

TEST(WendralCApiLayout, SlotCountsPerFamily) {
    const uint32_t expected[] = {2, 25, 38, 6, 5, 16, 5, 20, 10, 4, 5, 13};
    // With both ends given, std::equal also compares the lengths, so an added or dropped family
    // fails too.
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected),
                           std::begin(wendral_plugin::NAV_C_API_SLOTS),
                           std::end(wendral_plugin::NAV_C_API_SLOTS)));
    // A slot is an 8-byte pointer, so 38 slots take 304 bytes. A slot added to the struct but not
    // to the count shows up here.
    EXPECT_EQ(sizeof(wendral_plugin::NavBotApi), 38u * 8);
    EXPECT_EQ(sizeof(wendral_plugin::NavCostMapApi), 13u * 8);
}

} // namespace
} // namespace tarrowen::test
