/*
 * Draws queries: each registered blob type has a builder that turns the query's inputs and its
 * result code into shapes and texts. DisplayQueryBlob finds the builder by type id, opens a named
 * scope and calls Display, which checks the fixed input part and the output record and hands both
 * to Draw. Draw checks the nested arrays it uses before it pushes the first shape, so a malformed
 * blob gives false and no partial drawing. Fields are read by byte offset, so the numbers in
 * GetLayout and Draw must follow the blob's layout together.
 */
#include "wendralruntime/visualdebug/querydisplaylistbuilders.h"

#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/blobtypedescriptor.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/channel/channelblob.h"
#include "wendralruntime/channel/channeldisplay.h"
#include "wendralruntime/path/livepathblob.h"
#include "wendralruntime/visualdebug/propagationboxdisplay.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace Ostra {

namespace {

// Alpha 0 stands for no colour: Outlined and Filled put it in the half they leave out, and
// RayCanGoDisplay tests it to know that no shape is due.
constexpr VisualColor Unset(0, 0, 0, 0);
constexpr VisualColor Red(255, 0, 0);
constexpr VisualColor Orange(255, 165, 0);
constexpr VisualColor Lime(0, 255, 0);
constexpr VisualColor LightGreen(144, 238, 144);
constexpr VisualColor LawnGreen(124, 252, 0);
constexpr VisualColor Cyan(0, 255, 255);
constexpr VisualColor Yellow(255, 255, 0);
constexpr VisualColor White(255, 255, 255);
constexpr VisualColor MintCream(245, 255, 250);
constexpr VisualColor DimGrey(105, 105, 105);
constexpr VisualColor Black(0, 0, 0);

constexpr u32 Subdivisions = 24;

VisualShapeColor Outlined(const VisualColor &c) {
    return VisualShapeColor{Unset, c};
}
VisualShapeColor Filled(const VisualColor &c) {
    return VisualShapeColor{c, Unset};
}
Vec3f Raised(const Vec3f &p, float dz) {
    return Vec3f{p.x, p.y, p.z + dz};
}

// A window on a query blob: reads at offsets from `at`, never outside [begin, end).
struct QueryBytes {
    // begin and end span the whole blob even in a window on a nested record, because a
    // self-relative offset may lead anywhere in the blob, also backwards. Only `at` moves.
    const u8 *begin = nullptr;
    const u8 *end = nullptr;
    const u8 *at = nullptr;

