/*
 * Keeps copies of the blobs and display lists that navigation code hands over, so that tests can
 * read them after the originals have changed or gone. Sent blobs are copied byte for byte, while
 * display lists are unpacked from the blob the base class writes, and both are appended in call
 * order. The lookups filter these records and return pointers into them, so a later send or commit
 * can leave earlier results dangling.
 */
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/blob/blobhandler.h"

namespace navtest {

bool RecordingVisualDebugServer::SendBlob(Ostra::BlobHandler &handler) {
    SentBlob blob;
    blob.typeId = handler.GetBlobTypeId();
    blob.version = handler.GetBlobTypeVersion();
    const auto *bytes = static_cast<const Ostra::u8 *>(handler.GetBlob());
    // The deep size takes in the data the blob points to as well. A handler without a blob is
    // still recorded, with its type and version but no bytes.
    if (bytes) blob.bytes.assign(bytes, bytes + handler.GetDeepSize());
    sent.push_back(std::move(blob));
    return true;
}

std::vector<const SentBlob *> RecordingVisualDebugServer::OfType(Ostra::BlobTypeId typeId) const {
    std::vector<const SentBlob *> found;
    for (const SentBlob &blob : sent)
        if (blob.typeId == typeId) found.push_back(&blob);
    return found;
}

std::vector<const DrawnShape *> CommittedList::ShapesOfKind(Ostra::u32 kind) const {
    std::vector<const DrawnShape *> found;
    for (const DrawnShape &shape : shapes)
        if (shape.kind == kind) found.push_back(&shape);
    return found;
}

// Reads the blob the base commit wrote, so that every test that looks at a list also checks its
// writer; only the persistence flag, which the blob does not carry, comes from the list.
void RecordingDisplayListManager::CommitDisplayList(Ostra::DisplayList &list) {
    // Both flags are read before the base commit, which gets the list by non-const reference and
    // so may change it.
    const bool empty = list.m_shapes.IsEmpty() && list.m_texts.IsEmpty();
    const bool persistent = list.m_persistent != 0;
    DisplayListManager::CommitDisplayList(list);
    const auto *blob = static_cast<const Ostra::DisplayListBlob *>(GetBlobHandler().GetBlob());
    // An empty list still goes through the base commit; only its record is left out.
    if (empty || !blob) return;
    CommittedList record;
    record.name = blob->m_name.GetValues();
    record.group = blob->m_group.GetValues();
    record.elementId = blob->m_worldElementId;
    record.listId = blob->m_listId;
    record.firstVisibility = Ostra::u8(blob->m_firstVisibilityFlag);
    record.secondVisibility = Ostra::u8(blob->m_secondVisibilityFlag);
    record.persistent = persistent;
    const Ostra::DisplayShapeBlob *shapes = blob->m_shapes.GetValues();
    for (Ostra::u32 i = 0; i < blob->m_shapes.GetCount(); ++i) {
        const float *params = shapes[i].m_params.GetValues();
        // Each shape carries its own number of parameters, so they are copied as a range from the
        // start pointer to start plus count.
        record.shapes.push_back({shapes[i].m_type,
                                 {params, params + shapes[i].m_params.GetCount()},
                                 {shapes[i].m_triangleColor, shapes[i].m_lineColor}});
    }
    const Ostra::DisplayTextBlob *texts = blob->m_texts.GetValues();
    for (Ostra::u32 i = 0; i < blob->m_texts.GetCount(); ++i)
        record.texts.push_back({texts[i].m_pos, texts[i].m_text.GetValues(), texts[i].m_color});
    committed.push_back(std::move(record));
}

std::vector<const CommittedList *> RecordingDisplayListManager::Named(const std::string &name) const {
    std::vector<const CommittedList *> found;
    for (const CommittedList &list : committed)
        if (list.name == name) found.push_back(&list);
    return found;
}

} // namespace navtest
