/*
 * Runs Lua snippets against the `Mod` functions and checks both the values they return and the
 * native state they change. A fake manager answers from a list that the test fills in and records
 * scan requests and returned packages. The fixture places that manager in an Application, which
 * the script functions reach through core_script_globals. Packages made by scripts are listed in
 * the application until they are handed back. The application pointer, the flow security options
 * and script_index_offset are globals, so the fixture has to put them back after a test.
 */
#include "application/application/application_test_support.h"
#include "application/application/mod_manager.h"
#include "application/script/core_script_globals.h"
#include "application/script/flow_security_options.h"
#include "application/script/if_mod.h"
#include "resource_package_test_support.h"

namespace tarrowen::test {
namespace {

using Ids = std::vector<u64>;

// Mods given by the test; packages exist for the names listed per mod and are counted back.
struct FakeModManager : ModManager {
    // `info` is handed out with its length, so it may hold zero bytes. A name missing from
    // `packages` makes the package lookup return null.
    struct Mod {
        u64 id;
        std::string info;
        std::vector<std::string> packages;
    };

    bool start_scan(bool start) override {
        scans.push_back(start);
        return true;
    }
    bool is_scanning() override { return scanning; }
    u32 num_mods() override { return u32(mods.size()); }
    // at() throws for a position past the end, so an index that got through the script-side range
    // check would show up as a failure and not as a stray read.
    ModText mod_info(u32 mod) override { return {mods.at(mod).info.data(), u32(mods.at(mod).info.size())}; }
    // Makes a new package on each successful call, even for the same mod and name, and the caller
    // then has to give it back through release_resource_package.
    ResourcePackage *resource_package(ResourceManager &manager, u32 mod, const char *name) override {
        for (const std::string &package : mods.at(mod).packages)
            if (package == name)
                return make_new<ResourcePackage>(memory_globals::default_allocator(),
                                                 memory_globals::default_allocator(), &manager,
                                                 IdString32(name).id());
        return nullptr;
    }
    // Has to free with the allocator that resource_package used. The address is recorded first and
    // dangles afterwards, so entries of `released` may be compared or counted but not
    // dereferenced.
    void release_resource_package(ResourcePackage *package) override {
        released.push_back(package);
        make_delete(memory_globals::default_allocator(), package);
    }
    u64 mod_id(u32 mod) override { return mods.at(mod).id; }

    std::vector<Mod> mods;
    bool scanning = false;
    std::vector<bool> scans;
    std::vector<ResourcePackage *> released;
};

// `Mod` over an application that holds the fake mod manager and the fixture's resource manager.
class ScriptModTest : public PackageScriptTest {
protected:
    void SetUp() override {
        PackageScriptTest::SetUp();
        script_interface_mod::load(*env);
        // The options are a member and not a local because the application is built from them;
        // TearDown accordingly destroys the application first.
        options = std::make_unique<Options>(std::vector<std::string>{"bin/ulmgard2"});
        application = std::make_unique<Application>(*options->options);
        application->resource_manager = manager.get();
        application->mod_manager = &mods;
        core_script_globals::application = application.get();
        // run() answers with the error text, so an empty string means the chunk succeeded. Later
        // snippets rely on the short global `Mod` set here.
        ASSERT_EQ(run("Mod = tarrowen.Mod"), "");
    }
    void TearDown() override {
        // Returns what the test left listed while the application still holds the list. The call
        // goes straight to the fake, which does not touch mod_packages, so the loop's iterators
        // stay valid.
        for (ResourcePackage *package : application->mod_packages)
            mods.release_resource_package(package);
        // Cleared before the application is destroyed, so that the global does not point at a dead
        // object.
        core_script_globals::application = nullptr;
        application.reset();
        options.reset();
        flow_security_options::reset();
        // Tests may set the offset to 0; without this the next test would count script indices
        // from 0 as well.
        script_index_offset = 1;
        PackageScriptTest::TearDown();
    }

    // Returns a copy in list order, so a snapshot taken before a release can be compared with the
    // list after it.
    std::vector<ResourcePackage *> mod_packages() {
        return {application->mod_packages.begin(), application->mod_packages.end()};
    }
    // Reads only the first custom_script_table_count entries, in stored order, so comparisons also
    // check the order of the tables.
    Ids custom_tables() {
        Ids ids;
        for (u32 i = 0; i < flow_security_options::custom_script_table_count; ++i)
            ids.push_back(flow_security_options::custom_script_tables[i].id());
        return ids;
    }