    static QueryBytes Of(const void *blob, u32 size) {
        const u8 *p = static_cast<const u8 *>(blob);
        // A null blob gives three null pointers, for which Has and ArrayAt answer false, so
        // nothing is read from it.
        return QueryBytes{p, p ? p + size : nullptr, p};
    }
    // The sum is formed in 64 bits, so a large offset cannot wrap round and pass. U, F, V and
    // Triangle do not check anything: their range must have been covered before by Has, ArrayAt or
    // a layout size.
    bool Has(u32 offset, u32 bytes) const { return at && u64(offset) + bytes <= u64(end - at); }
    u32 U(u32 offset) const {
        u32 v;
        // Copied instead of cast, because a field may lie at any alignment.
        std::memcpy(&v, at + offset, 4);
        return v;
    }
    float F(u32 offset) const {
        float v;
        std::memcpy(&v, at + offset, 4);
        return v;
    }
    Vec3f V(u32 offset) const { return Vec3f{F(offset), F(offset + 4), F(offset + 8)}; }
    void Triangle(u32 offset, Vec3f (&t)[3]) const {
        for (u32 k = 0; k < 3; ++k)
            t[k] = V(offset + 12 * k);
    }
    // The target of the self-relative {count, offset} pair at offset, with count elements of
    // elementSize bytes inside the blob; an empty array gives count 0. False when outside.
    bool ArrayAt(u32 offset, u32 elementSize, u32 &count, QueryBytes &values) const {
        if (!Has(offset, 8)) return false;
        count = U(offset);
        // An empty array leaves `at` null and its offset unread, so callers must go by the count
        // and not touch the values.
        values = QueryBytes{begin, end, nullptr};
        if (count == 0) return true;
        // The offset is signed and counts from its own field, 4 bytes into the pair. A pair at 56
        // of the blob holding offset 4 leads to 56 + 4 + 4 = 64, right behind the pair.
        const i64 target = i64(at - begin) + i64(offset) + 4 + i64(i32(U(offset + 4)));
        if (target < 0 || target > i64(end - begin)) return false;
        // The product of two 32-bit values fits in 64 bits, and the test above keeps the
        // subtraction from going below zero. Ten elements of 28 bytes need 280 bytes from the
        // target on.
        if (u64(count) * elementSize > u64(end - begin) - u64(target)) return false;
        values.at = begin + target;
        return true;
    }
};

// The record behind a query's output array: present when the array is not empty; then at least
// recordSize bytes must follow it.
bool OutputRecord(const QueryBytes &blob, u32 offset, u32 recordSize, bool &present, QueryBytes &record) {
    // The element size of 1 makes count a length in bytes. It only tells an empty output from a
    // present one; the fixed part of the record is covered by Has below.
    u32 count = 0;
    if (!blob.ArrayAt(offset, 1, count, record)) return false;
    present = count != 0;
    return !present || record.Has(0, recordSize);
}

struct DynamicOutput {
    u32 counts[5] = {0, 0, 0, 0, 0};
    QueryBytes arrays[5];
};

// The floors, triangles, tag sub-segments and points of a query's dynamic output (an array of 0
// or 1 output records at offset), every array checked before anything is drawn.
bool ReadDynamicOutput(const QueryBytes &record, u32 offset, DynamicOutput &out) {
    u32 count = 0;
    QueryBytes output;
    // The output record consists of five {count, offset} pairs of 8 bytes, hence 40, with pair k
    // at 8 * k. Without a record the counts stay 0 and DrawDynamicOutput draws nothing.
    if (!record.ArrayAt(offset, 40, count, output)) return false;
    if (count == 0) return true;
    static constexpr u32 EntrySizes[5] = {36, 64, 36, 28, 28};
    // Pair 3 is passed over: it is not drawn, so its contents cannot get the blob refused.
    for (u32 k = 0; k < 5; ++k)
        if (k != 3 && !output.ArrayAt(8 * k, EntrySizes[k], out.counts[k], out.arrays[k])) return false;
    out.counts[3] = 0;
    return true;
}

void DrawTriangle(DisplayListScope &scope, const QueryBytes &bytes, u32 offset, const VisualColor &color) {
    Vec3f t[3];
    // The caller must have covered 36 bytes at offset, three corners of 12. The outline is raised
    // by 0.1 so that it does not coincide with a surface through the same corners.
    bytes.Triangle(offset, t);
    scope.PushTriangle(Raised(t[0], 0.1f), Raised(t[1], 0.1f), Raised(t[2], 0.1f), Outlined(color));
}

void DrawDynamicOutput(DisplayListScope &scope, const DynamicOutput &d) {
    // Strides and offsets here depend on the entry sizes checked in ReadDynamicOutput: a box has
    // its corners at 0 and 12 of 36 bytes, a triangle starts its 64 bytes with three corners, and
    // a point has its position at 8 of 28 bytes.
    for (u32 i = 0; i < d.counts[0]; ++i)
        scope.PushBox(d.arrays[0].V(36 * i), d.arrays[0].V(36 * i + 12), Outlined(MintCream));
    for (u32 i = 0; i < d.counts[1]; ++i)
        DrawTriangle(scope, d.arrays[1], 64 * i, MintCream);
    // Neighbouring sub-segments alternate between orange and yellow, which shows where one ends
    // and the next begins.
    for (u32 i = 0; i < d.counts[2]; ++i)
        scope.PushLine(d.arrays[2].V(36 * i), d.arrays[2].V(36 * i + 12), i % 2 ? Yellow : Orange);
    for (u32 i = 0; i < d.counts[4]; ++i)
        scope.PushPoint(d.arrays[4].V(28 * i + 8), 0.1f, Filled(MintCream));
}

void Text(DisplayListScope &scope, const Vec3f &at, const VisualColor &color, const char *text) {
    scope.PushText(Raised(at, 1.0f), color, text);
}
void Marker(DisplayListScope &scope, const Vec3f &at, const VisualColor &color) {
    scope.PushLine(at, Raised(at, 1.0f), color);
}
void Ray(DisplayListScope &scope, const Vec3f &a, const Vec3f &b, const VisualColor &color) {
    scope.PushArrow(a, b, 0.05f, Filled(color), 3.0f, 0.1f);
    scope.PushLine(a, b, color);
}

// ---- paths

struct PathView {
    // Node i is read at i * stride, with the position first in the element: 12 bytes for bare
    // positions, sizeof(PathNodeBlob) for path nodes. The view points into the blob and copies
    // nothing, so the blob must outlive it.
    QueryBytes nodes;
    u32 count = 0;
    u32 stride = 12;
    // Null when the path has no channel. channelBytes then counts from the channel to the end of
    // the whole blob, not just its own fixed record.
    const ChannelArrayBlob *channel = nullptr;
    u32 channelBytes = 0;
};

// The channel record of a path blob found at record (size bytes), when it holds a valid one.
bool ReadPathChannel(const QueryBytes &record, u32 size, PathView &view) {
    // Size 0 means that there is no path blob and counts as success, while a size from 1 to
    // sizeof(PathBlob) - 1 is refused as cut short.
    if (size < sizeof(PathBlob) || !record.Has(0, size)) return size == 0;
    u32 count = 0;
    QueryBytes channels;
    if (!record.ArrayAt(20, sizeof(ChannelArrayBlob), count, channels)) return false;
    if (count == 0) return true;
    // The channel is used in place through a typed pointer, so a misaligned address is refused
    // before the cast.
    if (uptr(channels.at) % alignof(ChannelArrayBlob)) return false;
    const u32 bytes = u32(record.end - channels.at);
    if (!CheckNativeBlobOfType<ChannelArrayBlob>(channels.at, bytes)) return false;
    view.channel = reinterpret_cast<const ChannelArrayBlob *>(channels.at);
    view.channelBytes = bytes;
    return true;
}

// A query's own path record: node positions at 12, the path's blob bytes at 20.
bool ReadQueryPath(const QueryBytes &record, u32 offset, PathView &view) {
    // The pairs at 12 and 20 mean that the path record must reach offset + 28. For the second path
    // of AStarDisplay this is 168 + 28 = 196, exactly the record size in its layout.
    if (!record.ArrayAt(offset + 12, 12, view.count, view.nodes)) return false;
    view.stride = 12;
    u32 size = 0;
    QueryBytes pathRecord;
    if (!record.ArrayAt(offset + 20, 1, size, pathRecord)) return false;
    return size == 0 || ReadPathChannel(pathRecord, size, view);
}

// A path blob inside a record: its nodes (16-byte records) and its channel.
bool ReadPathBlob(const QueryBytes &record, u32 offset, PathView &view) {
    if (!record.ArrayAt(offset + 12, sizeof(PathNodeBlob), view.count, view.nodes)) return false;
    view.stride = sizeof(PathNodeBlob);
    // Formed only after ArrayAt has shown that offset + 20 bytes lie inside the blob, so neither
    // this pointer nor the size taken from it can pass the end.
    const QueryBytes path{record.begin, record.end, record.at + offset};
    return ReadPathChannel(path, u32(record.end - path.at), view);
}

// Whether p lies on the edge a-b: parallel to it within tolerance in the horizontal plane and
// between its ends.
bool EdgeContains(const Vec3f &a, const Vec3f &b, const Vec3f &p, float tolerance) {
    const float ex = b.x - a.x, ey = b.y - a.y, px = p.x - a.x, py = p.y - a.y;
    const float el = std::sqrt(ex * ex + ey * ey), pl = std::sqrt(px * px + py * py);
    // The start of an edge counts as on it, even when the edge has no length; other points are off
    // such an edge. These two returns also keep the division below from dividing by zero.
    if (pl == 0.0f) return true;
    if (el == 0.0f) return false;
    // Divided by both lengths, the cross product is the sine of the angle between the edge and the
    // direction to p. For the edge (0,0)-(10,0) and p (5, 0.004) it is 10 * 0.004 / (10 * 5) =
    // 0.0008, accepted at a tolerance of 0.001. The dot product then refuses points behind a, and
    // the lengths those beyond b.
    const float cross = (ex * py - ey * px) / (el * pl);
    return std::fabs(cross) <= tolerance && ex * px + ey * py >= 0.0f && pl <= el;
}

void DrawPath(DisplayListScope &scope, const PathView &view, const QueryPathDisplayConfig &config,
              bool drawChannel) {
    const float dz = config.verticalOffset;
    for (u32 i = 0; i < view.count; ++i)
        scope.PushPoint(Raised(view.nodes.V(i * view.stride), dz), config.nodeHalfSize,
                        Outlined(config.nodeColor));
    // A single node is shown as a point, but there is no edge to draw, and the channel is left out
    // too.
    if (view.count < 2) return;
    if (drawChannel && view.channel)
        DisplayChannelArrayBlob(scope, *view.channel, view.channelBytes, ChannelDisplayConfig());

    // The second split is taken only when the first is there, so the splits stay in path order.
    // With at most two of them, state cannot exceed 2, the last index of colors.
    Vec3f splits[2];
    u32 splitCount = 0;
    if (config.mode >= QueryPathDisplayConfig::Mode_TwoColors && config.hasFirstSplit)
        splits[splitCount++] = config.firstSplit;
    if (config.mode >= QueryPathDisplayConfig::Mode_ThreeColors && splitCount && config.hasSecondSplit)
        splits[splitCount++] = config.secondSplit;
    const float tolerance = config.mode == QueryPathDisplayConfig::Mode_ThreeColors ? 0.01f : 0.001f;
    const VisualColor colors[3] = {config.edgeColor, config.secondEdgeColor, config.thirdEdgeColor};

    u32 state = 0;
    for (u32 i = 0; i + 1 < view.count; ++i) {
        Vec3f from = view.nodes.V(i * view.stride);
        const Vec3f to = view.nodes.V((i + 1) * view.stride);
        // Splits are used up in order, and the second may lie on the rest of the same edge. With
        // nodes A, B, C, the first split S on A-B and the second T on B-C, the pieces are A-S in
        // colour 0, S-B and B-T in colour 1 and T-C in colour 2. A split that no edge contains
        // leaves the remaining path in the current colour and blocks the one after it.
        while (state < splitCount && EdgeContains(from, to, splits[state], tolerance)) {
            scope.PushLine(Raised(from, dz), Raised(splits[state], dz), colors[state]);
            from = splits[state++];
        }
        scope.PushLine(Raised(from, dz), Raised(to, dz), colors[state]);
    }
}

QueryPathDisplayConfig FoundPathConfig() {
    QueryPathDisplayConfig config;
    config.edgeColor = LawnGreen;
    config.nodeColor = Cyan;
    config.nodeHalfSize = 0.1f;
    config.secondEdgeColor = Cyan;
    config.thirdEdgeColor = Cyan;
    return config;
}

// A* code 25 and its like: the path with its channel, then the second path in lime.
bool ReadFoundPaths(const QueryBytes &record, u32 pathOffset, u32 secondOffset, PathView &first,
                    PathView &second) {
    // A secondOffset of 0 says that the record has no second path; `second` then keeps its count
    // of 0 and DrawFoundPaths leaves it out.
    return ReadQueryPath(record, pathOffset, first) &&
           (secondOffset == 0 || ReadQueryPath(record, secondOffset, second));
}
void DrawFoundPaths(DisplayListScope &scope, const PathView &first, const PathView &second) {
    QueryPathDisplayConfig config = FoundPathConfig();
    DrawPath(scope, first, config, true);
    if (second.count == 0) return;
    // Only the edge colour changes: the second path keeps cyan nodes, and its channel is not drawn
    // even when it has one.
    config.edgeColor = Lime;
    DrawPath(scope, second, config, false);
}

// ---- builders

// The builders of the table: the blob's fixed part, its output array and record read inside the
// blob's bytes before anything is drawn; an empty output draws nothing.
class TableDisplay : public QueryDisplayListBuilder {
public:
    struct Layout {
        // inputSize bounds the fixed offsets Draw may read from q, and recordSize those it may
        // read from r. outputAt is the place of the {count, offset} pair of the output inside the
        // input part. A new read in Draw beyond these sizes needs a larger number here.
        u32 inputSize;
        u32 outputAt;
        u32 recordSize;
    };
    bool Display(DisplayListScope &scope, const void *blob, u32 size) override {
        const Layout layout = GetLayout();
        const QueryBytes q = QueryBytes::Of(blob, size);
        // This test covers the fixed-offset reads from q in Draw, as the one in OutputRecord
        // covers those from r; Draw itself has to check nested arrays only.
        if (!q.Has(0, layout.inputSize)) return false;
        bool present = false;
        QueryBytes r;
        if (!OutputRecord(q, layout.outputAt, layout.recordSize, present, r)) return false;
        // An empty output is no error: nothing is drawn and the answer is true. Draw is not called
        // then, since r points nowhere.
        return !present || Draw(scope, q, r);
    }

protected:
    virtual Layout GetLayout() const = 0;
    // False, having drawn nothing, when a nested array lies outside the blob.
    virtual bool Draw(DisplayListScope &scope, const QueryBytes &q, const QueryBytes &r) const = 0;
};

// Result codes fall into ranges: 1 to 12 give a plain orange line, 13 to 23 a red line with a
// text, 24 a text alone and 25 the found paths. Other codes draw nothing and still count as
// success.
class AStarDisplay final : public TableDisplay {
public:
    Layout GetLayout() const override { return Layout{64, 56, 196}; }
    bool Draw(DisplayListScope &scope, const QueryBytes &q, const QueryBytes &r) const override {
        const Vec3f start = q.V(24), dest = q.V(36);
        const u32 result = r.U(0);
        PathView first, second;
        // The path fields are read for code 25 only, so a record with another code is not refused
        // for what they hold.
        if (result == 25 && !ReadFoundPaths(r, 140, 168, first, second)) return false;
        static const char *const Texts[] = {"Start outside!",          "Start NavTag forbidden!",
                                            "Destination outside!",    "Destination NavTag forbidden!",
                                            "Path not found !",        "NavData changed!",
                                            "Lack of working memory!", "Computation Error",
                                            "Channel Config Error",    "Channel Computation Error",
                                            "Query Canceled"};
        if (result >= 1 && result <= 12) {
            scope.PushLine(start, dest, Orange);
        } else if (result >= 13 && result <= 23) {
            // Code 17, "Path not found !", also shows the box around both ends, widened by the
            // extent at 16 of the query.
            if (result == 17) DisplayPropagationBox(scope, start, dest, q.F(16));
            // Texts begins at code 13, so code 17 takes Texts[4]. Codes 13 and 14 concern the
            // start and put their text there, the others at the destination. A new text must keep
            // this order and the upper limit of 23.
            Text(scope, result <= 14 ? start : dest, Red, Texts[result - 13]);
            scope.PushLine(start, dest, Red);
        } else if (result == 24) {
            Text(scope, dest, Red, "startPos=destPos, no Path computed");
        } else if (result == 25) {
            DrawFoundPaths(scope, first, second);
        }
        return true;
    }
};

void DrawRadiusPrism(DisplayListScope &scope, const Vec3f &centre, float radius) {
    constexpr u32 Sides = 14;
    const float bottom = centre.z - 100.0f, top = centre.z + 100.0f;
    // Fourteen walls of about 25.7 degrees each stand around the centre. Their corners run in the
    // direction of growing angle, so the markers, which are shifted to the left of a-b, face the
    // centre.
    const float step = 2.0f * 3.14159265358979f / float(Sides);
    for (u32 k = 0; k < Sides; ++k) {
        const Vec3f a{centre.x + radius * std::cos(step * float(k)),
                      centre.y + radius * std::sin(step * float(k)), 0.0f};
        const Vec3f b{centre.x + radius * std::cos(step * float(k + 1)),
                      centre.y + radius * std::sin(step * float(k + 1)), 0.0f};
        scope.PushQuad(Vec3f{a.x, a.y, bottom}, Vec3f{b.x, b.y, bottom}, Vec3f{b.x, b.y, top},
                       Vec3f{a.x, a.y, top}, VisualShapeColor{DimGrey, Black});
        // Only walls with an even index, 0 to 12, carry a marker: seven signs for fourteen walls.
        if (k % 2 == 0) DisplayWallMarker(scope, a, b, bottom, top);
    }
}

// Follows AStarDisplay with other numbers: codes 11 to 19 index Texts from 0, so 13 is "Path not
// found !" and adds a prism with the radius at 12 of the query. Codes below 11 draw nothing.
class BestGraphVertexDisplay final : public TableDisplay {
public:
    Layout GetLayout() const override { return Layout{48, 40, 104}; }
    bool Draw(DisplayListScope &scope, const QueryBytes &q, const QueryBytes &r) const override {
        const Vec3f start = q.V(20);
        const u32 result = r.U(0);
        PathView first, second;
        // The path blob is part of the record itself here, at 76, and its channel pair ends at 76
        // + 28 = 104, the record size. `second` is not filled, so DrawFoundPaths draws one path.
        if (result == 20 && !ReadPathBlob(r, 76, first)) return false;
        static const char *const Texts[] = {
            "Start outside!",       "Start NavTag forbidden!",   "Path not found !",
            "NavData changed!",     "Lack of working memory!",   "Computation Error",
            "Channel Config Error", "Channel Computation Error", "Query Canceled"};
        if (result >= 11 && result <= 19) {
            if (result == 13) DrawRadiusPrism(scope, start, q.F(12));
            Text(scope, start, Red, Texts[result - 11]);
        } else if (result == 20) {
            DrawFoundPaths(scope, first, second);
        }
        return true;
    }
};

// Shows whether a straight move is possible. Colour, text and triangles are picked from the result
// code in separate steps, so a new code has to be added to each of them.
class RayCanGoDisplay final : public TableDisplay {
public:
    Layout GetLayout() const override { return Layout{64, 56, 144}; }
    bool Draw(DisplayListScope &scope, const QueryBytes &q, const QueryBytes &r) const override {
        DynamicOutput dyn;
        if (!ReadDynamicOutput(r, 136, dyn)) return false;
        const Vec3f start = q.V(8), dest = q.V(20);
        const bool marginMode = q.U(40) != 0;
        const float margin = q.F(52);
        // The arrow is half the margin wide, 0.3 for a margin of 0.6. Without margin mode w is 0
        // and only the thin line remains.
        const float w = marginMode ? margin * 0.5f : 0.0f;
        const u32 result = r.U(0);
        auto line = [&](const VisualColor &c) {
            scope.PushLine(start, dest, c);
            if (w != 0.0f) scope.PushArrow(start, dest, w, Filled(c), 3.0f, 0.1f);
        };
        // Stays Unset for code 0 and for codes above 9; line, arrow and capsule are then left out,
        // while the dynamic output is still drawn.
        VisualColor drawn = Unset;
        switch (result) {
        case 1:
            drawn = Orange;
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            drawn = Red;
            break;
        case 9:
            drawn = Lime;
            break;
        default:
            break;
        }
        static const char *const Texts[] = {nullptr,
                                            nullptr,
                                            "Start outside!",
                                            "Start NavTag forbidden!",
                                            nullptr,
                                            "Border at less than margin!",
                                            "Arrival in wrong floor!",
                                            "Lack of working memory!",
                                            "Unknown error!"};
        if (drawn.a) line(drawn);
        // Texts is indexed by the code itself, and the null at 4 marks a failure that is shown by
        // its shapes alone. The range is tested first, so an unknown code cannot index past the
        // end.
        if (result >= 2 && result <= 8 && Texts[result]) Text(scope, start, Red, Texts[result]);
        if (result == 3) DrawTriangle(scope, r, 8, Red);
        // A triangle entry takes 64 bytes, which puts the second one at 8 + 64 = 72 and the
        // dynamic output pair at 72 + 64 = 136. The second triangle is drawn for code 9 alone.
        if (result == 4 || (result >= 5 && result <= 7) || result == 9) DrawTriangle(scope, r, 8, Lime);
        if (result == 9) DrawTriangle(scope, r, 72, Lime);
        if (marginMode && drawn.a) scope.PushCapsule(start, dest, margin, Subdivisions, Outlined(drawn));
        DrawDynamicOutput(scope, dyn);
        return true;
    }
};

// RayCast, and the disk and segment casts: the same output record at different input offsets.
struct CastLayout {
    u32 inputSize;
    u32 outputOffset;
    // Decides how the input is read: true takes a radius, a direction and a distance, false a
    // plain displacement. It also selects the drawing method, and with it the numbering of the
    // result codes.
    bool hasSweep; // disk or segment cast
    bool capsule;  // disk: capsule, segment: flat segment
    bool diskCast; // code 4 also marks the collision
};

class CastDisplay final : public TableDisplay {
public:
    explicit CastDisplay(const CastLayout &layout) : m_layout(layout) {}
    Layout GetLayout() const override { return Layout{m_layout.inputSize, m_layout.outputOffset, 200}; }
    bool Draw(DisplayListScope &scope, const QueryBytes &q, const QueryBytes &r) const override {
        DynamicOutput dyn;
        if (!ReadDynamicOutput(r, 192, dyn)) return false;
        const Vec3f start = q.V(8);
        Vec3f end;
        float radius = 0.0f;
        if (m_layout.hasSweep) {
            radius = q.F(20);
            const float distance = q.F(32);
            // Direction (0.6, 0.8) with distance 5 puts the end at (3, 4) from the start, while a
            // ray stores that displacement directly at 20 and 24. In both cases the end keeps the
            // start's altitude.
            end = Vec3f{start.x + q.F(24) * distance, start.y + q.F(28) * distance, start.z};
        } else {
            end = Vec3f{start.x + q.F(20), start.y + q.F(24), start.z};
        }
        // Read for every code, which the record size of 200 allows, but drawn only in the cases
        // where the code gives them a meaning.
        const Vec3f arrival = r.V(132), collision = r.V(144);
        const u32 result = r.U(0);
        if (m_layout.hasSweep)
            DrawSweepCast(scope, r, result, start, end, arrival, collision, radius);
        else
            DrawRayCast(scope, r, result, start, end, arrival, collision);
        DrawDynamicOutput(scope, dyn);
        return true;
    }

private:
    void Sweep(DisplayListScope &scope, const Vec3f &a, const Vec3f &b, float radius,
               const VisualColor &c) const {
        if (m_layout.capsule)
            scope.PushCapsule(a, b, radius, Subdivisions, Outlined(c));
        else
            scope.PushFlatSegment(a, b, radius, Outlined(c));
    }

