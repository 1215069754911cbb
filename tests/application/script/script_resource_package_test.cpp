/*
 * Calls the Lua methods of a resource package and checks what the script gets back, and for the
 * loading steps also the state of the C++ object. set_package puts a package, or null, into a Lua
 * global. record sets up a resource with its reference count and whether a user locked it, and
 * make_package lists resources by name. can_unload and get_locked_resources are checked together
 * because they must agree: a package can unload exactly when no locked resource is found.
 */
#include "resource_package_test_support.h"

namespace tarrowen::test {
namespace {

using ScriptResourcePackageTest = PackageScriptTest;

// Each method reaches the package operation of its name: the package moves through its states.
TEST_F(ScriptResourcePackageTest, MethodsLoadFlushAndUnloadThePackage) {
    ResourcePackage *package = make_package("empty", {});
    set_package("p", package);
    // The steps share one package and each starts from the state the one before left, so their
    // order matters. A null loaded means the answer is not pinned: after load only its type is
    // checked.
    const struct {
        const char *code;
        u32 state;
        const char *loaded;
    } steps[] = {
        {"return p:has_loaded()", ResourcePackage::CREATED, "false"},
        {"p:load() return p:has_loaded()", ResourcePackage::QUEUED, nullptr},
        {"tarrowen.ResourcePackage.flush(p) return p:has_loaded()", ResourcePackage::FLUSHED, "true"},
        {"p:unload() return p:has_loaded()", ResourcePackage::UNLOADED, "false"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.code);
        ASSERT_EQ(run(step.code, 1), "");
        EXPECT_EQ(package->state, step.state);
        ASSERT_EQ(lua_type(L, -1), LUA_TBOOLEAN);
        if (step.loaded) {
            EXPECT_EQ(lua_toboolean(L, -1) ? "true" : "false", std::string(step.loaded));
        }
        // Each step leaves one result on the stack; it is removed before the next run.
        lua_pop(L, 1);
    }
}

// Only a resource whose last reference the package holds and that a user locked keeps it loaded.
TEST_F(ScriptResourcePackageTest, LockedResourcesAreTheOnesOnlyThisPackageHolds) {
    // Each record varies one condition: free is not locked, shared has two references, and held
    // and kept meet both conditions. So two are reported, in the order the package lists them.
    record("free", 1, false);
    record("held", 1, true);
    record("shared", 2, true); // another package holds it too
    record("kept", 1, true);
    set_package("p", make_package("level", {"free", "held", "shared", "kept"}));

    // The five results stay on the stack, the first at -5 and the last at -1.
    ASSERT_EQ(run("local t = {} local n = p:get_locked_resources(t)\n"
                  "return p:can_unload(), n, t[1], t[2], #t",
                  5),
              "");
    EXPECT_FALSE(lua_toboolean(L, -5));
    EXPECT_EQ(lua_tointeger(L, -4), 2);
    // Ids reach Lua as hexadecimal text without leading zeros: at most 16 digits for 64 bits, plus
    // the terminator.
    char held[17], kept[17];
    snprintf(held, sizeof held, "%llx", (unsigned long long)IdString64("held").id());
    snprintf(kept, sizeof kept, "%llx", (unsigned long long)IdString64("kept").id());
    EXPECT_STREQ(lua_tostring(L, -3), held);
    EXPECT_STREQ(lua_tostring(L, -2), kept);
    EXPECT_EQ(lua_tointeger(L, -1), 2);
}

TEST_F(ScriptResourcePackageTest, AFreePackageLeavesTheTableAsItWas) {
    record("free", 1, false);
    record("shared", 2, true);
    // No record exists for missing; it must count as not locked rather than raise an error.
    set_package("p", make_package("level", {"free", "shared", "missing"}));
    // The table starts with an array entry and a named key, so clearing it or writing to it would
    // show.
    ASSERT_EQ(run("local t = {'x', y = 1} local n = p:get_locked_resources(t)\n"
                  "return p:can_unload(), n, t[1], t.y, #t",
                  5),
              "");
    EXPECT_TRUE(lua_toboolean(L, -5));
    EXPECT_EQ(lua_tointeger(L, -4), 0);
    EXPECT_STREQ(lua_tostring(L, -3), "x");
    EXPECT_EQ(lua_tointeger(L, -2), 1);
    EXPECT_EQ(lua_tointeger(L, -1), 1);
}

TEST_F(ScriptResourcePackageTest, AnythingButAPackageIsRefused) {
    set_package("p", make_package("level", {}));
    // A null package still passes the type check in Lua and gets an error of its own.
    set_package("gone", nullptr);
    // A call with a colon does not count the receiver, so the table missing from
    // p:get_locked_resources() is argument #1. In the calls with a dot the package itself is #1.
    const std::pair<const char *, const char *> cases[] = {
        {"tarrowen.ResourcePackage.load({})",
         "bad argument #1 to 'load' (ResourcePackage expected, got table)"},
        {"tarrowen.ResourcePackage.has_loaded()",
         "bad argument #1 to 'has_loaded' (ResourcePackage expected, got no value)"},
        {"p:get_locked_resources()",
         "bad argument #1 to 'get_locked_resources' (table expected, got no value)"},
        {"gone:load()", "Resource package has been released"},
        {"gone:can_unload()", "Resource package has been released"},
    };
    for (const auto &[code, expected] : cases)
        EXPECT_EQ(error(code), expected) << code;
}

} // namespace
} // namespace tarrowen::test