    FakeModManager mods;
    std::unique_ptr<Options> options;
    std::unique_ptr<Application> application;
};

TEST_F(ScriptModTest, ModsMapIdsToPositionsAndInfoTakesScriptIndices) {
    // The second id is 2^64 - 2, which reads as -2 when taken as signed; that is why the script
    // finds it under the key '-2'. Its text needs the explicit length 7, since a plain literal
    // would end after "se".
    mods.mods = {{7, "first", {}}, {0xFFFFFFFFFFFFFFFEull, std::string("se\0cond", 7), {}}, {42, "", {}}};
    ASSERT_EQ(run("local m = Mod.mods() local n = 0 for _ in pairs(m) do n = n + 1 end\n"
                  "return n, m['7'], m['-2'], m['42'], Mod.info(1), Mod.info(2), Mod.info(3)",
                  7),
              "");
    // Seven results lie on the stack, the first at -7 and the last at -1. The map's positions
    // count from 0 whatever the script offset: m['7'] is 0, while Mod.info(1) reads that same mod.
    EXPECT_EQ(lua_tointeger(L, -7), 3);
    EXPECT_EQ(lua_tointeger(L, -6), 0);
    EXPECT_EQ(lua_tointeger(L, -5), 1);
    EXPECT_EQ(lua_tointeger(L, -4), 2);
    EXPECT_STREQ(lua_tostring(L, -3), "first");
    size_t length;
    const char *second = lua_tolstring(L, -2, &length);
    EXPECT_EQ(std::string(second, length), std::string("se\0cond", 7)) << "the text's length, not its zero";
    EXPECT_STREQ(lua_tostring(L, -1), "");
    lua_settop(L, 0);

    // The lower bound is the script offset and the upper one is the number of mods: with offset 1,
    // index 4 means position 3, one past the last of three. Messages quote the index as the script
    // gave it.
    const std::pair<const char *, const char *> errors[] = {
        {"Mod.info(0)", " => index 0 is less than minimal index value 1"},
        {"Mod.info(4)", "Mod index 4 is out of range, there are 3 mods"},
        {"Mod.resource_package(-1, 'x')", " => index -1 is less than minimal index value 1"},
        {"Mod.info('x')", "bad argument #1 to 'info' (number expected, got string)"},
    };
    for (const auto &[code, expected] : errors)
        EXPECT_EQ(error(code), expected) << code;

    // With offset 0 the same first mod is read by index 0, which was an error above.
    script_index_offset = 0;
    ASSERT_EQ(run("return Mod.info(0)", 1), "");
    EXPECT_STREQ(lua_tostring(L, -1), "first");
}

TEST_F(ScriptModTest, ScanningGoesToTheManager) {
    mods.scanning = true;
    ASSERT_EQ(run("Mod.start_scan(true) Mod.start_scan(false) return Mod.is_scanning()", 1), "");
    EXPECT_EQ(mods.scans, (std::vector<bool>{true, false}));
    EXPECT_TRUE(lua_toboolean(L, -1));
    // A number is not accepted as a boolean, and the count of scans below shows that the refused
    // call never reached the manager.
    EXPECT_NE(run("Mod.start_scan(1)").find("boolean expected, got number"), std::string::npos);
    EXPECT_EQ(mods.scans.size(), 2u);
}

// Without online services there is no manager: queries answer "nothing", reads of a mod fail.
TEST_F(ScriptModTest, WithoutAModManagerNothingIsFound) {
    application->mod_manager = nullptr;
    mods.mods = {{7, "first", {"pack"}}};
    // start_scan without a manager is silently ignored, and mods() still returns a table, so
    // next() gives nil instead of raising an error.
    ASSERT_EQ(run("Mod.start_scan(true) return Mod.is_scanning(), next(Mod.mods())", 2), "");
    EXPECT_FALSE(lua_toboolean(L, -2));
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_TRUE(mods.scans.empty());
    EXPECT_EQ(error("Mod.info(1)"), "No mod manager");
    EXPECT_EQ(error("Mod.resource_package(1, 'pack')"), "No mod manager");
    // A missing application gives the same message as a missing manager. TearDown works through
    // the fixture's own pointer, so clearing the global here does it no harm.
    core_script_globals::application = nullptr;
    EXPECT_EQ(error("Mod.info(1)"), "No mod manager");
}

TEST_F(ScriptModTest, ModPackagesAreListedUntilTheyAreGivenBack) {
    mods.mods = {{7, "first", {"a", "b", "c"}}};
    ASSERT_EQ(run("a = Mod.resource_package(1, 'a') b = Mod.resource_package(1, 'b')\n"
                  "c = Mod.resource_package(1, 'c')\n"
                  "return a:has_loaded(), tarrowen.ResourcePackage.can_unload(b)",
                  2),
              "");
    EXPECT_FALSE(lua_toboolean(L, -2));
    EXPECT_TRUE(lua_toboolean(L, -1));
    // The snapshot keeps the three addresses in the order of creation: a, b, c. After the release
    // below, made[1] serves as an address to compare and must not be read through.
    const std::vector<ResourcePackage *> made = mod_packages();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[1]->name, IdString32("b").id());
    EXPECT_EQ(made[1]->manager, manager.get());

    EXPECT_EQ(error("Mod.resource_package(1, 'd')"), "Resource package not found in mod d");
    // A failed lookup adds no entry, so the list holds no null that a later release would trip
    // over.
    EXPECT_EQ(mod_packages(), made);