    static void DrawRayCast(DisplayListScope &scope, const QueryBytes &r, u32 result, const Vec3f &start,
                            const Vec3f &end, const Vec3f &arrival, const Vec3f &collision) {
        // Codes 1 to 8 draw the ray to the requested end; 9 and 10 end it at the arrival and add
        // the second triangle. Code 10 differs from 9 by the orange colour and the marked
        // collision.
        switch (result) {
        case 1:
            Ray(scope, start, end, Orange);
            Text(scope, start, Red, "Not processed...");
            break;
        case 2:
            Ray(scope, start, end, Red);
            Text(scope, start, Red, "Start outside!");
            break;
        case 3:
            Text(scope, start, Red, "Start NavTag forbidden!");
            Ray(scope, start, end, Red);
            DrawTriangle(scope, r, 4, Red);
            break;
        case 4:
            Ray(scope, start, end, Red);
            DrawTriangle(scope, r, 4, Lime);
            break;
        case 5:
            Ray(scope, start, end, Red);
            Text(scope, collision, Red, "Collision point (arrival error)");
            Marker(scope, collision, Red);
            DrawTriangle(scope, r, 4, Lime);
            break;
        case 6:
        case 7:
            Text(scope, start, Red, result == 6 ? "Lack of working memory!" : "Arrival in wrong floor!");
            Ray(scope, start, end, Red);
            DrawTriangle(scope, r, 4, Lime);
            break;
        case 8:
            Text(scope, start, Red, "Unknown error!");
            Ray(scope, start, end, Red);
            break;
        case 9:
            Ray(scope, start, arrival, Lime);
            DrawTriangle(scope, r, 4, Lime);
            DrawTriangle(scope, r, 68, Lime);
            break;
        case 10:
            Ray(scope, start, arrival, Orange);
            Marker(scope, collision, Orange);
            Text(scope, collision, Orange, "Collision point");
            DrawTriangle(scope, r, 4, Lime);
            DrawTriangle(scope, r, 68, Lime);
            break;
        default:
            break;
        }
    }

