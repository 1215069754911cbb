/*
 * Lays out the messages that carry display lists, and their removals, to the viewer, with the
 * builder that fills each. A list is one root record with arrays of texts and shapes, each of
 * which has an array of its own. The size assertions pin the layouts because the byte swapping
 * addresses fields by offset, so a changed field has to be followed there too.
 */
#pragma once

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

struct DisplayList;

// Records that have not been filled yet read as opaque black.
struct DisplayTextBlob {
    Vec3f m_pos;
    BlobArray<char> m_text; // with its NUL
    VisualColor m_color{0, 0, 0, 255};
};
// 12 bytes of position, 8 of array header and 4 of colour.
static_assert(sizeof(DisplayTextBlob) == 24);

struct DisplayShapeBlob {
    // A DisplayShapeType value, which also decides how the floats in m_params are read.
    u32 m_type = 0;
    BlobArray<float> m_params;
    VisualColor m_triangleColor{0, 0, 0, 255};
    VisualColor m_lineColor{0, 0, 0, 255};
};
static_assert(sizeof(DisplayShapeBlob) == 20);

// One committed display list as the viewer receives it.
struct DisplayListBlob {
    BlobArray<char> m_name;
    BlobArray<char> m_group;
    BlobArray<DisplayTextBlob> m_texts;
    BlobArray<DisplayShapeBlob> m_shapes;
    // The flags take a full word each, though they are only ever written as 0 or 1, so they can be
    // swapped together with the two ids after them.
    u32 m_firstVisibilityFlag = 1;
    u32 m_secondVisibilityFlag = 1;
    u32 m_worldElementId = 0xFFFFFFFFu;
    i32 m_listId = -1; // -2: persistent, known by its name
};
static_assert(sizeof(DisplayListBlob) == 48);

struct DisplayListRemovalBlob {
    i32 m_listId = -1;
    u32 m_reserved = 0xFFFFFFFFu;
};
static_assert(sizeof(DisplayListRemovalBlob) == 8);

struct DisplayListRemovalFromNameBlob {
    u32 m_worldElementId = 0xFFFFFFFFu;
    BlobArray<char> m_name;
    BlobArray<char> m_group;
};
static_assert(sizeof(DisplayListRemovalFromNameBlob) == 20);

class DisplayListBlobBuilder final : public BlobBuilder<DisplayListBlob> {
public:
    explicit DisplayListBlobBuilder(const DisplayList &list) : m_list(list) {}
    void DoBuild() override;

private:
    // Held by reference: the list must stay alive and unchanged until Build has returned.
    const DisplayList &m_list;
};

class DisplayListRemovalBlobBuilder final : public BlobBuilder<DisplayListRemovalBlob> {
public:
    explicit DisplayListRemovalBlobBuilder(i32 listId) : m_listId(listId) {}
    void DoBuild() override;

private:
    i32 m_listId;
};

class DisplayListRemovalFromNameBlobBuilder final : public BlobBuilder<DisplayListRemovalFromNameBlob> {
public:
    DisplayListRemovalFromNameBlobBuilder(const char *name, const char *group, u32 elementId)
        : m_name(name), m_group(group), m_elementId(elementId) {}
    void DoBuild() override;

private:
    // Both strings are borrowed, not copied, and have to outlast the build.
    const char *m_name;
    const char *m_group;
    u32 m_elementId;
};

} // namespace Ostra
