#pragma once

#include "wendralruntime/channel/channelbordersimplifier.h"
#include "wendralruntime/channel/channelwidthprofile.h"
#include "wendralruntime/channel/edgebordercollector.h"
#include "wendralruntime/channel/gate.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"

#include <cfloat>

namespace Ostra {

class Channel;
class Database;
class DisplayListScope;
class WorkingMemory;

// Widens one straight section of a channel as far as the navmesh borders allow (up to the cap):
// moves the start gate's ends out, inserts WidthAdjustment gates where the free width changes and
// appends the section's end gate.
class ChannelSectionWidener : public ChannelBorderSimplifier {
public:
    enum Sides : u32 { Sides_Both = 0, Sides_Left = 1, Sides_Right = 2 };
    // Intermediate samples added in one gap, whatever the sampling step.
    static constexpr u32 MaxSamplesPerGap = 64;
    static constexpr float CollectionTolerance = 0.001f;

    ChannelSectionWidener();

    // Empties the lists and the samples; the pool keeps its chunks.
    void Reset();
    // The workspace's release, and the section collector's pool and the border copy freed too.
    void Release();
    // False without a channel gate to start from.
    bool SetupSection(Database *database, Channel *channel, const Vec2f &direction, float length,
                      const Vec3f &start, const Vec3f &end, const Vec2f &leftAtStart, const Vec2f &leftAtEnd,
                      u32 endGateType, const Vec3f &corner);
    void SetStartTriangle(const NavTrianglePtr &triangle) { m_startTriangle = triangle; }
    // Sets the collector up on the section's quadrilateral, or on a triangle when the gate lines
    // cross on one side before its corners.
    bool BuildCollectionPolygon(EdgeBorderCollector &collector);
    // Simplifies the collected borders of the widened sides and places the gates; ray casts run
    // under the traverse logic. False when the profile or a ray cast fails.
    template <typename TraverseLogic>
    bool Widen(WorkingMemory *workingMemory, void *traverseLogicData, const EdgeBorderCollector &collector,
               u32 sides);
    bool BuildWidthProfile();
    template <typename TraverseLogic> bool EmitGates(WorkingMemory *workingMemory, void *traverseLogicData);
    void UpdateStartGate(u32 sides);
    bool AppendEndGate(u32 sides);

    // The side's intervals in t order: stretches without a navmesh border keep the corridor's own
    // side, beyond the cap, so free space there counts as reaching the cap.
    static void BordersOf(const EdgeBorderCollector &collector, bool left, Array<BorderSegment> &out);

    Database *m_database = nullptr;
    Channel *m_channel = nullptr;
    Vec3f m_start, m_end;
    Vec2f m_leftAtStart, m_leftAtEnd;
    Vec3f m_corner;
    u32 m_startGateType = GateType_Undef;
    u32 m_endGateType = GateType_Undef;
    NavTrianglePtr m_startTriangle;
    WorldIntegerPos m_startIntegerPos;
    Vec2f m_startGateLeft, m_startGateRight;
    float m_tolerance = 0.0f;
    Vec3f m_startLeft, m_endLeft, m_startRight, m_endRight;
    u32 m_polygonKind = 0;
    Array<WidthSample> m_samples;
    Vec2f m_leftStart, m_rightStart, m_leftEnd, m_rightEnd;
    float m_startLimit = FLT_MAX;
    float m_endLimit = FLT_MAX;
    DisplayListScope *m_tempGates = nullptr; // the owner's "temp Gates" list, null when not drawn
    // Every section's collector and border copy: their pool and storage stay from section to section.
    EdgeBorderCollector m_collector;
    Array<BorderSegment> m_borders;

    // A folded side with fewer than this leaves the section as it is.
    static bool HasTwoDistinctPoints(const ChannelPointList &list);

    void DisplayCollectionPolygon(const Vec3f *corners, u32 count) const;
    void DisplayTempGate(const Vec3f &a, const Vec3f &b) const;

private:
    bool SimplifySide(const EdgeBorderCollector &collector, bool left);
    Vec3f LocalToWorld(const Vec3f &origin, float dx, float lateral) const;
};

} // namespace Ostra