    void DrawSweepCast(DisplayListScope &scope, const QueryBytes &r, u32 result, const Vec3f &start,
                       const Vec3f &end, const Vec3f &arrival, const Vec3f &collision, float radius) const {
        // The numbering is not that of DrawRayCast, which has "Arrival in wrong floor!" as an
        // extra code 7. The unknown error is therefore 7 here instead of 8, the completed cast 8
        // instead of 9 and the collision 9 instead of 10.
        switch (result) {
        case 1:
            Text(scope, start, Red, "Not processed...");
            Sweep(scope, start, end, radius, Orange);
            break;
        case 2:
            Text(scope, start, Red, "Start outside!");
            Sweep(scope, start, end, radius, Red);
            break;
        case 3:
            DrawTriangle(scope, r, 4, Red);
            Text(scope, start, Red, "Start NavTag forbidden!");
            Sweep(scope, start, end, radius, Red);
            break;
        case 4:
            DrawTriangle(scope, r, 4, Lime);
            Sweep(scope, start, end, radius, Orange);
            // A segment cast shares this code and its shapes, but shows no collision point for it.
            if (m_layout.diskCast) {
                Marker(scope, collision, Orange);
                Text(scope, collision, Orange, "Collision point");
            }
            break;
        case 5:
            DrawTriangle(scope, r, 4, Lime);
            Marker(scope, collision, Red);
            Text(scope, collision, Red, "Collision point (arrival error)");
            Sweep(scope, start, end, radius, Red);
            break;
        case 6:
            DrawTriangle(scope, r, 4, Lime);
            Text(scope, start, Red, "Lack of working memory!");
            Sweep(scope, start, end, radius, Red);
            break;
        case 7:
            Text(scope, start, Red, "Unknown error!");
            Sweep(scope, start, end, radius, Red);
            break;
        case 8:
            DrawTriangle(scope, r, 4, Lime);
            DrawTriangle(scope, r, 68, Lime);
            // The swept shape ends at the arrival for codes 8 and 9, and at the requested end for
            // the codes before them.
            Sweep(scope, start, arrival, radius, Lime);
            break;
        case 9:
            DrawTriangle(scope, r, 4, Lime);
            DrawTriangle(scope, r, 68, Lime);
            Marker(scope, collision, Orange);
            Text(scope, collision, Orange, "Collision point");
            Sweep(scope, start, arrival, radius, Orange);
            break;
        default:
            break;
        }
    }

