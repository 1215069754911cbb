/*
 * Checks the table that turns unit references into unit pointers: how slots are issued, released
 * and reused, and how stale references are told from live ones. A reference holds the slot in its
 * low 16 bits and the slot's generation above them, and a lookup succeeds only if both match. The
 * table is global state, so the fixture creates it before each test and resets and destroys it
 * afterwards. Units are made-up addresses that are compared but never read.
 */
#include "application/unit/unit_reference.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Gives distinct aligned addresses that are not null for n from 1 up. Nothing may dereference
// them.
Unit *fake_unit(uintptr_t n) {
    return reinterpret_cast<Unit *>(n * 16);
}

class UnitReferenceTest : public testing::Test {
protected:
    void SetUp() override { unit_reference::create_table(allocator); }
    void TearDown() override {
        unit_reference::reset_for_tests();
        unit_reference::destroy_table(allocator);
        EXPECT_TRUE(allocator.blocks.empty());
    }
    // Takes every slot but none, each for its own fake unit.
    void fill_table() {
        // On a fresh table slot i gets unit i + 1, so the last slot, 65534, holds unit 65535.
        // Starting from the live count leaves out as many rounds as there are slots taken.
        for (u32 i = unit_reference::live_count(); i < UNIT_TABLE_SLOTS; ++i)
            unit_reference::allocate(fake_unit(i + 1));
    }
    TestAllocator allocator;
};

TEST_F(UnitReferenceTest, SlotsAreIssuedFromTheCursorAndFreedSlotsWaitForIt) {
    // Slot 0 in generation 1: a slot's first issue already counts, so 0x10000 comes out and not 0.
    EXPECT_EQ(unit_reference::allocate(fake_unit(1)), 0x10000u);
    EXPECT_EQ(unit_reference::allocate(fake_unit(2)), 0x10001u);
    unit_reference::release(0x10000);
    EXPECT_EQ(unit_reference::dereference(0x10000), nullptr); // released, not yet reused
    // Slot 0 is free again, but the cursor has passed it, so slot 2 comes next. This delays the
    // reuse of a slot.
    EXPECT_EQ(unit_reference::allocate(fake_unit(3)), 0x10002u);
    EXPECT_EQ(unit_reference::dereference(0x10001), fake_unit(2));
    EXPECT_EQ(unit_reference::dereference(0x20001), nullptr); // generation differs
    EXPECT_EQ(unit_reference::dereference(UNIT_REFERENCE_NONE), nullptr);
    EXPECT_EQ(unit_reference::live_count(), 2u);
    unit_reference::release(UNIT_REFERENCE_NONE); // nothing to free
    unit_reference::release(0x10000);             // freed twice: counted once
    EXPECT_EQ(unit_reference::live_count(), 2u);
}

TEST_F(UnitReferenceTest, AFullTableIsFatalAndTheCursorWrapsToSlotZero) {
    fill_table();
    EXPECT_EQ(unit_reference::dereference(0x10000u + 65534), fake_unit(65535));
    {
        CrashCapture crash;
        crash.exit_code_of([] { unit_reference::allocate(fake_unit(99999)); });
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_EQ(crash.reports[0].message, "Unit table full (65535 live units)");
    }
    unit_reference::release(0x10000);
    // Slot 0 is the only free one, so the search wraps round to it. Its generation rises from 1 to
    // 2, which is why the old 0x10000 no longer resolves.
    EXPECT_EQ(unit_reference::allocate(fake_unit(70000)), 0x20000u);
    EXPECT_EQ(unit_reference::dereference(0x10000), nullptr);
    EXPECT_EQ(unit_reference::dereference(0x20000), fake_unit(70000));
}

TEST_F(UnitReferenceTest, GenerationsWrapAfter16383) {
    unit_reference::set_generation_for_tests(0, 16382);
    EXPECT_EQ(unit_reference::allocate(fake_unit(1)), 16383u << 16);
    unit_reference::release(16383u << 16);
    fill_table(); // slots 1 to 65534, then the wrapped search issues slot 0 for the 16384th time
    // The generation after 16383 is 0, so slot 0 now has the reference 0, and that value names a
    // live unit.
    EXPECT_EQ(unit_reference::dereference(0), fake_unit(65535));
    EXPECT_EQ(unit_reference::dereference(16383u << 16), nullptr);
}

TEST_F(UnitReferenceTest, FurtherReferencesOfThePluginApi) {
    const UnitReference own = unit_reference::allocate(fake_unit(1));
    const UnitReference further = unit_reference::add_reference("create_new_reference", own);
    EXPECT_EQ(further, 0x10001u);
    EXPECT_EQ(unit_reference::dereference(further), fake_unit(1));
    EXPECT_EQ(unit_reference::dereference(own), fake_unit(1));
    // A further reference takes a slot of its own, so the count is of references and not of units:
    // one unit, two slots.
    EXPECT_EQ(unit_reference::live_count(), 2u);

    unit_reference::remove_reference("remove_reference", further);
    EXPECT_EQ(unit_reference::dereference(further), nullptr);
    EXPECT_EQ(unit_reference::dereference(own), fake_unit(1));

    struct Case {
        const char *function;
        UnitReference reference;
        const char *condition;
    };
    for (const Case &c :
         {Case{"create_new_reference", further, "unit != nullptr"},
          Case{"create_new_reference", UNIT_REFERENCE_NONE, "unit != nullptr"},
          Case{"remove_reference", further, "unit_reference::dereference(unit_ref) != nullptr"}}) {
        CrashCapture crash;
        // Both functions end the process on a dead reference, so each case runs under the capture.
        // The message names the calling function, the details the condition that failed.
        crash.exit_code_of([&] {
            if (std::string(c.function) == "remove_reference")
                unit_reference::remove_reference(c.function, c.reference);
            else
                unit_reference::add_reference(c.function, c.reference);
        });
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_EQ(crash.reports[0].message, std::string(c.function) + " failed, UnitReference is not valid.");
        EXPECT_THAT(crash.reports[0].details, testing::HasSubstr(c.condition));
    }
}

TEST_F(UnitReferenceTest, ReleasingAUnitFreesItsFurtherReferences) {
    const UnitReference own = unit_reference::allocate(fake_unit(1));
    const UnitReference other = unit_reference::allocate(fake_unit(2));
    const UnitReference a = unit_reference::add_reference("create_new_reference", own);
    // Made from a further reference, not from the unit's own one.
    const UnitReference b = unit_reference::add_reference("create_new_reference", a);
    // A script swaps the unit's own reference for `a` and keeps the old one.
    unit_reference::release_unit(fake_unit(1), a);
    // Only `a` was passed in, yet all three are gone: the slots are found by the unit they point
    // to.
    for (UnitReference r : {own, a, b})
        EXPECT_EQ(unit_reference::dereference(r), nullptr) << r;
    EXPECT_EQ(unit_reference::dereference(other), fake_unit(2));
    EXPECT_EQ(unit_reference::live_count(), 1u);
}

TEST(UnitReferenceWithoutTable, ResolvesNothing) {
    // No fixture here, so there is no table: a lookup gives null and a release does nothing.
    EXPECT_EQ(unit_reference::dereference(0x10000), nullptr);
    unit_reference::release(0x10000);
}

} // namespace
