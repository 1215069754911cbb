#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/blob/blobhandler.h"

namespace navtest {

bool RecordingVisualDebugServer::SendBlob(Ostra::BlobHandler &handler) {
    SentBlob blob;
    blob.typeId = handler.GetBlobTypeId();
    blob.version = handler.GetBlobTypeVersion();
    const auto *bytes = static_cast<const Ostra::u8 *>(handler.GetBlob());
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

void RecordingDisplayListManager::CommitDisplayList(Ostra::DisplayList &list) {
    if (!list.m_shapes.IsEmpty() || !list.m_texts.IsEmpty()) {
        CommittedList record;
        record.name = list.m_name;
        record.group = list.m_group;
        record.elementId = list.m_worldElementId;
        record.listId = list.m_listId;
        record.firstVisibility = list.m_firstVisibilityFlag;
        record.secondVisibility = list.m_secondVisibilityFlag;
        record.persistent = list.m_persistent != 0;
        for (const Ostra::DisplayListShape &shape : list.m_shapes)
            record.shapes.push_back(
                {shape.m_type, {shape.m_params.begin(), shape.m_params.end()}, shape.m_color});
        for (const Ostra::DisplayListText &text : list.m_texts)
            record.texts.push_back({text.m_pos, text.m_text.GetData(), text.m_color});
        committed.push_back(std::move(record));
    }
    DisplayListManager::CommitDisplayList(list);
}

std::vector<const CommittedList *> RecordingDisplayListManager::Named(const std::string &name) const {
    std::vector<const CommittedList *> found;
    for (const CommittedList &list : committed)
        if (list.name == name) found.push_back(&list);
    return found;
}

} // namespace navtest
