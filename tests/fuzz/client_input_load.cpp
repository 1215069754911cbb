// Arbitrary bytes as a ".ClientInput" file and as each part file it lists: the input loads or
// refuses it without reading outside the bytes, every loaded chunk can be walked, and nothing stays
// allocated once the input is gone.
#include "navigation/support/fuzzstart.h"
#include "navigation/support/memoryfile.h"

#include "wendralgeneration/input/clientinput.h"

#include <vector>

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    return navtest::FuzzWithoutLeaks(data, size, [](const u8 *data, size_t size) {
        navtest::BytesOpener opener;
        opener.bytes.assign(data, data + size);
        Ptr<ClientInput> input;
        input.Adopt(new ClientInput());
        if (input->Load("fuzz/S.ClientInput", &opener)) {
            const ClientInputBox box = input->ComputeBoundingBox();
            volatile float sink = box.m_min.x + box.m_max.z;
            (void)sink;
            for (const Ptr<BlobHandler> &chunk : input->m_chunks) {
                const auto &c = *static_cast<const ClientInputChunk *>(chunk->GetBlob());
                for (u32 i = 0; i < c.m_tagVolumes.GetCount(); ++i) {
                    ClientInputTagVolume volume;
                    const u8 *b = static_cast<const u8 *>(chunk->GetBlob());
                    if (!ReadClientInputTagVolume(c.m_tagVolumes.GetValues()[i],
                                                  {b, b + chunk->GetDeepSize()}, volume))
                        __builtin_trap();
                }
            }
        }
    });
}
