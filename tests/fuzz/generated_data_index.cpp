// Arbitrary bytes as a ".DataIndex" image. Loading must refuse or accept without reading outside
// the bytes, for any choice of kinds; the index it leaves holds only blobs that fit their sizes.
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/navdata/generateddataindex.h"

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size > (1u << 20)) return 0;
    for (u32 flags : {7u, 3u, 4u}) {
        // A foreign-order image is swapped in place: each load gets its own copy.
        const navtest::ExactImage exact(data, size);
        Ptr<GeneratedDataIndex> index;
        index.Adopt(new GeneratedDataIndex());
        if (index && index->LoadFromMemory(exact.Data(), size, flags))
            for (BlobHandler *h :
                 {index->m_navDataIndex.Get(), index->m_abstractDataIndex.Get(), index->m_colDataIndex.Get()})
                if (h && !h->IsNativeBlobIntact(h->GetBlob(), h->GetDeepSize())) __builtin_trap();
    }
    return 0;
}
