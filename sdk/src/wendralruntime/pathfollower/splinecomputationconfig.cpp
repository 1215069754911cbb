/*
 * Fills, validates, loads and compares the settings of the spline computation and of the
 * trajectory that uses it. Values come from SetDefaults or from a blob, whose arrays IsBlobInside
 * verifies before InitFromBlob reads through them. Width points given by a caller or a blob go
 * through SetChannelWidthFunction, which sorts and checks them and stores a slope with each;
 * GetDistanceToBorder relies on that order and on those slopes. TrajectoryConfig adds its own
 * fields to each operation and hands the rest to the base version.
 */
#include "wendralruntime/pathfollower/splinecomputationconfig.h"

#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/log/log.h"

#include <cstring>

namespace Ostra {

namespace {

// Neither less nor greater: NaN matches anything.
bool Same(float a, float b) {
    // With NaN in the same field on both sides two settings still compare equal, where == would
    // report a difference each time. The price is that NaN against 50.0 counts as equal too.
    return !(a < b) && !(a > b);
}

// Ascending, a NaN before everything.
bool PointLess(const ChannelWidthPoint &a, const ChannelWidthPoint &b) {
    // Width decides first, then distance, then slope. For (0.4, 0.2) against (0.4, 0.3) neither
    // width test returns, so the distances decide and the first point sorts ahead.
    if (!(a.m_channelWidth >= b.m_channelWidth)) return true;
    if (!(b.m_channelWidth >= a.m_channelWidth)) return false;
    if (!(a.m_distanceToBorder >= b.m_distanceToBorder)) return true;
    if (!(b.m_distanceToBorder >= a.m_distanceToBorder)) return false;
    return !(a.m_slope >= b.m_slope);
}

// Being above zero, this bound also keeps a stored width usable as a divisor, both for the first
// slope and in GetDistanceToBorder.
constexpr float MinCoordinate = 0.001f;

} // namespace

void SplineComputationConfig::SetDefaultRadiusProfiles() {
    m_radiusProfiles.SetDefault();
}

void SplineComputationConfig::SetDefaults() {
    SetDefaultRadiusProfiles();
    m_splineDistance = 50.0f;
    m_maxFirstAndLastTurnAngle = 190.0f;
    m_channelWidthFunction.Resize(1);
    // The slope is that of the line from the origin, 0.2 / 0.4 = 0.5, the value
    // SetChannelWidthFunction would store for this point. The three numbers have to change
    // together.
    m_channelWidthFunction[0] = ChannelWidthPoint{0.4f, 0.2f, 0.5f};
    m_distanceTolerance = 0.01f;
    m_angleTolerance = 1.0f;
}

bool SplineComputationConfig::SetChannelWidthFunction(const ChannelWidthPair *pairs, u32 count) {
    if (count == 0) {
        OSTRA_LOG_ERROR(
            "You must define at least one end point to parametrize the channel width to distance to "
            "border function.");
        return false;
    }
    // Checked on a copy: a refused function leaves the current one in place.
    Array<ChannelWidthPoint> points;
    if (!points.Resize(count)) return false;
    for (u32 i = 0; i < count; ++i)
        points[i] = ChannelWidthPoint{pairs[i].m_channelWidth, pairs[i].m_distanceToBorder, 0.0f};
    // Pairs may come in any order. Sorting puts equal widths side by side, so comparing a point
    // with the one before it is enough to find a duplicate.
    QuickSort(points.GetData(), 0, points.GetSize(), PointLess);
    // Starts at (0, 0): the first slope is taken from the origin, and the first point, at least
    // 0.001 wide, passes the increasing width test.
    ChannelWidthPoint previous;
    for (ChannelWidthPoint &point : points) {
        const float x = point.m_channelWidth, y = point.m_distanceToBorder;
        // Written as negated comparisons so that a NaN coordinate is refused here as well.
        if (!(x >= MinCoordinate) || !(y >= MinCoordinate)) {
            OSTRA_LOG_ERROR(
                "All points used to parametrize the channel width to distance to border function must "
                "have both ordinates strictly positive (over 1mm). [%f, %f] does not!",
                double(x), double(y));
            return false;
        }
        if (!(x > previous.m_channelWidth)) {
            OSTRA_LOG_ERROR(
                "Error in channel width to distance to border function parametrization: [%f, %f] is not "
                "compatible with [%f, %f] (point should not be at the same abscissa).",
                double(previous.m_channelWidth), double(previous.m_distanceToBorder), double(x), double(y));
            return false;
        }
        // A border distance may not exceed half the width: (1.0, 0.5) is accepted, (1.0, 0.6) is
        // not.
        if (x < 2.0f * y) {
            OSTRA_LOG_ERROR(
                "All points used to parametrize the channel width to distance to border function must "
                "have their ordinate smaller or equal to twice their abscissa (the function is capped "
                "by y=x/2). [%f, %f] does not!",
                double(x), double(y));
            return false;
        }
        // The divisor is positive because the width test has just passed. For (0.4, 0.2) followed
        // by (1.4, 0.4) the second slope is 0.2 / 1.0 = 0.2.
        point.m_slope = (y - previous.m_distanceToBorder) / (x - previous.m_channelWidth);
        previous = point;
    }
    if (!m_channelWidthFunction.Resize(count)) return false;
    for (u32 i = 0; i < count; ++i)
        m_channelWidthFunction[i] = points[i];
    return true;
}

float SplineComputationConfig::GetDistanceToBorder(float width) const {
    const uptr n = m_channelWidthFunction.GetSize();
    if (n == 0) return 0.0f;
    const ChannelWidthPoint &last = m_channelWidthFunction[n - 1];
    if (width >= last.m_channelWidth) return last.m_distanceToBorder;
    // The last point is already handled, so the search runs from n - 2 down to 0; with a single
    // point the body does not run. The slope used is that of point k + 1, since a slope belongs to
    // the segment ending at its point.
    for (uptr k = n - 1; k-- > 0;) {
        const ChannelWidthPoint &point = m_channelWidthFunction[k];
        if (width >= point.m_channelWidth)
            return point.m_distanceToBorder +
                   (width - point.m_channelWidth) * m_channelWidthFunction[k + 1].m_slope;
    }
    const ChannelWidthPoint &first = m_channelWidthFunction[0];
    // With the default point (0.4, 0.2), a width of 0.2 gives 0.2 * 0.2 / 0.4 = 0.1.
    return first.m_distanceToBorder * width / first.m_channelWidth;
}

bool SplineComputationConfig::IsBlobInside(const SplineComputationConfigBlob &blob, u32 size) {
    if (size < sizeof(SplineComputationConfigBlob)) return false;
    const u8 *begin = reinterpret_cast<const u8 *>(&blob);
    // The address of the blob itself is the lower bound, so size has to be counted from there.
    const BlobBounds bounds{begin, begin + size};
    const RadiusProfileBlob *profiles = bounds.Values(blob.m_radiusProfiles);
    // The profile table is checked before the loop reads its entries, whose own arrays are then
    // checked in turn.
    if (blob.m_radiusProfiles.m_count != 0 && !profiles) return false;
    for (u32 i = 0; i < blob.m_radiusProfiles.m_count; ++i) {
        const char *name = bounds.Values(profiles[i].m_name);
        if (!name || name[profiles[i].m_name.m_count - 1] != '\0') return false;
        if (profiles[i].m_radii.m_count != 0 && !bounds.Values(profiles[i].m_radii)) return false;
    }
    return blob.m_channelWidthFunction.m_count == 0 || bounds.Values(blob.m_channelWidthFunction);
}

bool SplineComputationConfig::InitFromBlob(const SplineComputationConfigBlob &blob, u32 size) {
    // Nothing has been written yet, so a blob refused here leaves the settings as they were.
    if (!IsBlobInside(blob, size)) return false;
    const RadiusProfileBlob *profiles = blob.m_radiusProfiles.GetValues();
    m_splineDistance = blob.m_splineDistance;
    m_maxFirstAndLastTurnAngle = blob.m_maxFirstAndLastTurnAngle;
    m_distanceTolerance = blob.m_distanceTolerance;
    m_angleTolerance = blob.m_angleTolerance;
    // Only a list of the same shape is taken: the profiles are the owner's to add.
    if (blob.m_radiusProfiles.m_count == m_radiusProfiles.m_profiles.GetSize()) {
        for (u32 i = 0; i < blob.m_radiusProfiles.m_count; ++i) {
            RadiusProfile &profile = m_radiusProfiles.m_profiles[i];
            profile.m_name = profiles[i].m_name.GetValues();
            // The radii are stored as u32 bit patterns, hence the raw copy. With a different
            // number of radii the profile keeps its own values but has already taken the stored
            // name.
            if (profiles[i].m_radii.m_count == profile.m_values.GetSize() && profiles[i].m_radii.m_count != 0)
                std::memcpy(profile.m_values.GetData(), profiles[i].m_radii.GetValues(),
                            profile.m_values.GetSize() * sizeof(float));
        }
    }
    // The scalars and profiles are already taken at this point. A refused function therefore
    // returns false with the new scalars next to the old function.
    return SetChannelWidthFunction(blob.m_channelWidthFunction.GetValues(),
                                   blob.m_channelWidthFunction.m_count);
}

bool SplineComputationConfig::operator==(const SplineComputationConfig &other) const {
    if (!Same(m_splineDistance, other.m_splineDistance) ||
        !Same(m_maxFirstAndLastTurnAngle, other.m_maxFirstAndLastTurnAngle) ||
        m_channelWidthFunction.GetSize() != other.m_channelWidthFunction.GetSize() ||
        !Same(m_distanceTolerance, other.m_distanceTolerance) ||
        !Same(m_angleTolerance, other.m_angleTolerance) || !(m_radiusProfiles == other.m_radiusProfiles))
        return false;
    // The sizes were compared above, so the index is valid in both arrays.
    for (uptr i = 0; i < m_channelWidthFunction.GetSize(); ++i) {
        const ChannelWidthPoint &a = m_channelWidthFunction[i], &b = other.m_channelWidthFunction[i];
        if (!Same(a.m_channelWidth, b.m_channelWidth) || !Same(a.m_distanceToBorder, b.m_distanceToBorder) ||
            !Same(a.m_slope, b.m_slope))
            return false;
    }
    return true;
}

void TrajectoryConfig::SetDefaults() {
    SplineComputationConfig::SetDefaults();
    m_startTangentMode = 0;
    m_minSpeedForStartTangent = 0.1f;
    m_recomputationRatio = 0.3f;
    m_targetDistance = 5.0f;
    m_maxDistanceToSpline = 0.3f;
    m_useFixedFollowDistance = 0;
    m_fixedFollowDistance = 0.6f;
}

bool TrajectoryConfig::InitFromBlob(const TrajectoryConfigBlob &blob, u32 size) {
    // The spline part is the first member, so the same size bounds it. Checking it here keeps the
    // trajectory fields unchanged for a bad blob, while a merely refused width function still lets
    // them load.
    if (size < sizeof(TrajectoryConfigBlob) || !IsBlobInside(blob.m_spline, size)) return false;
    const bool accepted = SplineComputationConfig::InitFromBlob(blob.m_spline, size);
    // The words hold raw bits. Words 0 and 6 are integers and are read from the blob directly, so
    // values[0] and values[6] go unused.
    float values[7];
    std::memcpy(values, blob.m_words, sizeof(values));
    m_startTangentMode = i32(blob.m_words[0]);
    m_minSpeedForStartTangent = values[1];
    m_recomputationRatio = values[2];
    m_targetDistance = values[3];
    m_fixedFollowDistance = values[4];
    m_maxDistanceToSpline = values[5];
    m_useFixedFollowDistance = i32(blob.m_words[6]);
    return accepted;
}

bool TrajectoryConfig::operator==(const TrajectoryConfig &other) const {
    return m_startTangentMode == other.m_startTangentMode &&
           Same(m_minSpeedForStartTangent, other.m_minSpeedForStartTangent) &&
           Same(m_recomputationRatio, other.m_recomputationRatio) &&
           Same(m_targetDistance, other.m_targetDistance) &&
           Same(m_maxDistanceToSpline, other.m_maxDistanceToSpline) &&
           m_useFixedFollowDistance == other.m_useFixedFollowDistance &&
           Same(m_fixedFollowDistance, other.m_fixedFollowDistance) &&
           SplineComputationConfig::operator==(other);
}

} // namespace Ostra
