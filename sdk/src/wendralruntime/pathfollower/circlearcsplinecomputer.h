/*
 * Holds the state and the stages of a channel-to-spline computation. Initialize supplies the
 * configuration and both end positions, Compute runs the stages, and the outcome is read from
 * m_outputs, where each entry carries its own result and warning bits. The bubble array and the
 * string-pull result are handed from stage to stage as arguments, while the turn stages share
 * m_turnList, so they depend on being run in order: raw list, enlargement, spline. The Display
 * methods are const and draw from that same state, so what they show depends on when they are
 * called.
 */
#pragma once

#include "wendralruntime/channel/bubblearray.h"
#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/channel/stringpuller.h"
#include "wendralruntime/channel/stringpullresult.h"
#include "wendralruntime/containers/poollist.h"
#include "wendralruntime/pathfollower/circlearcspline.h"
#include "wendralruntime/pathfollower/splinecomputationconfig.h"
#include "wendralruntime/pathfollower/splineinputblobdumper.h"
#include "wendralruntime/pathfollower/splineturn.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class DisplayListManager;
class DisplayListScope;

// Each nonzero value has a bit of its own, so several outcomes fit in one u32 and can be tested
// with a mask: 4 | 64 = 68 still answers to both failures. A new value has to be the next free
// power of two, 1024.
enum CircleArcSplineComputerResult : u32 {
    CircleArcSplineComputer_NotComputed = 0,
    CircleArcSplineComputer_Success = 1,
    CircleArcSplineComputer_Warning = 2,
    CircleArcSplineComputer_Failed_InvalidInputs = 4,
    CircleArcSplineComputer_Failed_BubbleArrayBuildError = 8,
    CircleArcSplineComputer_Failed_StringPullerError = 16,
    CircleArcSplineComputer_Failed_InvalidStringPulledBubbleList = 32,
    CircleArcSplineComputer_Failed_TurnListConstructionError = 64,
    CircleArcSplineComputer_Failed_TurnListRadiusAdjustmentError = 128,
    CircleArcSplineComputer_Failed_CircleArcSplineBuildError = 256,
    CircleArcSplineComputer_Failed_InvalidSpline = 512,
};

// Also single bits, but numbered independently of the result enum: 2 is EndConstraint here and
// Warning there. Both travel as plain u32, so the compiler does not notice when result and
// warnings are swapped in a call.
enum CircleArcSplineComputerWarning : u32 {
    CircleArcSplineComputer_StartConstraint = 1,
    CircleArcSplineComputer_EndConstraint = 2,
    CircleArcSplineComputer_RestrictedRadius = 4,
    CircleArcSplineComputer_SmallArc = 8,
};

struct CircleArcSplineComputerOutput {
    CircleArcSpline m_spline;
    // Stays at NotComputed until a computation writes it, which tells an untouched entry from one
    // with an empty spline.
    u32 m_result = CircleArcSplineComputer_NotComputed;
    u32 m_warnings = 0;
};

// A place in a channel array: the array held, a channel and one of its sections.
struct SplineChannelPosition {
    Ptr<ChannelArray> m_channelArray;
    // Both indices default to 0, which also names the first channel and its first section, so the
    // indices alone cannot show that a position was never set.
    u32 m_channelIdx = 0;
    u32 m_sectionIdx = 0;
};

// The straight tangent piece between two turns.
struct TurnConnection {
    Vec3f m_from;
    Vec3f m_to;
    // Planar, unlike the two points. When m_from and m_to coincide their difference gives no
    // direction, and this field is then the only source of it.
    Vec2f m_direction;
    u32 m_fromSectionIdx = 0;
    u32 m_toSectionIdx = 0;
};

// The channel computers' display settings; the turn-list layers draw with these.
struct ChannelComputerDisplayConfig {
    // By default the fills are zero in all four components and the outlines carry 255 in the last,
    // so turns appear as outlines: pink for counterclockwise, light blue for clockwise.
    VisualColor m_linkFill{0, 0, 0, 0};
    VisualColor m_linkOutline{255, 255, 255, 255};
    float m_linkArrowWidth = 0.0f;
    VisualColor m_ccwFill{0, 0, 0, 0};
    VisualColor m_ccwOutline{255, 192, 203, 255};
    VisualColor m_cwFill{0, 0, 0, 0};
    VisualColor m_cwOutline{173, 216, 230, 255};
    VisualColor m_textColor{255, 255, 255, 255};
    u32 m_subdivisions = 128;
    float m_heightOffset = 0.01f;
};

// Turns one stretch of a channel into one circle-arc spline per radius profile: corner bubbles, a
// string pulled through them, the turns it wraps, the turns enlarged to the profile's radii within
// the channel, and the spline assembled from them.
class CircleArcSplineComputer {
public:
    using TurnList = PoolList<SplineTurn>;
    using TurnNode = TurnList::Node;