    CastLayout m_layout;
};

// Serves the disk and the segment test, whose blobs are read at the same offsets; m_capsule only
// picks a round capsule or a flat segment. No arrival is read from the record, so the shape spans
// start to destination and the outcome shows in colour, text and triangles.
class CanGoDisplay final : public TableDisplay {
public:
    explicit CanGoDisplay(bool capsule) : m_capsule(capsule) {}
    Layout GetLayout() const override { return Layout{56, 48, 140}; }
    bool Draw(DisplayListScope &scope, const QueryBytes &q, const QueryBytes &r) const override {
        DynamicOutput dyn;
        if (!ReadDynamicOutput(r, 132, dyn)) return false;
        const Vec3f start = q.V(8), dest = q.V(20);
        const float radius = q.F(32);
        const u32 result = r.U(0);
        auto sweep = [&](const VisualColor &c) {
            if (m_capsule)
                scope.PushCapsule(start, dest, radius, Subdivisions, Outlined(c));
            else
                scope.PushFlatSegment(start, dest, radius, Outlined(c));
        };
        // Codes 2 and 3 put their text at the start, 5 to 7 at the destination. Code 4 has no
        // text: a red shape with a lime triangle is all that tells it apart.
        switch (result) {
        case 1:
            scope.PushArrow(start, dest, 0.05f, Filled(Orange), 3.0f, 0.1f);
            sweep(Orange);
            break;
        case 2:
            Text(scope, start, Red, "Start outside!");
            sweep(Red);
            break;
        case 3:
            DrawTriangle(scope, r, 4, Red);
            Text(scope, start, Red, "Start NavTag forbidden!");
            sweep(Red);
            break;
        case 4:
            DrawTriangle(scope, r, 4, Lime);
            sweep(Red);
            break;
        case 5:
        case 6:
            DrawTriangle(scope, r, 4, Lime);
            Text(scope, dest, Red, result == 5 ? "Arrival in wrong floor!" : "Lack of working memory!");
            sweep(Red);
            break;
        case 7:
            Text(scope, dest, Red, "Unknown error!");
            sweep(Red);
            break;
        case 8:
            // The record holds the code, then two triangles of 64 bytes at 4 and 68, then the
            // dynamic output pair at 132; the last one gives the record size of 140.
            DrawTriangle(scope, r, 4, Lime);
            DrawTriangle(scope, r, 68, Lime);
            sweep(Lime);
            break;
        default:
            break;
        }
        DrawDynamicOutput(scope, dyn);
        return true;
    }

private:
    bool m_capsule;
};

class DiskExpansionDisplay final : public TableDisplay {
public:
    Layout GetLayout() const override { return Layout{48, 40, 128}; }
    bool Draw(DisplayListScope &scope, const QueryBytes &q, const QueryBytes &r) const override {
        DynamicOutput dyn;
        if (!ReadDynamicOutput(r, 120, dyn)) return false;
        const Vec3f centre = q.V(8);
        // Two radii are in play: the requested one from the query is drawn for codes 1 to 6, the
        // one reached from the record for 7 and 8.
        const float radius = q.F(20), reached = r.F(68);
        const Vec3f collision = r.V(72);
        const u32 result = r.U(0);
        auto circle = [&](float rad, const VisualColor &c) {
            scope.PushCircle(centre, rad, Subdivisions, Outlined(c));
        };
        switch (result) {
        case 1:
            circle(radius, Orange);
            break;
        case 2:
            Text(scope, centre, Red, "Center outside!");
            circle(radius, Red);
            break;
        case 3:
            DrawTriangle(scope, r, 4, Red);
            circle(radius, Red);
            Text(scope, centre, Red, "Center NavTag forbidden!");
            break;
        case 4:
        case 5:
            DrawTriangle(scope, r, 4, Lime);
            circle(radius, Red);
            Text(scope, centre, Red, result == 4 ? "Cannot expand!" : "Lack of working memory!");
            break;
        case 6:
            Text(scope, centre, Red, "Unknown error!");
            circle(radius, Red);
            break;
        case 7:
            DrawTriangle(scope, r, 4, Lime);
            circle(reached, Lime);
            break;
        // Differs from code 7 in that something stopped the growth: the circle is orange and the
        // collision point is marked.
        case 8:
            DrawTriangle(scope, r, 4, Lime);
            circle(reached, Orange);
            Marker(scope, collision, Orange);
            Text(scope, collision, Orange, "Collision point");
            break;
        default:
            break;
        }
        // Drawn for every code, even one the switch does not know; its arrays were checked before
        // the first shape.
        DrawDynamicOutput(scope, dyn);
        return true;
    }
};

// The circle comes from the query alone. The record adds the code, one triangle at 4 and the
// dynamic output pair at 4 + 64 = 68, which makes 76 bytes.
class DiskCollisionDisplay final : public TableDisplay {
public:
    Layout GetLayout() const override { return Layout{44, 36, 76}; }
    bool Draw(DisplayListScope &scope, const QueryBytes &q, const QueryBytes &r) const override {
        DynamicOutput dyn;
        if (!ReadDynamicOutput(r, 68, dyn)) return false;
        const Vec3f centre = q.V(8);
        const float radius = q.F(20);
        const u32 result = r.U(0);
        auto circle = [&](const VisualColor &c) {
            scope.PushCircle(centre, radius, Subdivisions, Outlined(c));
        };
        switch (result) {
        case 1:
            circle(Orange);
            break;
        // Codes 2 and 6 look alike on screen: a red circle without triangle or text.
        case 2:
        case 6:
            circle(Red);
            break;
        case 3:
            DrawTriangle(scope, r, 4, Red);
            circle(Red);
            break;
        case 4:
            DrawTriangle(scope, r, 4, Lime);
            circle(Red);
            break;
        case 5:
            DrawTriangle(scope, r, 4, Lime);
            Text(scope, centre, Red, "Lack of working memory!");
            circle(Red);
            break;
        case 7:
            DrawTriangle(scope, r, 4, Lime);
            circle(Lime);
            break;
        default:
            break;
        }
        DrawDynamicOutput(scope, dyn);
        return true;
    }
};

class TriangleFromPosDisplay final : public TableDisplay {
public:
    // The record is the code and three corners of a triangle, 4 + 36 = 40 bytes, so the triangle
    // can be drawn without a further check.
    Layout GetLayout() const override { return Layout{40, 32, 40}; }
    bool Draw(DisplayListScope &scope, const QueryBytes &q, const QueryBytes &r) const override {
        const Vec3f pos = q.V(8);
        switch (r.U(0)) {
        case 1:
            scope.PushPoint(pos, 0.1f, Outlined(Orange));
            break;
        case 2:
            scope.PushPoint(pos, 0.1f, Outlined(Red));
            Text(scope, pos, Red, "No triangle found!");
            break;
        case 3:
            Text(scope, pos, Red, "Lack of working memory!");
            scope.PushPoint(pos, 0.1f, Outlined(Red));
            break;
        case 4:
            scope.PushPoint(pos, 0.1f, Outlined(Lime));
            DrawTriangle(scope, r, 4, Lime);
            break;
        default:
            break;
        }
        // The vertical range given by the query, drawn whatever the code. For a position at
        // altitude 10 with 2 above (at 24) and 3 below (at 28), it runs from 7 to 12.
        scope.PushLine(Raised(pos, -q.F(28)), Raised(pos, q.F(24)), Cyan);
        return true;
    }
};

// The offsets are parameters because the two queries keep these fields in different places: 32,
// 36, 40 for InsidePosDisplay and 20, 24, 28 for NearestBorderDisplay. Position (10,10,5) with
// half size 2, above 1 and below 3 gives the box (8,8,2) to (12,12,6).
void SearchBox(const QueryBytes &q, u32 halfSizeAt, u32 aboveAt, u32 belowAt, Vec3f &min, Vec3f &max) {
    const Vec3f p = q.V(8);
    const float h = q.F(halfSizeAt);
    min = Vec3f{p.x - h, p.y - h, p.z - q.F(belowAt)};
    max = Vec3f{p.x + h, p.y + h, p.z + q.F(aboveAt)};
}

class InsidePosDisplay final : public TableDisplay {
public:
    Layout GetLayout() const override { return Layout{52, 44, 16}; }
    bool Draw(DisplayListScope &scope, const QueryBytes &q, const QueryBytes &r) const override {
        Vec3f min, max;
        SearchBox(q, 32, 36, 40, min, max);
        const Vec3f pos = q.V(8), inside = r.V(4);
        const float dx = q.F(20), dy = q.F(24), h = q.F(32);
        // FLT_MAX in both components marks a query without a direction. dirEnd is worked out in
        // any case, but only drawn when there is a direction, so the huge values do not reach the
        // display list.
        const bool hasDirection = !(dx == FLT_MAX && dy == FLT_MAX);
        const Vec3f dirEnd{pos.x + dx * 2.0f * h, pos.y + dy * 2.0f * h, pos.z};
        switch (r.U(0)) {
        case 1:
            scope.PushBox(min, max, Outlined(Orange));
            scope.PushPoint(pos, 0.1f, Outlined(White));
            break;
        case 2:
        case 3:
            scope.PushBox(min, max, Outlined(Red));
            scope.PushPoint(pos, 0.1f, Outlined(Red));
            if (hasDirection) scope.PushLine(pos, dirEnd, Red);
            break;
        case 4:
            scope.PushBox(min, max, Outlined(LightGreen));
            Text(scope, inside, Lime, "Inside pos");
            scope.PushCircle(inside, q.F(28), Subdivisions, Outlined(Lime));
            scope.PushPoint(pos, 0.1f, Outlined(Lime));
            // The arrow leads from the queried position to the one found; the circle around the
            // latter has the radius at 28 of the query.
            scope.PushArrow(pos, inside, 0.001f, Filled(Lime), 3.0f, 0.33f);
            if (hasDirection) scope.PushLine(pos, dirEnd, LightGreen);
            break;
        default:
            break;
        }
        return true;
    }
};

class NearestBorderDisplay final : public TableDisplay {
public:
    Layout GetLayout() const override { return Layout{40, 32, 124}; }
    bool Draw(DisplayListScope &scope, const QueryBytes &q, const QueryBytes &r) const override {
        Vec3f min, max;
        SearchBox(q, 20, 24, 28, min, max);
        const Vec3f pos = q.V(8);
        switch (r.U(0)) {
        case 1:
            scope.PushPoint(pos, 0.3f, Outlined(Orange));
            scope.PushBox(min, max, Outlined(Orange));
            break;
        case 2:
            scope.PushBox(min, max, Outlined(Red));
            break;
        case 3:
            Text(scope, pos, Red, "Lack of memory");
            scope.PushBox(min, max, Outlined(Red));
            break;
        case 4: {
            // Three edges lie 36 bytes apart in the record, at 4, 40 and 76, each with its ends in
            // the first 24 bytes. The nearest point follows at 112, and 112 + 12 = 124 is the
            // record size.
            const Vec3f nearest = r.V(112);
            scope.PushBox(min, max, Outlined(LightGreen));
            scope.PushPoint(nearest, 0.3f, Outlined(Lime));
            scope.PushArrow(pos, nearest, 0.05f, Filled(Lime), 3.0f, 0.33f);
            Text(scope, nearest, Lime, "Nearest half edge");
            scope.PushLine(r.V(4), r.V(16), Lime);
            const struct {
                u32 at;
                const char *name;
            } neighbours[2] = {{76, "Prev"}, {40, "Next"}};
            // Both neighbours are drawn in orange against the lime of the nearest edge, each with
            // an arrow to its middle, where its name stands.
            for (const auto &n : neighbours) {
                const Vec3f a = r.V(n.at), b = r.V(n.at + 12);
                const Vec3f middle{0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z)};
                scope.PushLine(a, b, Orange);
                scope.PushArrow(pos, middle, 0.01f, Filled(Orange), 3.0f, 0.33f);
                Text(scope, middle, Orange, n.name);
            }
            break;
        }
        default:
            break;
        }
        return true;
    }
};

