// Arbitrary bytes as a ChannelBlob, as the visual-debug link may deliver one. The channel must refuse
// or accept it without reading outside the bytes; an accepted channel then answers section queries
// and its blob survives a byte-order round trip without a fault. The same bytes as a ChannelArrayBlob
// go through the display, which must refuse them or draw within them.
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/channel/channelblob.h"
#include "wendralruntime/channel/channeldisplay.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size > (1u << 20)) return 0;
    const navtest::ExactImage exact(data, size);
    void *image = exact.Data();
    {
        Ptr<Channel> channel;
        channel.Adopt(new Channel());
        if (channel && channel->InitFromBlob(*static_cast<const ChannelBlob *>(image), u32(size))) {
            u32 flags, section = 0;
            for (u32 s = 0; s <= channel->GetGateCount() && s < 64; ++s)
                channel->IsInsideSection({0.5f, 1.0f}, s, flags);
            channel->FindSection({0, 0}, 0, {0.5f, 3.0f}, section, 50.0f);
            for (u32 g = 0; g < channel->GetGateCount() && g < 64; ++g)
                channel->IsBorderConvexAt(g, g & 1);
            SwapBlobOfType<ChannelBlob>(Endianness_NativeToForeign, image, u32(size));
            SwapBlobOfType<ChannelBlob>(Endianness_ForeignToNative, image, u32(size));
        }
    }
    const navtest::ExactImage arrayImage(data, size);
    if (size >= sizeof(ChannelArrayBlob)) {
        DisplayListScope list(nullptr, false);
        ChannelDisplayConfig config;
        for (bool &show : config.m_show)
            show = true;
        config.m_gateHeight = 0.5f;
        if (DisplayChannelArrayBlob(list, *static_cast<const ChannelArrayBlob *>(arrayImage.Data()),
                                    u32(size), config)) {
            SwapBlobOfType<ChannelArrayBlob>(Endianness_NativeToForeign, arrayImage.Data(), u32(size));
            SwapBlobOfType<ChannelArrayBlob>(Endianness_ForeignToNative, arrayImage.Data(), u32(size));
        }
    }
    return 0;
}