    static constexpr u32 TurnsPerChunk = 32;
    // The cosine of about 1 degree. Two unit directions whose dot product is at least this value
    // differ by no more than that angle.
    static constexpr float CosAngleTolerance = 0.9998477f;

    CircleArcSplineComputer();
    // The turn list is built over this object's own pool, so a memberwise copy would not give an
    // independent list. Deleting the copies also leaves the class without implicit moves, so it
    // has to be passed by reference or pointer.
    CircleArcSplineComputer(const CircleArcSplineComputer &) = delete;
    CircleArcSplineComputer &operator=(const CircleArcSplineComputer &) = delete;
    ~CircleArcSplineComputer();

    // The configuration is kept as a pointer in m_config, so it must stay alive and unchanged
    // until Compute has finished.
    void Initialize(const SplineComputationConfig *config, const Vec3f &startPos,
                    const SplineChannelPosition &startChannelPos, const Vec3f &endPos,
                    const SplineChannelPosition &endChannelPos);
    // The overall result; one output per radius profile.
    u32 Compute();
    void Clear();
    bool Validate(const CircleArcSplineComputerOutput &output, u32 result, u32 warnings, bool quiet) const;

    // Stages, public for the tests.
    bool BuildBubbleArray(BubbleArray &bubbles);
    // Changes the radii in place in the caller's array; being const, it leaves the computer's own
    // state alone.
    void ReduceRadiiFromStart(Array<Bubble> &bubbles, u32 first, u32 last) const;
    void ReduceRadiiFromEnd(Array<Bubble> &bubbles, u32 first, u32 last) const;
    bool ComputeStringPulledBubbleList(const BubbleArray &bubbles, StringPullResult &out);
    u32 BuildRawTurnList(const StringPullResult &pulled);
    // Takes no list because it works on the one in m_turnList, so BuildRawTurnList has to come
    // first. With a single list shared by all profiles, each profile needs a fresh raw list, or it
    // would start from the radii of the one before.
    u32 EnlargeTurnList(const RadiusProfile &profile, u32 &warnings);
    u32 BuildCircleArcSpline(CircleArcSpline &spline);

    const SplineComputationConfig *m_config = nullptr;
    SplineChannelPosition m_startChannelPos;
    SplineChannelPosition m_endChannelPos;
    Vec3f m_startPos;
    Vec3f m_endPos;
    Vec2f m_startTangent;
    Vec2f m_endTangent;
    float m_widthMargin = 0.01f;
    float m_cosAngleTolerance = CosAngleTolerance;
    // Must stay declared before m_turnList: members are constructed in declaration order and
    // destroyed in reverse, so the pool exists before the list is bound to it and outlives it.
    ChunkPool m_turnPool{sizeof(TurnNode)};
    TurnList m_turnList{m_turnPool};
    // Belongs with m_cosAngleTolerance and has to describe the same angle: for 0.9998477 the sine
    // is about 0.01745. Changing one calls for recomputing the other.
    float m_sinAngleTolerance = 0.0f;
    bool m_startSectorActive = false;
    Vec2f m_startLimitClockwise;
    Vec2f m_startLimitCounterClockwise;
    bool m_endSectorActive = false;
    // The end limits are declared counterclockwise first, the start limits clockwise first; mind
    // this when copying code from one end to the other.
    Vec2f m_endLimitCounterClockwise;
    Vec2f m_endLimitClockwise;
    Array<CircleArcSplineComputerOutput> m_outputs;
    String m_displayNamePrefix;
    bool m_isComputing = false;
    DisplayListManager *m_displayListManager = nullptr;
    u32 m_displayElementId = 0xFFFFFFFFu;
    String m_displayGroupName;
    // The three turn-list settings start out identical; they are separate so that each state of
    // the list can be drawn in its own colours.
    ChannelComputerDisplayConfig m_rawTurnListDisplay;
    ChannelComputerDisplayConfig m_enlargedTurnListDisplay;
    ChannelComputerDisplayConfig m_unusedTurnListDisplay;
    CircleArcSplineDisplayConfig m_splineDisplay;
    float m_splineDisplayOffset = 0.0f;
    bool m_splineDisplayRadiusText = false;
    Ptr<SplineInputBlobDumper> m_inputDumper;
    bool m_validateResults = false;

    // Scratch of one computation.
    BubbleArray m_bubbleArray;
    StringPullResult m_stringPulled;
    StringPuller m_puller; // kept, so that its working arrays keep their storage