class PointCollectorDisplay final : public TableDisplay {
public:
    Layout GetLayout() const override { return Layout{60, 52, 108}; }
    bool Draw(DisplayListScope &scope, const QueryBytes &q, const QueryBytes &r) const override {
        u32 count = 0;
        QueryBytes points;
        // Checked before the switch although only code 4 draws the points, so an array outside the
        // blob refuses the query whatever its code.
        if (!r.ArrayAt(100, 28, count, points)) return false;
        const Vec3f pos = q.V(8);
        // The box has six extents and need not be centred on the position: those at 20 to 28 are
        // subtracted, those at 32 to 40 added.
        const Vec3f min{pos.x - q.F(20), pos.y - q.F(24), pos.z - q.F(28)};
        const Vec3f max{pos.x + q.F(32), pos.y + q.F(36), pos.z + q.F(40)};
        switch (r.U(0)) {
        case 1:
            scope.PushBox(min, max, Outlined(Orange));
            break;
        case 2:
            scope.PushBox(min, max, Outlined(Red));
            break;
        case 3:
            scope.PushBox(min, max, Outlined(Red));
            DrawTriangle(scope, r, 4, Lime);
            Text(scope, pos, Lime, "Lack of working memory!");
            break;
        case 4: {
            scope.PushBox(min, max, Outlined(LightGreen));
            DrawTriangle(scope, r, 4, Lime);
            static const char *const Names[] = {"Undefined", "Bot", "CylinderObstacle", "BoxObstacle",
                                                "PointOfInterest"};
            for (u32 i = 0; i < count; ++i) {
                // An entry of 28 bytes has its position at 8 and its type at 24. A type of 5 or
                // more is shown as "Unknown" and does not index past Names.
                const Vec3f p = points.V(28 * i + 8);
                const u32 type = points.U(28 * i + 24);
                scope.PushPoint(p, 0.1f, Filled(Lime));
                Text(scope, p, Lime, type < 5 ? Names[type] : "Unknown");
            }
            break;
        }
        default:
            break;
        }
        return true;
    }
};

