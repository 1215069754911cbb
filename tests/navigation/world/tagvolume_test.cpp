/*
 * Covers tag volumes from their configuration to their blobs: contour building, validation in
 * Init, the way in and out of a world, extruded outlines and serialisation. A volume has to be
 * initialised before it can join a world; after that, World::Update drives the update manager,
 * which integrates or de-integrates it over several steps. The tests follow that path through the
 * volume's status values, the world's three volume lists and the captured log. Contours and blob
 * bytes are compared with values worked out by hand.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testtagvolume.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/world/tagvolumeblobs.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Ostra;

namespace Ostra {
// Found by the standard algorithms through the type's namespace.
static bool operator==(const Vec2f &a, const Vec2f &b) {
    // Compares exactly, without a tolerance, so expected contours must use values a float holds
    // exactly, such as 0.5.
    return a.x == b.x && a.y == b.y;
}
} // namespace Ostra

namespace {

class TagVolumeTest : public navtest::BaseSystemTest {
protected:
    // Builds a configuration from the points as given, without closing the contour. Several tests
    // depend on that to tell an open contour of 3 points from the closed one of 4 that SetPoints
    // makes.
    static TagVolumeInitConfig Config(World *world, std::vector<Vec2f> points, float low = 0,
                                      float high = 2) {
        TagVolumeInitConfig config;
        config.m_world = world;
        for (const Vec2f &p : points)
            config.m_points.PushBack(p);
        config.m_altitudeMin = low;
        config.m_altitudeMax = high;
        return config;
    }
    static std::vector<Vec2f> Contour(const TagVolume &v) { return {v.m_contour.begin(), v.m_contour.end()}; }
    // Returns a volume on which Init has not been called, so that tests can also try it in that
    // state.
    static Ptr<TagVolume> Make() {
        Ptr<TagVolume> v;
        v.Adopt(new TagVolume());
        return v;
    }
};

TEST_F(TagVolumeTest, StatusTextsAndUnknownValues) {
    const char *integration[] = {"Not Integrated", "To be Integrated",   "Integration in process",
                                 "Integrated",     "To be DeIntegrated", "DeIntegration in process"};
    // The arrays are indexed by the numeric status, so reordering the enumeration breaks these
    // checks.
    for (u32 i = 0; i < 6; ++i)
        EXPECT_STREQ(GetIntegrationStatusName(i), integration[i]);
    EXPECT_STREQ(GetIntegrationStatusName(6), "Unknown");
    const char *world[] = {"Not Initialized", "Added To World", "Not Added To World", ""};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_STREQ(GetWorldStatusName(i), world[i]);
    EXPECT_STREQ(GetWorldStatusName(4), "Unknown");
    const char *obstacle[] = {"Undefined", "Box obstacle", "Cylinder obstacle"};
    for (u32 i = 0; i < 3; ++i)
        EXPECT_STREQ(GetObstacleTypeName(i), obstacle[i]);
    // The largest u32 would turn into -1 if the range check were done on a signed value.
    EXPECT_STREQ(GetObstacleTypeName(0xFFFFFFFF), "Unknown");
}

TEST_F(TagVolumeTest, MisuseIsReportedAndChangesNothing) {
    Ptr<TagVolume> v = Make();
    v->AddToWorld();
    EXPECT_TRUE(log.Saw("You must initialize the TagVolume before calling AddToWorld"));
    v->RemoveFromWorld();
    EXPECT_TRUE(
        log.Saw("You must initialize the TagVolume before calling AddToWorld() or RemoveFromWorld()"));
    EXPECT_EQ(v->GetWorldStatus(), TagVolumeWorldStatus_NotInitialized);

    World world(1);
    ASSERT_TRUE(v->Init(Config(&world, {{0, 0}, {0, 1}, {1, 1}})));
    // The volume is initialised but not listed yet, which gives a different message from the
    // uninitialised case above.
    v->RemoveFromWorld();
    EXPECT_TRUE(log.Saw("This tagVolume has not been added to the world"));
    v->AddToWorld();
    v->AddToWorld();
    EXPECT_TRUE(log.Saw("This tagVolume is already added to the world"));
    EXPECT_EQ(world.m_tagVolumesToIntegrate.GetSize(), 1u);
    // Shows that the ordinary misuse above does not raise this error, since the next step expects
    // the same text in the same log.
    EXPECT_FALSE(log.Saw("Error in TagVolume status management"));
    // The volume is still waiting to be integrated, so a de-integration callback doesn't fit its
    // state and has to be reported.
    v->OnDeIntegrationStart(); // not on its way out
    EXPECT_TRUE(log.Saw("Error in TagVolume status management"));
    v->OnDeIntegrationCancelled();
    v->RemoveFromWorld();
}

// Each row drives one volume of a real world through adds, removes and the update manager's
// asynchronous steps.
TEST_F(TagVolumeTest, TransitionsThroughTheUpdateManager) {
    struct Row {
        const char *name;
        std::vector<std::string> steps; // add, remove, update, settle (until idle), cancel
        u32 integration, request, worldStatus;
        bool managerIdleAfterNextUpdate; // the databases never see the volume
    };
    // Every row ends without a pending request: one raised while the manager was busy must have
    // been used up or withdrawn by then.
    const u32 N = TagVolumeWorldRequest_None;
    // Statuses are those right after the last step. In the fifth row the volume is integrated, its
    // removal starts with one update, and the add arrives in the middle. Two more updates finish
    // the removal and leave it ToBeIntegrated, so the next update starts a new integration and the
    // manager is not idle. The sixth row lets the same sequence run to its end, and the seventh
    // cancels the de-integration so that the volume stays integrated.
    const Row rows[] = {
        {"added then removed before an update",
         {"add", "remove"},
         TagVolumeStatus_NotIntegrated,
         N,
         TagVolumeWorldStatus_NotAddedToWorld,
         true},
        {"removed during integration, then added",
         {"add", "update", "remove", "add", "settle"},
         TagVolumeStatus_Integrated,
         N,
         TagVolumeWorldStatus_AddedToWorld,
         true},
        {"removed while integration runs and kept removed",
         {"add", "update", "remove", "settle"},
         TagVolumeStatus_NotIntegrated,
         N,
         TagVolumeWorldStatus_NotAddedToWorld,
         true},
        {"integrated, removed, added before de-integration starts",
         {"add", "settle", "remove", "add"},
         TagVolumeStatus_Integrated,
         N,
         TagVolumeWorldStatus_AddedToWorld,
         true},
        {"added during de-integration",
         {"add", "settle", "remove", "update", "add", "update", "update"},
         TagVolumeStatus_ToBeIntegrated,
         N,
         TagVolumeWorldStatus_AddedToWorld,
         false},
        {"added during de-integration, integrated later",
         {"add", "settle", "remove", "update", "add", "settle"},
         TagVolumeStatus_Integrated,
         N,
         TagVolumeWorldStatus_AddedToWorld,
         true},
        {"added during de-integration, de-integration cancelled",
         {"add", "settle", "remove", "update", "add", "cancel"},
         TagVolumeStatus_Integrated,
         N,
         TagVolumeWorldStatus_AddedToWorld,
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with an empty log and a new world, so an error reported in one row can't
        // fail another.
        log.seen.clear();
        World world(1);
        DatabaseUpdateManager &manager = *world.GetDatabaseUpdateManager();
        Ptr<TagVolume> v = Make();
        ASSERT_TRUE(v->Init(Config(&world, {{0, 0}, {0, 1}, {1, 1}})));
        for (const std::string &step : row.steps) {
            if (step == "add") v->AddToWorld();
            if (step == "remove") v->RemoveFromWorld();
            if (step == "update") world.Update(0.1f);
            if (step == "cancel") manager.CancelTagVolumeIntegration();
            // Runs for the settle step only and gives up after 10 updates, so a manager that never
            // comes to rest fails the checks instead of hanging the test.
            for (int i = 0; step == "settle" && i < 10; ++i) {
                world.Update(0.1f);
                // Step 0 alone is not enough to stop on: a volume added during its de-integration
                // goes back to the list of those to integrate and needs another round.
                if (manager.GetStep() == 0 && world.m_tagVolumesToIntegrate.IsEmpty() &&
                    world.m_tagVolumesToDeIntegrate.IsEmpty())
                    break;
            }
        }
        EXPECT_EQ(v->GetStatus(), row.integration);
        EXPECT_EQ(v->GetWorldRequest(), row.request);
        EXPECT_EQ(v->GetWorldStatus(), row.worldStatus);
        // The world holds this one volume, so a sum of 1 means that it is in exactly one of the
        // three lists. A volume that was moved without being taken off its old list would give 2.
        const uptr inLists = world.m_tagVolumesToIntegrate.GetSize() +
                             world.m_integratedTagVolumes.GetSize() +
                             world.m_tagVolumesToDeIntegrate.GetSize();
        EXPECT_EQ(inLists, row.worldStatus == TagVolumeWorldStatus_AddedToWorld ? 1u : 0u);
        // This extra update comes after the status checks because it can move the volume on to its
        // next state.
        world.Update(0.1f);
        EXPECT_EQ(manager.GetStep() == 0, row.managerIdleAfterNextUpdate);
        EXPECT_FALSE(log.Saw("Error in TagVolume status management"));
    }
}

TEST_F(TagVolumeTest, InitStoresTheContourClockwiseWithItsBox) {
    // Clockwise is meant with x to the right and y up. The second contour runs the other way round
    // and is stored back to front, giving the same points as the first. The two-point case shows
    // that a contour without area is turned around as well; the three-point one reads the same in
    // both directions.
    const struct {
        std::vector<Vec2f> in, stored;
    } cases[] = {
        {{{0, 0}, {0, 2}, {3, 2}, {3, 0}, {0, 0}}, {{0, 0}, {0, 2}, {3, 2}, {3, 0}, {0, 0}}}, // clockwise
        {{{0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}}, {{0, 0}, {0, 2}, {3, 2}, {3, 0}, {0, 0}}}, // reversed
        {{{0, 0}, {3, 2}, {0, 0}}, {{0, 0}, {3, 2}, {0, 0}}},                                 // degenerate
        {{{0, 0}, {3, 2}}, {{3, 2}, {0, 0}}},
    };
    for (const auto &c : cases) {
        Ptr<TagVolume> v = Make();
        // Init accepts a null world, and the volume still counts as initialised. The altitudes are
        // given upside down, 5 to 1, so the top has to be lifted to 5.
        ASSERT_TRUE(v->Init(Config(nullptr, c.in, 5, 1)));
        EXPECT_EQ(Contour(*v), c.stored);
        // All four contours have a smallest x of 0 and a largest y of 2, so one set of box checks
        // fits them all.
        EXPECT_EQ(v->m_box.m_min.x, 0);
        EXPECT_EQ(v->m_box.m_max.y, 2);
        EXPECT_EQ(v->m_box.m_min.z, 5);
        EXPECT_EQ(v->m_box.m_max.z, 5); // raised to the bottom
        EXPECT_EQ(v->GetWorldStatus(), TagVolumeWorldStatus_NotAddedToWorld);
        EXPECT_TRUE(v->IsContextChanged() && v->IsGeometryChanged());
    }
}

TEST_F(TagVolumeTest, InitRefusesNonFiniteValuesAndIntegratedVolumes) {
    World world(1);
    Ptr<TagVolume> v = Make();
    ASSERT_TRUE(v->Init(Config(&world, {{0, 0}, {0, 1}, {1, 1}})));
    // Puts one bad value in each place: a point's x, a point's y, the lower altitude and the upper
    // one. NaN needs a check of its own because ordinary comparisons with it are false.
    for (const TagVolumeInitConfig &bad :
         {Config(&world, {{0, 0}, {NAN, 1}, {1, 1}}), Config(&world, {{0, 0}, {0, INFINITY}, {1, 1}}),
          Config(&world, {{0, 0}, {0, 1}, {1, 1}}, -INFINITY),
          Config(&world, {{0, 0}, {0, 1}, {1, 1}}, 0, NAN)}) {
        EXPECT_FALSE(v->Init(bad));
        EXPECT_EQ(v->m_contour.GetSize(), 3u);
    }
    EXPECT_TRUE(log.Saw("must be a finite value"));

    // Still waiting for integration: it leaves the world and takes the new config.
    v->AddToWorld();
    ASSERT_TRUE(v->Init(Config(&world, {{0, 0}, {0, 4}, {4, 4}})));
    EXPECT_EQ(v->GetWorldStatus(), TagVolumeWorldStatus_NotAddedToWorld);
    // Init must also take the volume off the waiting list; otherwise the next update would start
    // to integrate a volume that reports it is not in the world.
    EXPECT_TRUE(world.m_tagVolumesToIntegrate.IsEmpty());

    v->AddToWorld();
    // Three updates are enough to carry a single volume from waiting to integrated in this world.
    for (int i = 0; i < 3; ++i)
        world.Update(0.1f);
    ASSERT_EQ(v->GetStatus(), TagVolumeStatus_Integrated);
    EXPECT_FALSE(v->Init(Config(&world, {{0, 0}, {0, 1}, {1, 1}})));
    EXPECT_TRUE(log.Saw("TagVolume must be removed and fully DeIntegrated from world before initializing it "
                        "with an other TagVolumeInitConfig."));
    // The box still ends at x = 4 from the second configuration, so the refused one, which ends at
    // 1, left no trace.
    EXPECT_EQ(v->m_box.m_max.x, 4.0f);
    EXPECT_EQ(v->GetStatus(), TagVolumeStatus_Integrated);
}

TEST_F(TagVolumeTest, ContourBuilders) {
    TagVolumeInitConfig c;
    // A null pointer gives an empty contour even though the count says 3.
    c.SetPoints(nullptr, 3);
    EXPECT_TRUE(c.m_points.IsEmpty());
    const Vec2f open[] = {{0, 0}, {1, 0}, {1, 1}};
    // Three open points become four, the last a copy of the first. Four points that already end
    // where they began stay four, so no second closing point is added. Each call replaces the
    // earlier points.
    c.SetPoints(open, 3);
    EXPECT_EQ(c.m_points.GetSize(), 4u);
    EXPECT_TRUE(c.m_points[3] == open[0]);
    const Vec2f closed[] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}};
    c.SetPoints(closed, 4);
    EXPECT_EQ(c.m_points.GetSize(), 4u);

    // Either edge order gives the same clockwise rectangle.
    const std::vector<Vec2f> rectangle = {{-2, -1}, {-2, 1}, {2, 1}, {2, -1}, {-2, -1}};
    // The two vectors are whole edges, not half extents: 4 and 2 around the origin give corners at
    // x = ±2 and y = ±1.
    c.InitFromRectangle({0, 0}, {4, 0}, {0, 2});
    EXPECT_EQ(std::vector<Vec2f>(c.m_points.begin(), c.m_points.end()), rectangle);
    c.InitFromRectangle({0, 0}, {0, 2}, {4, 0});
    EXPECT_EQ(std::vector<Vec2f>(c.m_points.begin(), c.m_points.end()), rectangle);

    // The vectors are the first three edges, and the other three are their opposites. The start is
    // the centre minus half the sum of the edges: the sum is (0, 1), so (10, 0) gives (10, -0.5).
    // Unlike the rectangle, this outline is left counterclockwise.
    c.InitFromHexagon({10, 0}, {1, 0}, {0, 1}, {-1, 0});
    const std::vector<Vec2f> hexagon = {{10, -0.5f}, {11, -0.5f}, {11, 0.5f}, {10, 0.5f},
                                        {9, 0.5f},   {9, -0.5f},  {10, -0.5f}};
    EXPECT_EQ(std::vector<Vec2f>(c.m_points.begin(), c.m_points.end()), hexagon);

    // A box turned by 90 degrees about z, without databases: its outline at tolerance 0.01.
    Transform turned;
    turned.m_axes[0] = {0, 1, 0};
    turned.m_axes[1] = {-1, 0, 0};
    turned.m_translation = {5, 5, 1};
    // The box has half extents 2, 1 and 0.5. The turn sends local x to world y, so the outline
    // reaches 1 from x = 5 and 2 from y = 5, and the altitudes are 1 - 0.5 and 1 + 0.5.
    c.InitFromOrientedBox(turned, {0, 0, 0}, {2, 1, 0.5f}, nullptr);
    EXPECT_EQ(c.m_altitudeMin, 0.5f);
    EXPECT_EQ(c.m_altitudeMax, 1.5f);
    // Four corners and the closing point.
    ASSERT_EQ(c.m_points.GetSize(), 5u);
    for (const Vec2f &p : c.m_points) {
        EXPECT_EQ(std::fabs(p.x - 5), 1.0f);
        EXPECT_EQ(std::fabs(p.y - 5), 2.0f);
    }
}

TEST_F(TagVolumeTest, ExtrudedContourFollowsTheOwnerShape) {
    Ptr<TagVolume> v = Make();
    ASSERT_TRUE(v->Init(Config(nullptr, {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}})));
    Array<Vec2f> out;
    out.PushBack(Vec2f{7, 7});
    EXPECT_EQ(v->ComputeExtrudedContour(1, 0.01f, out), 0u); // no owner: the plain contour is used
    // A result of 0 leaves the output as it was, so the point put in beforehand is still there.
    EXPECT_EQ(out.GetSize(), 1u);

    v->SetCylinderObstacle(nullptr, Vec2f{0, 0});
    // For a cylinder each point moves straight away from the centre. The corner (-1, -1) lies √2
    // from it, and a further √2 doubles the distance, giving (-2, -2). The square root is rounded,
    // hence the small tolerance below.
    EXPECT_EQ(v->ComputeExtrudedContour(std::sqrt(2.0f), 0.01f, out), 1u);
    // The earlier point (7, 7) is gone: a successful call replaces the output and doesn't append
    // to it.
    ASSERT_EQ(out.GetSize(), 4u);
    EXPECT_NEAR(out[0].x, -2, 1e-6f);
    EXPECT_NEAR(out[0].y, -2, 1e-6f);

    OrientedBox box;
    box.m_localBox = Box3f{{-1, -1, 0}, {1, 1, 1}};
    // Setting a box replaces the cylinder as owner. The outline now comes from the box, whose
    // sides move out by 0.5 from 1 to 1.5, and it is closed, which makes five points where the
    // cylinder kept the contour's four.
    v->SetBoxObstacle(nullptr, box);
    EXPECT_EQ(v->GetObstacleType(), TagVolumeObstacleType_BoxObstacle);
    EXPECT_EQ(v->ComputeExtrudedContour(0.5f, 0.01f, out), 1u);
    ASSERT_EQ(out.GetSize(), 5u);
    for (const Vec2f &p : out)
        EXPECT_EQ(std::fabs(p.x), 1.5f);
    v->DetachFromObstacle();
    EXPECT_EQ(v->ComputeExtrudedContour(0.5f, 0.01f, out), 0u);
}

// Copies the whole blob including its arrays, so that a state can be kept for comparison after the
// handler's blob has been swapped.
std::vector<u8> Bytes(BlobHandler &handler) {
    const u8 *p = static_cast<const u8 *>(handler.GetBlob());
    return std::vector<u8>(p, p + handler.GetDeepSize());
}

TEST_F(TagVolumeTest, BlobsListEveryBoundDatabaseAndSwapBackAndForth) {
    // Two databases, so that the index list holds more than one entry and its second value can be
    // told from a zero.
    World world(2); // no database has a navigation mesh
    TagVolumeInitConfig config = Config(&world, {{0, 0}, {0, 1}, {1, 1}}, -1, 3);
    config.m_navTag.m_words.PushBack(77);
    config.m_altitudeExtension = 6;
    Ptr<TagVolume> v = Make();
    ASSERT_TRUE(v->Init(config));
    v->AddToWorld();
    for (u32 i = 0; i < 2; ++i) {
        ASSERT_NE(v->GetDatabaseFootprint(i), nullptr);
        // A footprint exists for each database even without a mesh, but it covers no cells and its
        // box minimum is still FLT_MAX, larger than any real coordinate.
        EXPECT_TRUE(v->GetDatabaseFootprint(i)->m_cellBox.IsEmpty());
        EXPECT_EQ(v->GetDatabaseFootprint(i)->m_box.m_min.x, FLT_MAX);
    }

    EXPECT_EQ(BlobTypeTraits<TagVolumeBlob>::typeId, 10u);
    EXPECT_EQ(BlobTypeTraits<TagVolumeBlob>::version, 106u);
    EXPECT_EQ(BlobTypeTraits<TagVolumeContextBlob>::typeId, 11u);
    EXPECT_EQ(BlobTypeTraits<TagVolumeContextBlob>::version, 0u);
    TypedBlobHandler<TagVolumeBlob> geometry;
    TagVolumeBlobBuilder builder(*v);
    const TagVolumeBlob *blob = builder.Build(geometry);
    ASSERT_NE(blob, nullptr);
    // In numbers: 64 + 24 + 4 + 8 = 100 bytes. The contour counts three points of two floats,
    // since Init did not close it.
    EXPECT_EQ(geometry.GetDeepSize(), 64u + 3 * 8 + 4 + 2 * 4); // head, contour, one word, two indices
    // The bytes are read at fixed offsets and not through the struct, so a shifted field fails
    // here even when builder and struct still agree with each other.
    const u8 *raw = reinterpret_cast<const u8 *>(blob);
    EXPECT_EQ(LoadU32(raw + 52), 0xFFFFFFFFu);
    EXPECT_EQ(LoadU32(raw), v->GetRegistryIndex());
    EXPECT_EQ(raw[36], TagVolumeObstacleType_Undefined);
    EXPECT_EQ(raw[38], 6);
    EXPECT_EQ(raw[48], config.m_navTag.m_flags);
    EXPECT_EQ(raw[49], 0xFF);
    EXPECT_EQ(raw[50], 0x8C);
    ASSERT_EQ(blob->m_databaseIndices.GetCount(), 2u);
    EXPECT_EQ(blob->m_databaseIndices.GetValues()[1], 1u);

    // Reads the blob back into a configuration: altitudes, tag word and altitude extension must
    // return unchanged, while the contour gains its closing point.
    TagVolumeInitConfig back;
    ASSERT_TRUE(back.InitFromBlob(*blob, geometry.GetDeepSize()));
    EXPECT_EQ(back.m_points.GetSize(), 4u); // closed by SetPoints
    EXPECT_EQ(back.m_altitudeMin, -1);
    EXPECT_EQ(back.m_altitudeMax, 3);
    ASSERT_EQ(back.m_navTag.m_words.GetSize(), 1u);
    EXPECT_EQ(back.m_navTag.m_words[0], 77u);
    EXPECT_EQ(back.m_altitudeExtension, 6u);
    // The size passed in is the limit for reading: 60 of the 100 bytes don't even cover the head,
    // so the blob has to be refused.
    EXPECT_FALSE(back.InitFromBlob(*blob, 60)); // the arrays lie past those bytes

    TypedBlobHandler<TagVolumeContextBlob> context;
    TagVolumeContextBlobBuilder contextBuilder(*v);
    ASSERT_NE(contextBuilder.Build(context), nullptr);
    EXPECT_EQ(context.GetDeepSize(), 8u);
    const u8 *c = static_cast<const u8 *>(context.GetBlob());
    // No update has run since AddToWorld, so the volume is in the world but still waiting to be
    // integrated.
    EXPECT_EQ(c[4], TagVolumeStatus_ToBeIntegrated);
    EXPECT_EQ(c[6], TagVolumeWorldStatus_AddedToWorld);

    for (BlobHandler *handler :
         {static_cast<BlobHandler *>(&geometry), static_cast<BlobHandler *>(&context)}) {
        const std::vector<u8> before = Bytes(*handler);
        EXPECT_TRUE(handler->SwapBlob(Endianness_NativeToForeign));
        // Without this check a swap that did nothing would pass, because the bytes would match
        // again at the end anyway.
        EXPECT_NE(Bytes(*handler), before);
        EXPECT_TRUE(handler->SwapBlob(Endianness_ForeignToNative));
        EXPECT_EQ(Bytes(*handler), before);
    }
    v->RemoveFromWorld();
}

} // namespace
