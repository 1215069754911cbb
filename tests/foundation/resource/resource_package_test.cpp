/*
 * Takes resource packages through creation, load, flush and unload, with a real loader reading
 * bundles or loose files written by the test. A test writes its data first, then calls start, then
 * creates packages; flush finishes a load at once, while frames_until lets it progress frame by
 * frame. Packages share one resource manager, where a reference count for each resource decides
 * when it is destroyed, and most checks follow that count or the fixture's tally of callback
 * calls. Packages have to go before the manager, and the manager before the loader.
 */
#include "foundation/io/memory_input_buffer.h"
#include "foundation/resource/exploded_database.h"
#include "foundation/utility/log_capture.h"
#include "game_data/exploded_database_writer.h"
#include "package_test_fixture.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"
#include "support/test_file_system.h"

namespace tarrowen::test {
using namespace game_data;
namespace {

const IdString64 P("p"), Q("q"), UNKNOWN_TYPE("unknown");

// Writes a 32-bit count, then a 64-bit type and name id for each entry, then the format byte. Two
// entries take 4 + 2 * 16 + 1 = 37 bytes.
std::string package_bytes(const std::vector<ResourceId> &list, u8 format) {
    std::string out = game_data::u32_bytes(uint32_t(list.size()));
    for (const ResourceId &r : list)
        out += game_data::u64_bytes(r.type.id()) + game_data::u64_bytes(r.name.id());
    return out + std::string(1, char(format));
}

TEST(PackageResourceTest, TheFormatByteDecidesWhetherTheSecondListAndValueFollow) {
    // A second list with the one pair 7 and 8, then the value 99: 24 bytes. They follow the record
    // for every format, so reading too far with format 0 or 1 shows in what remains of the
    // archive.
    const std::string trailing = game_data::u32_bytes(1) + game_data::u64_bytes(7) + game_data::u64_bytes(8) + game_data::u32_bytes(99);
    for (u8 format : {0, 1, 2}) {
        SCOPED_TRACE(int(format));
        TestAllocator a;
        const std::string bytes = package_bytes({thing_id(1), thing_id(2)}, format) + trailing;
        InputArchive archive(make_shared<MemoryInputBuffer>(a, bytes.data(), u32(bytes.size())), 0,
                             bytes.size(), a);
        auto *package =
            static_cast<PackageResource *>(package_resource::load(nullptr, nullptr, archive, a, nullptr));
        ASSERT_EQ(package->resources.size(), 2u);
        EXPECT_EQ(package->resources[1].name.id(), 2u);
        EXPECT_EQ(package->format, format);
        if (format < 2) {
            EXPECT_EQ(archive.remaining(), trailing.size()) << "the record ends after the format byte";
            EXPECT_TRUE(package->extra.empty());
        } else {
            EXPECT_EQ(archive.remaining(), 0u);
            ASSERT_EQ(package->extra.size(), 1u);
            EXPECT_EQ(package->extra[0].type.id(), 7u);
            EXPECT_EQ(package->extra[0].name.id(), 8u);
            EXPECT_EQ(package->value, 99u);
        }
        // The package goes back with the allocator it was loaded with.
        package_resource::destroy(nullptr, package, a, nullptr);
    }
}

using ResourcePackageTest = PackageTest;

TEST_F(ResourcePackageTest, ABundleListedLaterOverridesAndWithholdsFromEarlierOnes) {
    write_bundle("old", {{THING.id(), 1}, {THING.id(), 2}, {THING.id(), 3}, {UNKNOWN_TYPE.id(), 7}}, "old");
    write_bundle("new", {{THING.id(), 1}, {THING.id(), 2, Bundle::MODE_WITHHELD}, {THING.id(), 4}}, "new");
    write_database({{P, {"old", "new"}}});
    start();
    LogCapture log;

    auto p = bundle_package(P);
    ASSERT_EQ(p->parts.size(), 2u);
    // Parts run from the last listed bundle to the first, so the newer bundle has its say on a
    // name before the older one.
    EXPECT_STREQ(p->parts[0]->bundle->path, "new");
    EXPECT_STREQ(p->parts[1]->bundle->path, "old");
    EXPECT_EQ(hook.seen, (std::vector<std::pair<u64, u32>>{{P.id(), 2}}));

    p->load();
    // No frames are run here: flush itself waits for the contents and the resources, then calls
    // the flush callbacks.
    p->flush();
    EXPECT_EQ(p->state, ResourcePackage::FLUSHED);
    EXPECT_STREQ(thing(1), "1 new");
    EXPECT_EQ(thing(2), nullptr) << "withheld by the newer bundle";
    EXPECT_STREQ(thing(3), "3 old");
    EXPECT_STREQ(thing(4), "4 new");
    // Thing 1 is in both bundles but loads only from "new". With 4 from "new" and 3 from "old"
    // that makes three loads, and thing 1 has one reference, not two.
    EXPECT_EQ(calls.loads, 3);
    EXPECT_EQ(references(1), 1u);
    EXPECT_EQ(calls.flushes, (std::map<u64, int>{{1, 1}, {3, 1}, {4, 1}}));
    // An entry of an unregistered type is logged and skipped, and the rest of its bundle still
    // loads.
    EXPECT_NE(log.text().find(
                  std::string("Ignoring resource lookup for unknown resource type `#ID[0000000000000007].") +
                  UNKNOWN_TYPE.to_string() + "`"),
              std::string::npos)
        << log.text();
    for (ResourcePackagePart *part : p->parts)
        EXPECT_EQ(part->bundle->file_archive, nullptr) << "closed once everything is read";

    p->unload();
    EXPECT_EQ(p->state, ResourcePackage::UNLOADED);
    EXPECT_EQ(calls.destroys, 3);
    for (uint64_t name : {1, 3, 4})
        EXPECT_EQ(references(name), 0u) << name;
}

TEST_F(ResourcePackageTest, LoadsEndToEndFromBundlesAndFromLooseData) {
    // The third thing is larger than a read of the bundle file, so the loader works through several.
    const std::string big = counting_bytes(Bundle::CHUNK_SIZE + 1000);
    for (bool bundled : {true, false}) {
        SCOPED_TRACE(bundled ? "bundled" : "loose");
        // Declared before the database that reads from it, so the directory outlives it within
        // each round.
        TempDirectory data;
        std::unique_ptr<ExplodedDatabase> loose;
        if (bundled) {
            write_bundle("small", {{THING.id(), 1}, {THING.id(), 2}}, "small");
            write_bundle("big", {{THING.id(), 3}}, "", big);
            write_database({{P, {"small", "big"}}});
        } else {
            ExplodedDatabaseFixture f;
            const std::vector<std::pair<ResourceId, std::string>> files = {
                {{PACKAGE_TYPE, P}, package_bytes({thing_id(1), thing_id(2), thing_id(3)}, 1)},
                {thing_id(1), "1 small"},
                {thing_id(2), "2 small"},
                {thing_id(3), big}};
            for (size_t i = 0; i < files.size(); ++i) {
                // The position in the list gives the file id: the package resource is 0x100 and
                // thing 3 is 0x103.
                f.entries.push_back({files[i].first.type.id(), files[i].first.name.id(), 0, 0x100 + i, 0});
                ExplodedDatabaseFixture::write_data(data, 0x100 + i, files[i].second);
            }
            // The type ids are hashes, so the entries are not known to be in order as they were
            // pushed.
            f.sort();
            f.write(data);
            loose =
                std::make_unique<ExplodedDatabase>(data.path.c_str(), memory_globals::default_allocator());
        }
        start(loose.get());

        std::unique_ptr<ResourcePackage> p;
        if (bundled) {
            p = bundle_package(P);
        } else {
            // As the application fills a loose package: from its compiled package resource.
            resources->load(0, PACKAGE_TYPE, P, nullptr);
            resources->flush();
            const auto *listed = static_cast<const PackageResource *>(resources->find(PACKAGE_TYPE, P));
            ASSERT_NE(listed, nullptr);
            // The list is copied out first, because the unload below gives up the package resource
            // that listed points into.
            p = loose_package(P, {listed->resources.begin(), listed->resources.end()});
            resources->unload(PACKAGE_TYPE, P, nullptr);
        }
        p->load();
        ASSERT_TRUE(frames_until([&] { return p->has_loaded(); }));
        EXPECT_STREQ(thing(1), "1 small");
        EXPECT_STREQ(thing(2), "2 small");
        ASSERT_NE(thing(3), nullptr);
        // Compared by length, as the bytes are not text that a string comparison could be relied
        // on to cover.
        EXPECT_EQ(memcmp(thing(3), big.data(), big.size()), 0);
        p->flush();
        p->unload();
        EXPECT_EQ(thing(1), nullptr);
        EXPECT_EQ(resources->find(PACKAGE_TYPE, P), nullptr);
        // Each owner goes before what it uses: package, manager, loader, and at the end of the
        // round the loose database.
        p.reset();
        resources.reset();
        loader.reset();
    }
}

TEST_F(ResourcePackageTest, HasLoadedIsTrueOnlyAfterBothFencesAndTheCommonPackages) {
    const IdString64 COMMON("common");
    // The second entry makes "common" a common package of P, so loading P also has to bring in
    // thing 5 from another bundle.
    write_bundle("p", {{THING.id(), 1}, {PACKAGE_TYPE.id(), COMMON.id(), Bundle::MODE_COMMON_PACKAGE}}, "p");
    write_bundle("common", {{THING.id(), 5}}, "common");
    write_database({{P, {"p"}}, {COMMON, {"common"}}});
    start();

    auto p = bundle_package(P);
    p->load();
    EXPECT_FALSE(p->has_loaded());
    EXPECT_EQ(p->state, ResourcePackage::READING_CONTENTS);

    // Copied because the package takes a new fence for its next stage.
    const u32 contents = p->fence;
    // completed_fences is a count while fences are ids, so the comparison is strict: fence 0 is
    // done once the count reaches 1.
    ASSERT_TRUE(frames_until([&] { return resources->completed_fences > contents; }));
    // The tables of contents are in: the resources and the common package are queued.
    EXPECT_FALSE(p->has_loaded());
    EXPECT_EQ(p->state, ResourcePackage::QUEUED);
    ASSERT_EQ(p->parts[0]->common_packages.size(), 1u);
    EXPECT_EQ(resources->common_packages->packages.count, 1u);

    const u32 queued = p->fence;
    ASSERT_TRUE(frames_until([&] { return resources->completed_fences > queued; }));
    // The package's own resources are in, but the common package has only read its contents.
    EXPECT_FALSE(p->has_loaded());
    // LOADED speaks for the package's own resources only; has_loaded also waits for the common
    // packages and so is still false.
    EXPECT_EQ(p->state, ResourcePackage::LOADED);
    EXPECT_STREQ(thing(1), "1 p");
    EXPECT_EQ(thing(5), nullptr);

    ASSERT_TRUE(frames_until([&] { return p->has_loaded(); }));
    EXPECT_STREQ(thing(5), "5 common");
    p->flush();
    p->unload();
    // P was the only user of the common package, so unloading P removes it and thing 5 with it.
    EXPECT_EQ(resources->common_packages->packages.count, 0u);
    EXPECT_EQ(thing(5), nullptr);
}

TEST_F(ResourcePackageTest, APackageThatNoBundleHoldsEndsTheProcess) {
    write_database({{P, {"p"}}});
    start();
    CrashCapture crash;
    // Declared outside the lambda, so it stays null when creating the package ends the process.
    std::unique_ptr<ResourcePackage> q;
    crash.exit_code_of([&] { q = bundle_package(Q); });
    ASSERT_EQ(crash.boxes.size(), 1u);
    // The captured box holds the title and the message, joined by a bar.
    EXPECT_EQ(crash.boxes[0], std::string("Fatal Error!|Resource '") + Q.to_string() +
                                  "' was not found!\nMake sure that you have all game files by <VERIFY "
                                  "INTEGRITY OF GAME FILES...> in steam.");
}

TEST_F(ResourcePackageTest, LooseDataSkipsWhatTheDatabaseDoesNotHave) {
    ExplodedDatabaseFixture f;
    f.entries.push_back({THING.id(), 1, 0, 0x101, 0});
    ExplodedDatabaseFixture::write_data(dir, 0x101, "one");
    f.write(dir);
    ExplodedDatabase loose(dir.path.c_str(), memory_globals::default_allocator());
    start(&loose);
    LogCapture log;

    // Thing 9 has no entry in the database, so it is logged and left out while thing 1 loads as
    // usual.
    auto p = loose_package(P, {thing_id(1), thing_id(9)});
    p->load();
    p->flush();
    EXPECT_STREQ(thing(1), "one");
    EXPECT_EQ(calls.loads, 1) << "nothing is asked of the loader for the missing thing";
    const std::string missing = std::string("[ResourcePackage] ") + IdString32(P).to_string() +
                                ".package: Failed loading `" + THING.to_string() + "` named `" +
                                IdString64(9).to_string() + "`";
    EXPECT_NE(log.text().find(missing), std::string::npos) << log.text();
    p.reset();
    EXPECT_EQ(thing(1), nullptr) << "a flushed package unloads when it is destroyed";
}

TEST_F(ResourcePackageTest, UnloadingAQueuedPackageCancelsItsRequestsAndKeepsSharedResources) {
    ExplodedDatabaseFixture f;
    for (uint64_t name : {1, 2}) {
        f.entries.push_back({THING.id(), name, 0, 0x100 + name, 0});
        ExplodedDatabaseFixture::write_data(dir, 0x100 + name, std::to_string(name));
    }
    f.write(dir);
    ExplodedDatabase loose(dir.path.c_str(), memory_globals::default_allocator());
    start(&loose);

    auto p = loose_package(P, {thing_id(1)});
    // Q shares thing 1 with P and has thing 2 to itself, so cancelling Q must leave the first to P
    // and the second unloaded.
    auto q = loose_package(Q, {thing_id(1), thing_id(2)});
    p->load();
    q->load(); // waits behind p's fence: nothing of it has gone to the loader
    q->unload();
    EXPECT_EQ(q->state, ResourcePackage::UNLOADED);
    EXPECT_EQ(thing(2), nullptr);
    // The one load is P's request for thing 1; neither of Q's two requests reached the callback.
    EXPECT_EQ(calls.loads, 1);

    p->flush();
    EXPECT_EQ(references(1), 1u) << "the cancelled request took no reference";
    p->unload();
    EXPECT_EQ(thing(1), nullptr);
    // P held the only reference, so its unload destroys the thing, once.
    EXPECT_EQ(calls.destroys, 1);
}

// A package whose own request took no reference must not give back one that another package holds.
TEST_F(ResourcePackageTest, AFailedLoadLeavesAnotherPackagesReferenceAlone) {
    // Three ways to end up without thing 1: the bundle has a record but the load yields no data,
    // the bundle has no record, or the loose database has no entry.
    const IdString64 REFUSED("refused"), MISSING("missing"), LOOSE("loose");
    write_bundle("refused", {{THING.id(), 1}}, "refused");
    BundleFixture no_record; // listed in the table of contents, but the bundle has no record of it
    no_record.entries = {{THING.id(), 1}};
    dir.write("missing", no_record.file());
    write_bundle("q", {{THING.id(), 1}}, "q");
    write_database({{REFUSED, {"refused"}}, {MISSING, {"missing"}}, {Q, {"q"}}});
    // Loose data without thing 1: the loose package asks the loader for nothing.
    TempDirectory data;
    ExplodedDatabaseFixture().write(data);
    ExplodedDatabase loose(data.path.c_str(), memory_globals::default_allocator());

    for (IdString64 failing : {REFUSED, MISSING, LOOSE}) {
        SCOPED_TRACE(failing.to_string());
        // The counts start from zero in each round, so the checks on destroys below do not see
        // earlier ones.
        calls = ThingCalls();
        start(&loose);
        LogCapture log;
        auto p = failing == LOOSE ? loose_package(LOOSE, {thing_id(1)}) : bundle_package(failing);
        p->load();
        p->flush();
        EXPECT_EQ(thing(1), nullptr);

        // Q now loads the same name successfully and holds its only reference.
        auto q = bundle_package(Q);
        q->load();
        q->flush();
        EXPECT_STREQ(thing(1), "1 q");
        EXPECT_EQ(references(1), 1u);

        // Giving back a reference by name alone would take the count from 1 to 0 here and destroy
        // a thing that Q still uses.
        p->unload();
        EXPECT_STREQ(thing(1), "1 q") << "q's reference stays";
        EXPECT_EQ(references(1), 1u);
        EXPECT_EQ(calls.destroys, 0);
        q->unload();
        EXPECT_EQ(thing(1), nullptr);
        EXPECT_EQ(calls.destroys, 1);

        // Both packages must be gone before the manager, and everything before start builds a new
        // set for the next round.
        p.reset();
        q.reset();
        resources.reset();
        loader.reset();
    }
}

TEST_F(ResourcePackageTest, OperationsOutOfTurnLeaveReferencesAlone) {
    write_bundle("p", {{THING.id(), 1}, {THING.id(), 2}}, "p");
    write_bundle("q", {{THING.id(), 1}}, "q");
    write_database({{P, {"p"}}, {Q, {"q"}}});
    start();
    auto p = bundle_package(P);
    auto q = bundle_package(Q);
    // Q holds thing 1 from the start, so a wrong release by P would show as a count below 1.
    q->load();
    q->flush();

    // Never loaded.
    p->unload();
    p->flush();
    EXPECT_EQ(p->state, ResourcePackage::CREATED);
    EXPECT_EQ(references(1), 1u);
    EXPECT_EQ(calls.flushes, (std::map<u64, int>{{1, 1}})) << "q's flush only";

    p->load();
    p->flush();
    // One reference from each package; thing 2, which only P lists, has one.
    EXPECT_EQ(references(1), 2u);
    {
        LogCapture log;
        p->load(); // refused while loaded
        EXPECT_NE(log.text().find("already loading or loaded"), std::string::npos);
    }
    p->flush(); // flushed once only
    EXPECT_EQ(calls.flushes[2], 1);
    EXPECT_EQ(p->state, ResourcePackage::FLUSHED);

    p->unload();
    p->unload();
    // After an unload, further unloads and flushes change nothing: the state stays UNLOADED and Q
    // keeps its reference.
    p->flush();
    EXPECT_EQ(p->state, ResourcePackage::UNLOADED);
    EXPECT_EQ(references(1), 1u) << "q's reference stays";
    EXPECT_EQ(thing(2), nullptr);

    // Loaded again, the package lists its bundle's contents once, not twice.
    p->load();
    p->flush();
    EXPECT_EQ(p->parts[0]->resources.size(), 2u);
    EXPECT_EQ(references(1), 2u);
    EXPECT_EQ(references(2), 1u);
    // Destroying a flushed package unloads it: thing 1 drops from 2 to 1, and thing 2 from 1 to
    // gone.
    p.reset();
    EXPECT_EQ(references(1), 1u);
    EXPECT_EQ(thing(2), nullptr);

    // Destroyed while its bundle is still being read: it unloads first, so that nothing is written
    // into its freed parts and it keeps no reference.
    auto r = bundle_package(Q);
    r->load();
    r.reset();
    // Lets any request still under way finish; one that was not cancelled would raise the count to
    // 2.
    resources->flush();
    EXPECT_EQ(references(1), 1u);
}

TEST_F(ResourcePackageTest, OnlyLockedResourcesThatThePackageHoldsAloneAreReported) {
    write_bundle("p", {{THING.id(), 1}, {THING.id(), 2}, {THING.id(), 3}}, "p");
    write_bundle("q", {{THING.id(), 2}}, "q");
    write_database({{P, {"p"}}, {Q, {"q"}}});
    start();
    auto p = bundle_package(P);
    auto q = bundle_package(Q);
    for (ResourcePackage *package : {p.get(), q.get()}) {
        package->load();
        package->flush();
    }
    // The addresses are taken after both packages are flushed, since locks go by the data's
    // address and there is none before.
    const u64 one = u64(uintptr_t(thing(1))), two = u64(uintptr_t(thing(2)));
    EXPECT_FALSE(p->has_locked_resources());
    resources->lock_resource(two, 2);
    // Thing 2 has two references, so unloading P would not destroy it and its lock is no obstacle.
    EXPECT_FALSE(p->has_locked_resources()) << "q holds thing 2 as well";
    resources->lock_resource(one, 1);
    EXPECT_TRUE(p->has_locked_resources());
    Array<u64> locked(memory_globals::default_allocator());
    p->get_locked_resources(locked);
    ASSERT_EQ(locked.size(), 1u);
    // The list gives the resource's id, 1, and not the address that the lock is keyed by.
    EXPECT_EQ(locked[0], 1u);

    // The locks have to go before the unloads, because unloading a locked resource ends the
    // process.
    resources->unlock_resource(one);
    resources->unlock_resource(two);
    EXPECT_FALSE(p->has_locked_resources());
    p->unload();
    q->unload();
}

} // namespace
} // namespace tarrowen::test