class CollisionRayCastDisplay final : public TableDisplay {
public:
    Layout GetLayout() const override { return Layout{40, 32, 4}; }
    bool Draw(DisplayListScope &scope, const QueryBytes &q, const QueryBytes &r) const override {
        const u32 result = r.U(0);
        // Code 0 is a red ray, 1 a lime one, and larger codes draw nothing. Both ends are stored
        // as positions, unlike the ray cast above, which stores a displacement.
        if (result <= 1) Ray(scope, q.V(8), q.V(20), result == 0 ? Red : Lime);
        return true;
    }
};

template <typename T> BlobTypeId IdOf() {
    return BlobTypeTraits<T>::typeId;
}

} // namespace

// Each id must be paired with the builder for exactly that blob type: a builder reads the bytes by
// its own offsets and cannot notice a foreign layout that is long enough. Disk and segment
// variants share a class and differ by the constructor argument.
QueryDisplayListBuilderRegistry::QueryDisplayListBuilderRegistry() {
    Register<AStarDisplay>(IdOf<AStarQueryBlob>());
    Register<TriangleFromPosDisplay>(IdOf<TriangleFromPosQueryBlob>());
    Register<RayCanGoDisplay>(IdOf<RayCanGoQueryBlob>());
    // Input size, output array offset, sweep, capsule, collision marked on code 4.
    Register<CastDisplay>(IdOf<RayCastQueryBlob>(), CastLayout{48, 40, false, false, false});
    Register<CanGoDisplay>(IdOf<DiskCanGoQueryBlob>(), true);
    // Both swept casts have a fixed part of 60 bytes against 48 for the ray, with the output pair
    // in its last 8 bytes in all three.
    Register<CastDisplay>(IdOf<DiskCastQueryBlob>(), CastLayout{60, 52, true, true, true});
    Register<CanGoDisplay>(IdOf<SegmentCanGoQueryBlob>(), false);
    Register<CastDisplay>(IdOf<SegmentCastQueryBlob>(), CastLayout{60, 52, true, false, false});
    Register<DiskExpansionDisplay>(IdOf<DiskExpansionQueryBlob>());
    Register<DiskCollisionDisplay>(IdOf<DiskCollisionQueryBlob>());
    Register<InsidePosDisplay>(IdOf<InsidePosFromOutsidePosQueryBlob>());
    Register<NearestBorderDisplay>(IdOf<NearestBorderHalfEdgeFromPosQueryBlob>());
    Register<PointCollectorDisplay>(IdOf<SpatializedPointCollectorInAABBQueryBlob>());
    Register<BestGraphVertexDisplay>(IdOf<BestGraphVertexPathFinderQueryBlob>());
    Register<CollisionRayCastDisplay>(IdOf<CollisionRayCastQueryBlob>());
}

