#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/blob/blobhandler.h"

namespace Ostra {

class BlobAggregate;
class File;
class FileOpener;

// The ".DataIndex" file of a generation run: at most one index blob of each kind of generated data
// (navigation, abstract, collision) and the index of the database the data is meant for.
class GeneratedDataIndex : public RefCountImpl {
public:
    enum Flags : u32 {
        Flag_NavDataIndex = 1,
        Flag_AbstractDataIndex = 2,
        Flag_ColDataIndex = 4,
    };

    bool Save(const char *path, FileOpener *opener = nullptr);
    // Takes the kinds the flags ask for; a kind whose bit is clear keeps what the index held.
    bool Load(const char *path, FileOpener *opener, u32 flags);
    bool LoadFromMemory(void *image, u64 imageSize, u32 flags);
    // False, the whole index cleared, when a requested kind occurs twice, a taken blob does not fit
    // its size, or the database descriptor is ambiguous or unreadable.
    bool InitFromBlobAggregate(const BlobAggregate &aggregate, u32 flags);
    void Clear();

    Ptr<BlobHandler> m_navDataIndex;
    Ptr<BlobHandler> m_abstractDataIndex;
    Ptr<BlobHandler> m_colDataIndex;
    u32 m_databaseIndex = 0;
};

} // namespace Ostra
