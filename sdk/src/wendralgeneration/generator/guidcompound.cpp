/*
 * Implements a key made of a list of GUIDs and a stamp. Equality and hash follow the stored order,
 * so two compounds with the same GUIDs match only once both are in the same order, which Sort
 * provides. Both ignore the stamp but IsLess does not, so equal compounds can still sort one
 * before the other.
 */
#include "wendralgeneration/generator/guidcompound.h"

#include "wendralruntime/base/quicksort.h"

#include <cstring>

namespace Ostra {

namespace {
int Compare(const OvGuid &a, const OvGuid &b) {
    return std::memcmp(a.m_bytes, b.m_bytes, sizeof(a.m_bytes));
}
} // namespace

bool GuidCompound::Contains(const OvGuid &guid) const {
    for (const OvGuid &g : m_guids)
        if (g == guid) return true;
    return false;
}

// The new GUID goes to the end, so a sorted compound may need Sort again.
void GuidCompound::AddGuid(const OvGuid &guid) {
    if (!Contains(guid)) m_guids.PushBack(guid);
}

void GuidCompound::Sort() {
    QuickSort(m_guids.GetData(), 0, m_guids.GetSize(),
              [](const OvGuid &a, const OvGuid &b) { return Compare(a, b) < 0; });
}

bool GuidCompound::IsEqual(const GuidCompound &other) const {
    if (m_guids.GetSize() != other.m_guids.GetSize()) return false;
    for (uptr i = 0; i < m_guids.GetSize(); ++i)
        if (m_guids[i] != other.m_guids[i]) return false;
    return true;
}

bool GuidCompound::IsLess(const GuidCompound &other) const {
    // The count outranks the bytes: one GUID starting with FF sorts before two starting with 00.
    if (m_guids.GetSize() != other.m_guids.GetSize()) return m_guids.GetSize() < other.m_guids.GetSize();
    for (uptr i = 0; i < m_guids.GetSize(); ++i)
        if (const int c = Compare(m_guids[i], other.m_guids[i])) return c < 0;
    return m_timeStamp < other.m_timeStamp;
}

void GuidCompound::InitFromBlob(const GuidCompoundBlob &blob) {
    const u32 count = blob.m_guids.m_guids.GetCount();
    m_guids.Clear();
    if (count) m_guids.Append(blob.m_guids.m_guids.GetValues(), count);
    m_timeStamp = blob.m_timeStamp;
}

u64 GuidCompound::GetHash() const {
    u64 h = 5381;
    // The GUIDs lie back to back, so two are read as one run from byte 31 down to 0. An empty
    // compound skips the loop and hashes to 5381.
    const u8 *bytes = m_guids.GetSize() ? m_guids[0].m_bytes : nullptr;
    for (uptr i = m_guids.GetSize() * sizeof(OvGuid); i-- > 0;)
        h = h * 65599 + bytes[i];
    return h;
}

void GuidCompoundBlobBuilder::DoBuild() {
    const u32 count = u32(m_compound.m_guids.GetSize());
    ActiveGuidsBlobBuilder guids(count ? m_compound.m_guids.GetData() : nullptr, count);
    BuildRecordWith(guids, BlobField(GetRoot(), &GuidCompoundBlob::m_guids));
    if (IsWriting()) GetRoot()->m_timeStamp = m_compound.m_timeStamp;
}

} // namespace Ostra