QueryDisplayListBuilderRegistry::~QueryDisplayListBuilderRegistry() {
    // Emptied first, so that the map does not point at builders whose references are dropped next.
    m_map.ClearValues();
    m_builders.ClearAndRelease();
}

// Can be defined here, after its use in the constructor, because the builder classes are local to
// this file and no other one can call it with them. The arguments are passed by value and reach
// the builder's constructor unchanged.
template <typename Builder, typename... Args>
void QueryDisplayListBuilderRegistry::Register(BlobTypeId id, Args... args) {
    Ptr<QueryDisplayListBuilder> builder;
    builder.Adopt(new Builder(args...));
    // The order of the tests matters: an id is listed in m_typeIds only after its builder has been
    // created, entered in the map and stored in m_builders.
    if (builder && m_map.Insert(id, builder.Get()) && m_builders.PushBack(builder)) m_typeIds.PushBack(id);
}

// False means that the type has no builder or that the blob is malformed. A disabled builder draws
// nothing but counts as success; the scope is opened and named all the same.
bool QueryDisplayListBuilderRegistry::DisplayQueryBlob(DisplayListManager *manager, BlobTypeId id,
                                                       const void *blob, u32 size) const {
    QueryDisplayListBuilder *builder = Find(id);
    if (!builder) return false;
    const IBlobTypeDescriptor *descriptor = BlobRegistry::GetBlobTypeDescriptor(id);
    DisplayListScope scope(manager, true);
    scope.SetNameAndGroup(descriptor ? descriptor->GetBlobTypeName() : "Query", "Queries");
    return !builder->IsEnabled() || builder->Display(scope, blob, size);
}

// The path must be passed where it lies in its buffer, with size counting the bytes from there to
// the buffer's end. Nodes and channel are found by offsets from its address, so a copy of the
// PathBlob alone would lead elsewhere. A path without nodes draws nothing and returns true.
bool DisplayQueryPath(DisplayListScope &scope, const PathBlob &path, u32 size,
                      const QueryPathDisplayConfig &config, bool drawChannel) {
    const QueryBytes q = QueryBytes::Of(&path, size);
    if (!q.Has(0, sizeof(PathBlob))) return false;
    PathView view;
    if (!ReadPathBlob(q, 0, view)) return false;
    DrawPath(scope, view, config, drawChannel);
    return true;
}

} // namespace Ostra