    // Layers.
    void SetDisplayColors();
    void DisplayInputs() const;
    void DisplayBubbleArray(const Array<Bubble> &bubbles) const;
    // Draws whatever m_turnList holds at the moment of the call, so title and config have to match
    // the stage just completed.
    void DisplayTurnList(const char *title, const ChannelComputerDisplayConfig &config) const;
    // One turn's details in the turn list's group: its type, and for an arc its middle and range.
    static void DisplayTurn(const SplineTurn &turn, DisplayListScope &type, DisplayListScope &mid,
                            DisplayListScope &range);
    void DisplaySpline(const CircleArcSpline &spline) const;
    void DisplayResult(const char *name, u32 result, u32 warnings) const;
    // The text a result draws: failures padded to 36, warnings with their flags.
    static void GetResultText(u32 result, u32 warnings, char *text, u32 capacity);

    // Enlargement steps.
    struct Neighbour {
        TurnNode *m_node = nullptr; // null: none to update
        TurnConnection m_connection;
        // m_constraint and m_constraintRadiusIdx carry meaning only while this is true.
        bool m_hasConstraint = false;
        Bubble m_constraint;
        u32 m_constraintRadiusIdx = SplineTurn::NoIndex;
    };
    // The return value and result answer different questions, whether a turn was added and how the
    // computation stands, so a caller has to look at both.
    bool TryToAddStartConstraintTurn(const RadiusProfile &profile, u32 i, u32 &result, u32 &warnings);
    bool TryToAddEndConstraintTurn(const RadiusProfile &profile, u32 i, u32 &result, u32 &warnings);
    u32 TryToEnlargeTurn(TurnNode *turn, const Bubble &candidate, const RadiusProfile &profile, u32 i,
                         u32 &result, u32 &warnings);
    // The shape under trial comes in as b, apart from the node, so neighbours can be tested
    // against an enlarged turn while the list still holds the old one.
    bool FindPreviousTurn(TurnNode *turn, const SplineTurn &b, const RadiusProfile &profile, u32 i,
                          Neighbour &out);
    bool FindNextTurn(TurnNode *turn, const SplineTurn &b, const RadiusProfile &profile, u32 i,
                      Neighbour &out);
    // Arguments follow the direction of travel: b then n here, p then b in
    // ConnectFromPreviousTurn. Swapping them would ask for the connection in the opposite
    // direction.
    u32 ConnectToNextTurn(const SplineTurn &b, const SplineTurn &n, u32 mode, float &swept,
                          TurnConnection &out) const;
    u32 ConnectFromPreviousTurn(const SplineTurn &p, const SplineTurn &b, u32 mode, float &swept,
                                TurnConnection &out) const;
    bool ConnectToEndPoint(const SplineTurn &b, Neighbour &out) const;
    bool ConnectToStartPoint(const SplineTurn &b, Neighbour &out) const;
    // Reports the section it arrives in, whereas CanGoAlongSection expects the target section as
    // input, so that one must be found beforehand, for instance with FindSectionAlongBubble.
    bool CanGoStraight(const Vec3f &from, u32 fromSection, const Vec3f &to, u32 &arrivalSection) const;
    bool CanGoAlongSection(const Bubble &bubble, const Vec3f &from, const Vec3f &to, u32 fromSection,
                           u32 toSection) const;

    const Channel *GetChannel() const;
    // The section of a point reached along a bubble from a point of a known section: that section
    // when it holds the point, else the channel's search.
    bool FindSectionAlongBubble(const Bubble &bubble, const Vec3f &from, u32 fromSection, const Vec3f &to,
                                u32 &section) const;

private:
    u32 ComputeSplines(u32 &warnings);
    // Takes the result and warnings, so it can only run after ComputeSplines; the inputs it
    // records must therefore survive the computation unmodified.
    void DumpInputsIfRequested(SplineInputBlobDumper &dumper, u32 result, u32 warnings);
    void ComputeSplineForProfile(const RadiusProfile &profile, CircleArcSplineComputerOutput &output);
    bool AppendArc(CircleArcSpline &spline, const SplineTurn &turn, const Vec3f &from, u32 fromSection);
    // The direction is passed in rather than taken from the two points, which keeps it defined for
    // a piece of zero length.
    bool AppendStraight(CircleArcSpline &spline, const Vec3f &from, u32 fromSection, const Vec3f &to,
                        u32 toSection, const Vec2f &direction);
    bool AddGateBubbles(const Channel &channel, u32 gate, Array<Bubble> &bubbles) const;
    bool AddTurnBubbles(const Channel &channel, u32 first, u32 last, Array<Bubble> &bubbles) const;
    static bool PushBubble(Array<Bubble> &bubbles, const Vec3f &position, float radius,
                           RotationDirection rotation);
    float RadiusFromWidth(float width) const;
    bool IsStartChannelPositionValid(const SplineChannelPosition &position) const;
    void OpenList(DisplayListScope &scope, const char *name, const char *title) const;
};

} // namespace Ostra