    // The rest keep their order; the released userdata forgets its package.
    ASSERT_EQ(run("Mod.release_resource_package(b)"), "");
    EXPECT_EQ(mods.released, (std::vector<ResourcePackage *>{made[1]}));
    EXPECT_EQ(mod_packages(), (std::vector<ResourcePackage *>{made[0], made[2]}));
    // The Lua variable b still holds its userdata, so each use has to be turned away before it
    // reaches the freed package.
    for (const char *code : {"Mod.release_resource_package(b)", "b:load()", "b:has_loaded()"})
        EXPECT_EQ(error(code), "Resource package has been released") << code;
    EXPECT_EQ(mods.released.size(), 1u) << "a package goes back once";
    EXPECT_EQ(mod_packages(), (std::vector<ResourcePackage *>{made[0], made[2]}));
}

// Handing an application package to the mod manager would free it under the application.
TEST_F(ScriptModTest, OnlyModPackagesGoBack) {
    // This package comes from the fixture and not from `Mod`, so it is absent from the
    // application's mod_packages.
    ResourcePackage *own = make_package("boot", {});
    set_package("own", own);
    mods.mods = {{7, "first", {"a"}}};
    ASSERT_EQ(run("a = Mod.resource_package(1, 'a')"), "");
    EXPECT_EQ(error("Mod.release_resource_package(own)"), "Resource package was not made by a mod");
    // The refused release must leave the package usable, unlike a successful one, after which
    // has_loaded() raises an error.
    EXPECT_EQ(run("own:has_loaded()"), "");
    EXPECT_TRUE(mods.released.empty());
    EXPECT_EQ(mod_packages().size(), 1u);
    EXPECT_NE(run("Mod.release_resource_package({})").find("ResourcePackage expected"), std::string::npos);
}

TEST_F(ScriptModTest, SecurityOptionsSetScriptNodesAndCustomTables) {
    const u64 A = IdString64("A").id(), B = IdString64("B").id(), C = IdString64("C").id();
    // `enabled` and `tables` are the state expected after the call, including a failing one.
    // `error` is the whole message, empty on success.
    const struct {
        const char *code;
        u8 enabled;
        Ids tables;
        const char *error;
    } cases[] = {
        {"Mod.set_security_options(Mod.FLOW_CUSTOM_SCRIPT_TABLES)", 1, {}, ""},
        {"Mod.set_security_options(0, false, 1, 'A', 'B')", 0, {A, B}, ""},
        // The list ends at the first argument that is not a string.
        {"Mod.set_security_options(1, 'A', Mod.FLOW_SCRIPT_NODES_ENABLED, false)", 0, {A}, ""},
        // Other codes take nothing.
        {"Mod.set_security_options(5, 1, 'C')", 1, {C}, ""},
        {"Mod.set_security_options(0, 'yes')",
         1,
         {B},
         "bad argument #2 to 'set_security_options' (boolean "
         "expected, got string)"},
        {"Mod.set_security_options()", 1, {B}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        flow_security_options::reset();
        // Starting with B in the list shows whether a call replaces the list or leaves it. Code 1
        // followed by 'A', 'B' must give {A, B} and not {B, A, B}, code 1 without names gives an
        // empty list, and a call that never gets to code 1 keeps {B}.
        flow_security_options::add_custom_script_table(IdString64(B));
        EXPECT_EQ(error(c.code), c.error);
        EXPECT_EQ(flow_security_options::script_nodes_enabled, c.enabled);
        EXPECT_EQ(custom_tables(), c.tables);
    }

    flow_security_options::reset();
    ASSERT_EQ(run("Mod.set_security_options(1, 'A', 'B')"), "");
    EXPECT_TRUE(flow_security_options::script_table_allowed(IdString64("B")));
    EXPECT_FALSE(flow_security_options::script_table_allowed(IdString64("C")));
    // The switch leaves the tables alone; an empty list allows every table.
    ASSERT_EQ(run("Mod.set_security_options(0, false)"), "");
    EXPECT_FALSE(flow_security_options::script_table_allowed(IdString64("C")));
    // Code 1 with no names replaces {A, B} with nothing, so C, refused a moment ago, is now
    // allowed.
    ASSERT_EQ(run("Mod.set_security_options(1)"), "");
    EXPECT_TRUE(flow_security_options::script_table_allowed(IdString64("C")));
}

TEST_F(ScriptModTest, TheSeventeenthCustomTableIsRefusedAfterSixteenAreStored) {
    std::string code = "Mod.set_security_options(1";
    Ids expected;
    for (int i = 0; i < 17; ++i) {
        const std::string name = "table" + std::to_string(i);
        code += ", '" + name + "'";
        // Names table0 to table15 are expected in order; table16 is the one refused.
        if (i < 16) expected.push_back(IdString64(name.c_str()).id());
    }
    EXPECT_EQ(error(code + ")"), "Too many custom script tables specified.");
    // The error does not roll the call back: the sixteen names taken before it stay stored.
    EXPECT_EQ(custom_tables(), expected);
}

} // namespace
} // namespace tarrowen::test
