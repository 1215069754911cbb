#pragma once

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/channel/bubblearray.h"
#include "wendralruntime/channel/bubbletocornerfunnel.h"
#include "wendralruntime/channel/localstringpull.h"
#include "wendralruntime/channel/stringpullresult.h"

namespace Ostra {

class DisplayListManager;

struct StringPullDisplayConfig {
    float m_edgeWidth = 0.0f; // arrows of this width, lines when 0
    u32 m_subdivisions = 128;
    float m_altitude = 0.01f;
    VisualColor m_edgeColor{255, 255, 0, 255};
    VisualColor m_sectorColor{255, 128, 0, 255};
    VisualColor m_counterClockwiseColor{0, 255, 0, 255};
    VisualColor m_clockwiseColor{255, 0, 0, 255};
    VisualColor m_textColor{255, 255, 255, 255};
};

// Lists "Bubbles" (a circle per bubble, coloured by rotation) and "BubbleIdx" (their indices).
void DisplayBubbles(DisplayListManager *manager, const char *group, const Bubble *bubbles, const u32 *indices,
                    u32 count, const StringPullDisplayConfig &config);
// Lists "Edges" (the tangent edges) and "Sectors" (from each bubble with a radius to where its
// edges touch it), and the result's bubbles as above.
void DisplayStringPullResult(DisplayListManager *manager, const char *group, const StringPullResult &result,
                             const StringPullDisplayConfig &config);

// Pulls a taut string through a bubble array one pivot at a time: from the current pivot a corner
// funnel finds where the string must turn next, the candidates the turn could wrap first are
// sorted by their tangents, and the local pull between the two pivots appends the bubbles wrapped
// on the way.
class StringPuller {
public:
    enum Status : u32 {
        Status_NotInitialized = 0,
        Status_Running = 1,
        Status_Done = 2,
        Status_BadInput = 3,
        Status_PivotRangeError = 4,
        Status_FunnelError = 5,
        Status_StepFailed = 6,
        Status_NextPivotRangeError = 7,
    };
    static constexpr u32 None = ~0u;

    // The side code of a bubble: 1 counter-clockwise corner, 2 clockwise corner, 3 start or end
    // bubble (the string passes through without turning), 0 invalid.
    static u32 SideCode(const Bubble &b);

    StringPuller() { Reset(); }
    void Reset();
    // Reset, and the working arrays give their storage back.
    void Release();
    void Initialize(const BubbleArray *bubbles, DisplayListManager *manager, bool visualDebug);
    // Runs up to maxPivots pivot steps; the status after the call.
    u32 Advance(StringPullResult &result, u32 maxPivots);
    // One pivot step; false on failure.
    bool RunFromCurrentPivot(StringPullResult &result);
    // The first tangent candidate, in angular order from the reference direction, whose tangent
    // end lies inside the corridor; None without one.
    u32 GetNextTangentBubbleIdx(u32 sideCode, const Vec2f &referenceDirection);
    u32 GetStatus() const { return m_status; }

    // Where the string turns after the pivot: the funnel's closing side.
    struct FunnelResult {
        u32 m_apexIdx = 0;
        Vec2f m_direction;
        float m_extent = 0.0f;
        u32 m_closingIdx = 0;
        Vec3f m_start; // the string's point on the apex bubble
    };

    const BubbleArray *m_bubbles = nullptr;
    u32 m_bubbleCount = 0;
    float m_tolerance = 0.01f;
    u32 m_currentPivot = None, m_pivotSideCode = 0;
    Vec2f m_entryDirection;
    u32 m_firstInRange = None, m_lastInRange = 0;
    u32 m_nextPivot = None, m_nextPivotSideCode = 0;
    Vec2f m_nextEntryDirection;
    u32 m_nextFirstInRange = None, m_nextLastInRange = 0;
    bool m_rangeFromNext = false; // the next range was located along the entry direction
    FunnelResult m_funnelResult;
    BubbleToCornerFunnel m_funnel;
    Array<u32> m_funnelCandidates;
    Array<u32> m_tangentCandidates;
    Array<TangentEdge> m_candidateTangents;
    Array<u32> m_candidateOrder;
    Array<float> m_candidateKeys;
    Array<u32> m_localBubbles;
    StringPullWork m_pullWork;
    u32 m_status = Status_NotInitialized;
    u32 m_loopCount = 0;
    const char *m_name = "StringPuller";
    bool m_visualDebug = false;
    DisplayListManager *m_displayListManager = nullptr;

private:
    const Bubble &At(u32 i) const { return (*m_bubbles)[i]; }
    bool ComputePivotRange(u32 pivot, u32 sideCode, const Vec2f &entry, u32 &first, u32 &last,
                           u32 errorStatus);
    bool RunFunnel();
    bool FindNextPivot();
    bool CollectTangentCandidates();
    bool AddBubblesInsideFunnel(u32 rotation);
    bool AddClosingCandidates(u32 closing, u32 rotation);
    bool PullLocally(StringPullResult &result);
    bool Fail(u32 status);
    void DrawLocationError(u32 pivot, const Vec2f &probe, u32 kind) const;
    void DrawFunnelError(const char *format) const;
    void DrawLoopIndex() const;
    // The sorted candidates of GetNextTangentBubbleIdx, from the reference direction.
    void DrawTangentCandidates(const Vec2f &reference, const Vec2f &funnelDirection) const;
    // The two pivots and the bubbles of the local pull between them.
    void DrawLocalBubbles() const;
};

} // namespace Ostra
