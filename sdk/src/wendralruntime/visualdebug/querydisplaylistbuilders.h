#pragma once

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/blob/blobtypemap.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class DisplayListManager;
class DisplayListScope;
struct PathBlob;

// A named setting of a query display; no builder here uses one yet.
struct QueryDisplayParameter {
    enum Kind : u32 { Kind_Int = 0, Kind_Float = 1, Kind_Bool = 2 };
    String name{"Unset"};
    String description{"Unset"};
    u32 kind = Kind_Bool;
    i32 intValue = 0;
    float floatValue = 0.0f;
};

// Draws one query blob (its inputs and outputs) into a display list. The blob may come from a
// remote peer or a capture: every count and offset is read inside its byte size, and a damaged
// blob draws nothing and gives false.
class QueryDisplayListBuilder : public RefCountImpl {
public:
    ~QueryDisplayListBuilder() override = default;
    virtual bool Display(DisplayListScope &scope, const void *blob, u32 size) = 0;

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    u32 GetParameterCount() const { return u32(m_parameters.GetSize()); }
    const QueryDisplayParameter *GetParameter(u32 index) const {
        return index < m_parameters.GetSize() ? &m_parameters[index] : nullptr;
    }
    bool SetParameter(u32 index, const QueryDisplayParameter &parameter) {
        if (index >= m_parameters.GetSize()) return false;
        m_parameters[index] = parameter;
        return true;
    }

protected:
    bool m_enabled = true;
    Array<QueryDisplayParameter> m_parameters;
};

// The per-query builders, by query blob type id.
class QueryDisplayListBuilderRegistry : public RefCountImpl {
public:
    QueryDisplayListBuilderRegistry();
    ~QueryDisplayListBuilderRegistry() override;

    QueryDisplayListBuilder *Find(BlobTypeId id) const { return m_map.Find(id); }
    u32 GetBuilderCount() const { return u32(m_builders.GetSize()); }
    QueryDisplayListBuilder *GetBuilder(u32 index) const { return m_builders[index].Get(); }
    BlobTypeId GetBuilderTypeId(u32 index) const { return m_typeIds[index]; }

    // Opens a list named after the blob's type in the group "Queries" and draws the blob into it
    // when its builder is enabled (a disabled one leaves the list empty). False without a builder
    // or for a damaged blob.
    bool DisplayQueryBlob(DisplayListManager *manager, BlobTypeId id, const void *blob, u32 size) const;

private:
    template <typename Builder, typename... Args> void Register(BlobTypeId id, Args... args);

    BlobTypeMap<QueryDisplayListBuilder> m_map;
    Array<Ptr<QueryDisplayListBuilder>> m_builders;
    Array<BlobTypeId> m_typeIds;
};

// How a path is drawn: one colour, or two or three split at given points.
struct QueryPathDisplayConfig {
    enum Mode : u32 { Mode_OneColor = 0, Mode_TwoColors = 1, Mode_ThreeColors = 2 };
    float verticalOffset = 0.0f;
    u32 mode = Mode_OneColor;
    VisualColor edgeColor{124, 252, 0};
    VisualColor nodeColor{0, 255, 255};
    float half0 = 0.5f;
    float half1 = 0.5f;
    float nodeHalfSize = 0.1f;
    VisualColor secondEdgeColor{0, 255, 255};
    VisualColor thirdEdgeColor{0, 255, 255};
    bool hasFirstSplit = false;
    Vec3f firstSplit;
    bool hasSecondSplit = false;
    Vec3f secondSplit;
};

// Draws a path blob of size bytes: its nodes, its edges as the configuration says and, with
// drawChannel, its channel. False, drawing nothing, when its arrays lie outside the bytes.
bool DisplayQueryPath(DisplayListScope &scope, const PathBlob &path, u32 size,
                      const QueryPathDisplayConfig &config, bool drawChannel);

} // namespace Ostra
