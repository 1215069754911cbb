/*
 * Verifies that a database binding numbers databases by the order in which they are added and
 * accepts those of one world at a time. The first database added to an unbound binding ties it to
 * that database's world; later ones must come from the same world. Lookups run both ways, from
 * position to database and from a database, or its index in the world, to position.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/world/databasebinding.h"
#include "wendralruntime/world/world.h"

#include <memory>
#include <vector>

using namespace Ostra;

namespace {

// A world of three databases, indices 0 to 2.
class DatabaseBindingTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        world = std::make_unique<World>();
        for (u32 i = 0; i < 3; ++i) {
            databases.push_back(std::make_unique<Database>(world.get(), i));
            world->AddDatabase(databases.back().get());
        }
        binding.Adopt(new DatabaseBinding());
    }
    void TearDown() override {
        // The binding refers to the databases and these to the world, so they go in that order.
        binding.Reset();
        databases.clear();
        world.reset();
        BaseSystemTest::TearDown();
    }
    // Gives, for world indices 0 to 2, the position in the binding: with database 2 alone bound,
    // {-1, -1, 0}.
    std::vector<i32> Positions() const {
        std::vector<i32> out;
        for (u32 i = 0; i < 3; ++i)
            out.push_back(binding->GetBoundDatabaseIdx(i));
        return out;
    }

    std::unique_ptr<World> world;
    std::vector<std::unique_ptr<Database>> databases;
    Ptr<DatabaseBinding> binding;
};

TEST_F(DatabaseBindingTest, PositionsFollowTheOrderOfRegistration) {
    for (auto &d : databases)
        EXPECT_TRUE(binding->AddDatabase(d.get()));
    EXPECT_EQ(Positions(), (std::vector<i32>{0, 1, 2}));
    EXPECT_EQ(binding->GetWorld(), world.get());

    // Binding to a world, even the same one, drops the earlier entries, so the next database added
    // starts again at position 0.
    binding->BindToWorld(world.get());
    EXPECT_TRUE(binding->AddDatabase(databases[2].get()));
    EXPECT_TRUE(binding->AddDatabase(databases[2].get())); // already bound: one entry
    EXPECT_EQ(Positions(), (std::vector<i32>{-1, -1, 0}));
    EXPECT_EQ(binding->GetBoundDatabaseCount(), 1u);
    EXPECT_EQ(binding->GetBoundDatabase(0), databases[2].get());
    EXPECT_EQ(binding->GetBoundDatabase(1), nullptr);
    EXPECT_EQ(binding->GetBoundDatabaseIdx(databases[0].get()), DatabaseBinding::NotBound);
    EXPECT_EQ(binding->GetBoundDatabaseIdx(7u), DatabaseBinding::NotBound);
}

TEST_F(DatabaseBindingTest, DatabasesOfAnotherWorldOrOfNoneAreRefused) {
    ASSERT_TRUE(binding->AddDatabase(databases[1].get()));
    World other;
    Database stranger(&other, 0);
    other.AddDatabase(&stranger);
    Database loose;
    // This database has a valid index in a world, but not in the one that databases[1] tied the
    // binding to.
    EXPECT_FALSE(binding->AddDatabase(&stranger));
    EXPECT_FALSE(binding->AddDatabase(&loose));
    EXPECT_FALSE(binding->AddDatabase(nullptr));
    EXPECT_EQ(Positions(), (std::vector<i32>{-1, 0, -1}));
    EXPECT_EQ(binding->GetBoundDatabaseIdx(&stranger), DatabaseBinding::NotBound);

    binding->Clear();
    EXPECT_EQ(binding->GetWorld(), nullptr);
    EXPECT_EQ(binding->GetBoundDatabaseCount(), 0u);
    EXPECT_TRUE(binding->AddDatabase(&stranger)); // a cleared binding takes any world
    EXPECT_EQ(binding->GetWorld(), &other);
}

} // namespace
