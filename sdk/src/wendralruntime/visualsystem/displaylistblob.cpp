/*
 * Turns display lists and removal requests into blobs, and swaps the byte order of those blobs.
 * The builders set plain fields only while writing, but make their string and array calls in every
 * pass and in the same order, so that the space asked for matches what is later filled. The swap
 * functions work on raw byte offsets and therefore depend on the record layouts that the header
 * asserts.
 */
#include "wendralruntime/visualsystem/displaylistblob.h"

#include "wendralruntime/blob/blobswapper.h"
#include "wendralruntime/visualsystem/displaylist.h"

namespace Ostra {

void DisplayListBlobBuilder::DoBuild() {
    const DisplayList &list = m_list;
    DisplayListBlob *root = GetRoot();
    if (IsWriting()) {
        root->m_firstVisibilityFlag = list.m_firstVisibilityFlag ? 1 : 0;
        root->m_secondVisibilityFlag = list.m_secondVisibilityFlag ? 1 : 0;
        root->m_worldElementId = list.m_worldElementId;
        // A persistent list without an id is sent as -2, while one with id 7 keeps 7. A list that
        // is not persistent and has no id stays at -1.
        root->m_listId = list.m_persistent && list.m_listId == -1 ? -2 : list.m_listId;
    }
    CopyString(BlobField(root, &DisplayListBlob::m_name), list.m_name);
    CopyString(BlobField(root, &DisplayListBlob::m_group), list.m_group);
    const u32 textCount = u32(list.m_texts.GetSize());
    const u32 shapeCount = u32(list.m_shapes.GetSize());
    // Both record arrays are allocated before any text or parameter data, whose own arrays follow
    // in list order.
    DisplayTextBlob *texts = AllocArray(BlobField(root, &DisplayListBlob::m_texts), textCount);
    DisplayShapeBlob *shapes = AllocArray(BlobField(root, &DisplayListBlob::m_shapes), shapeCount);
    for (u32 i = 0; i < textCount; ++i) {
        const DisplayListText &text = list.m_texts[i];
        // The record can be null, in which case only its fields are skipped; the array copy below
        // must still run so that its size is counted.
        DisplayTextBlob *record = BlobElement(texts, i);
        if (record) {
            record->m_pos = text.m_pos;
            record->m_color = text.m_color;
        }
        CopyArray(BlobField(record, &DisplayTextBlob::m_text), text.m_text.GetData(),
                  u32(text.m_text.GetSize()));
    }
    for (u32 i = 0; i < shapeCount; ++i) {
        const DisplayListShape &shape = list.m_shapes[i];
        DisplayShapeBlob *record = BlobElement(shapes, i);
        if (record) {
            record->m_type = shape.m_type;
            record->m_triangleColor = shape.m_color.m_triangleColor;
            record->m_lineColor = shape.m_color.m_lineColor;
        }
        CopyArray(BlobField(record, &DisplayShapeBlob::m_params), shape.m_params.GetData(),
                  u32(shape.m_params.GetSize()));
    }
}

void DisplayListRemovalBlobBuilder::DoBuild() {
    if (!IsWriting()) return;
    GetRoot()->m_listId = m_listId;
    GetRoot()->m_reserved = 0xFFFFFFFFu;
}

void DisplayListRemovalFromNameBlobBuilder::DoBuild() {
    DisplayListRemovalFromNameBlob *root = GetRoot();
    if (IsWriting()) root->m_worldElementId = m_elementId;
    CopyString(BlobField(root, &DisplayListRemovalFromNameBlob::m_name), m_name);
    // A null group is stored as an empty string. The name has no such fallback, and
    // RemoveDisplayListFromName turns a null one away beforehand.
    CopyString(BlobField(root, &DisplayListRemovalFromNameBlob::m_group), m_group ? m_group : "");
}

// Colours are bytes and stay as they are; every array is checked against the blob by the swapper
// before its elements are touched.
namespace {
// 24 bytes: three position words, the array header at 12 and the four colour bytes at 20.
void SwapText(BlobSwapper &s, u8 *p) {
    s.Words(p, 3);
    s.ArrayOfBytes(p + 12);
    s.Bytes(p + 20, 4);
}

// 20 bytes: the type word, the parameter array header at 4 and two colours of four bytes each at
// 12.
void SwapShape(BlobSwapper &s, u8 *p) {
    s.Words(p, 1);
    s.ArrayOfWords(p + 4);
    s.Bytes(p + 12, 8);
}
} // namespace

// Four array headers of 8 bytes fill offsets 0 to 31; the two flags, the element id and the list
// id follow as four words.
void SwapEndianness(BlobSwapper &s, DisplayListBlob &b) {
    u8 *p = reinterpret_cast<u8 *>(&b);
    s.ArrayOfBytes(p);
    s.ArrayOfBytes(p + 8);
    s.Array(p + 16, sizeof(DisplayTextBlob), &SwapText);
    s.Array(p + 24, sizeof(DisplayShapeBlob), &SwapShape);
    s.Words(p + 32, 4);
}

void SwapEndianness(BlobSwapper &s, DisplayListRemovalBlob &b) {
    s.Words(reinterpret_cast<u8 *>(&b), 2);
}

void SwapEndianness(BlobSwapper &s, DisplayListRemovalFromNameBlob &b) {
    u8 *p = reinterpret_cast<u8 *>(&b);
    s.Words(p, 1);
    s.ArrayOfBytes(p + 4);
    s.ArrayOfBytes(p + 12);
}

} // namespace Ostra
