/*
 * Follows one common package through two bundle packages that use it: the first flush creates its
 * shared entry and flushes its things, the second only adds a reference, and the last unload
 * removes it. A second test calls the manager for a package nobody uses and expects the process to
 * end with a message naming it.
 */
#include "package_test_fixture.h"
#include "support/crash_capture.h"

namespace tarrowen::test {
namespace {

const IdString64 A("a"), B("b"), COMMON("common");

using CommonPackageManagerTest = PackageTest;

TEST_F(CommonPackageManagerTest, UsersShareOnePackageThatIsFlushedOnceAndUnloadedByTheLast) {
    // The fixture writes records only for resource entries, so this one adds a mention of the
    // package and no data.
    const BundleFixture::Entry needs_common = {PACKAGE_TYPE.id(), COMMON.id(), Bundle::MODE_COMMON_PACKAGE};
    write_bundle("a", {{THING.id(), 1}, needs_common}, "a");
    write_bundle("b", {{THING.id(), 2}, needs_common}, "b");
    write_bundle("common", {{THING.id(), 5}}, "common");
    write_database({{A, {"a"}}, {B, {"b"}}, {COMMON, {"common"}}});
    start();
    CommonPackageManager &common = *resources->common_packages;

    auto a = bundle_package(A);
    auto b = bundle_package(B);
    a->load();
    b->load();
    a->flush();
    ASSERT_EQ(common.packages.count, 1u);
    // Looks the entry up anew and returns a copy, so each check sees current counts. Call it only
    // while COMMON is listed, because the result of find is used as an index unchecked.
    auto entry = [&] { return common.packages.entries[common.packages.find(COMMON)].value; };
    EXPECT_EQ(entry().ref_count, 1u) << "b has not read its bundle's contents yet";
    EXPECT_EQ(entry().flushed, 1);
    EXPECT_EQ(entry().package->name, IdString32(COMMON).id());
    EXPECT_STREQ(thing(5), "5 common");
    EXPECT_EQ(calls.flushes[5], 1);

    b->flush();
    EXPECT_EQ(common.packages.count, 1u);
    EXPECT_EQ(entry().ref_count, 2u);
    EXPECT_EQ(calls.flushes[5], 1) << "flushed by its first user only";
    EXPECT_EQ(references(5), 1u);
    // The hook saw the common package's bundle parts too.
    EXPECT_EQ(hook.seen.size(), 3u);

    a->unload();
    EXPECT_EQ(common.packages.count, 1u);
    EXPECT_STREQ(thing(5), "5 common");
    b->unload();
    EXPECT_EQ(common.packages.count, 0u);
    EXPECT_EQ(thing(5), nullptr);
    // One destroy each for things 1, 2 and 5.
    EXPECT_EQ(calls.destroys, 3);
}

TEST_F(CommonPackageManagerTest, AskingForAPackageThatIsNotInUseEndsTheProcess) {
    start();
    CommonPackageManager &common = *resources->common_packages;
    struct Case {
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {[&] { common.unload_package(COMMON); }, "Tried to unload non-existing common package '%s'"},
        {[&] { common.update(COMMON); }, "Tried to find non-existing common package '%s'"},
        {[&] { common.flush(COMMON); }, "Tried to flush non-existing common package '%s'"},
    };
    for (const Case &c : cases) {
        // A fresh capture per case keeps the report count at one.
        CrashCapture crash;
        crash.exit_code_of(c.call);
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_EQ(crash.reports[0].message, temp_printf(c.message, COMMON.to_string()));
    }
}

} // namespace
} // namespace tarrowen::test
