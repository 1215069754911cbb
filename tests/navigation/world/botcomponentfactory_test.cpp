// The navigation profiles of the default, cost-map and game-kit traverse logics: what each makes
// once and shares, what it makes anew, and how the pieces are wired together.
#include "navigation/support/basesystemtest.h"

#include "wendralgamekit/gamebotcomponentfactory.h"

#include "wendralruntime/pathfollower/avoidancecomputer.h"
#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/plugin/navcostmapnavigationprofile.h"
#include "wendralruntime/queries/utils/baseastarquery.h"
#include "wendralruntime/world/botcomponentfactory.h"

using namespace Ostra;

namespace {

class BotComponentFactoryTest : public navtest::BaseSystemTest {
protected:
    template <typename Factory> void CheckFactory() {
        Ptr<Factory> factory;
        factory.Adopt(new Factory());
        CheckFactory(factory.Get());
    }
    void CheckFactory(NavigationProfile *factory) {
        EXPECT_TRUE(factory->CheckTraverseLogic());

        // The five shared components: the same object, one more reference per request.
        auto shared = [](auto get) {
            auto first = get();
            ASSERT_TRUE(first);
            const i32 count = first->GetRefCount();
            auto second = get();
            EXPECT_EQ(second.Get(), first.Get());
            EXPECT_EQ(first->GetRefCount(), count + 1);
        };
        shared([&] { return factory->GetPathFollower(); });
        shared([&] { return factory->GetTargetOnPathComponent(); });
        shared([&] { return factory->GetEventCrossingCheck(); });
        shared([&] { return factory->GetAvoidanceComputer(); });
        EXPECT_EQ(factory->GetAvoidanceSolver(), factory->CreateAvoidanceSolver());
        EXPECT_EQ(factory->GetOptionalComponent(), nullptr);

        // The solver starts with no context, a 60 Hz frame and no channel position.
        const AvoidanceSolver *solver = factory->GetAvoidanceSolver();
        const AvoidanceSolverInputs &state = solver->GetInputs();
        EXPECT_TRUE(solver->GetSamples().begin() == solver->GetSamples().end());
        EXPECT_FLOAT_EQ(state.m_timeStep, 0.016f);
        EXPECT_FALSE(state.m_channelSection.IsValid());
        EXPECT_EQ(u32(state.m_channelSection.m_channelIndex), 0xFFFFFFFFu);
        EXPECT_EQ(u32(state.m_channelSection.m_sectionIndex), 0xFFFFFFFFu);
        EXPECT_EQ(state.m_database, nullptr);
        EXPECT_EQ(state.m_bot, nullptr);
        EXPECT_EQ(state.m_workspace, nullptr);
        EXPECT_EQ(state.m_traverseLogicUserData, nullptr);
        EXPECT_FLOAT_EQ(state.m_contextValue, 1.0f);

        // The follower is given the no-op observer and the arrival check.
        Ptr<PathFollower> follower = factory->GetPathFollower();
        EXPECT_EQ(follower->m_eventListObserver.Get(), factory->GetTargetOnPathComponent().Get());
        EXPECT_EQ(follower->m_eventCrossingCheck.Get(),
                  static_cast<PathEventCrossingCheck *>(factory->GetArrivalPredicate().Get()));

        // Made anew on every call; A* queries carry the factory's tag.
        Ptr<BaseAStarQuery> a = factory->CreateAStarQuery(), b = factory->CreatePathFinderQuery();
        EXPECT_NE(a.Get(), b.Get());
        EXPECT_EQ(a->m_pathTag, 0xFFFFFFFFu);
        factory->SetTag(3);
        EXPECT_EQ(factory->CreateAStarQuery()->m_pathTag, 3u);
        EXPECT_NE(factory->CreateRayCanGoQuery().Get(), factory->CreateRayCanGoQuery().Get());
        Ptr<Trajectory> t1 = factory->CreateTrajectory(nullptr), t2 = factory->CreateTrajectory(nullptr);
        EXPECT_NE(t1.Get(), t2.Get());
        EXPECT_EQ(t1->m_avoidanceComputer.Get(), factory->GetAvoidanceComputer().Get());
        EXPECT_EQ(t2->m_avoidanceComputer.Get(), t1->m_avoidanceComputer.Get());
    }
};

TEST_F(BotComponentFactoryTest, DefaultLogic) {
    CheckFactory<DefaultBotComponentFactory>();
}

TEST_F(BotComponentFactoryTest, CostMapLogic) {
    CheckFactory<wendral_plugin::NavCostMapNavigationProfile>();
}

TEST_F(BotComponentFactoryTest, GameKitLogic) {
    CheckFactory<GameBotComponentFactory>();
}

// The plug-in's bots: the observer handed in replaces the no-op one, in the follower too.
TEST_F(BotComponentFactoryTest, CostMapBotLogic) {
    Ptr<PathEventListObserver> observer;
    observer.Adopt(new PathEventListObserver());
    Ptr<wendral_plugin::NavCostMapBotNavigationProfile> factory;
    factory.Adopt(new wendral_plugin::NavCostMapBotNavigationProfile(observer.Get()));
    CheckFactory(factory.Get());
    EXPECT_EQ(factory->GetTargetOnPathComponent().Get(), observer.Get());
    EXPECT_EQ(factory->GetPathFollower()->m_eventListObserver.Get(), observer.Get());

    // Without one the profile keeps the no-op observer.
    Ptr<wendral_plugin::NavCostMapBotNavigationProfile> plain;
    plain.Adopt(new wendral_plugin::NavCostMapBotNavigationProfile(nullptr));
    CheckFactory(plain.Get());
}

} // namespace
