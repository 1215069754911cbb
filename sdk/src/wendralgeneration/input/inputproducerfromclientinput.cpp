/*
 * Replays saved input by loading the chunks of a ClientInput file and pushing each chunk's
 * triangles, seed points and tag volumes, in that order, into the consumer. Tags are rebuilt from
 * their blob form on the way. Positions are passed on as stored, with no coordinate system
 * applied, so they have to be in navigation space already.
 */
#include "wendralgeneration/input/inputproducerfromclientinput.h"

#include "wendralgeneration/input/clientinput.h"
#include "wendralgeneration/input/clientinputconsumer.h"

namespace Ostra {

bool InputProducerFromClientInput::Produce(const char *fileName, ClientInputConsumer &consumer) {
    Ptr<ClientInput> input;
    input.Adopt(new ClientInput());
    if (!input->Load(fileName, nullptr)) {
        OSTRA_LOG_ERROR("Could not load ClientInput File [%s]", fileName);
        return false;
    }
    for (const Ptr<BlobHandler> &handler : input->m_chunks) {
        // Every chunk was found readable when it was loaded.
        const u8 *bytes = static_cast<const u8 *>(handler->GetBlob());
        // The bounds span the whole chunk, because a tag volume's points and words lie elsewhere
        // in it, not in the volume's own record.
        const BlobBounds bounds{bytes, bytes + handler->GetDeepSize()};
        const auto &chunk = *reinterpret_cast<const ClientInputChunk *>(bytes);
        const ClientInputTriangle *triangles = chunk.m_triangles.GetValues();
        for (u32 i = 0; i < chunk.m_triangles.GetCount(); ++i) {
            const ClientInputTriangle &t = triangles[i];
            DynamicNavTag tag;
            if (t.m_navTag.m_words.GetCount())
                tag.m_words.Append(t.m_navTag.m_words.GetValues(), t.m_navTag.m_words.GetCount());
            // Byte 0 holds the flags, bytes 1 to 3 red, green and blue.
            tag.m_flags = t.m_navTag.m_flags[0];
            tag.SetColor(t.m_navTag.m_flags[1], t.m_navTag.m_flags[2], t.m_navTag.m_flags[3]);
            consumer.ConsumeTriangle(t.m_vertices[0], t.m_vertices[1], t.m_vertices[2], tag);
        }
        const Vec3f *seeds = chunk.m_seedPoints.GetValues();
        for (u32 i = 0; i < chunk.m_seedPoints.GetCount(); ++i)
            consumer.ConsumeSeedPoint(seeds[i]);
        const ClientInputTagVolumeBlob *volumes = chunk.m_tagVolumes.GetValues();
        for (u32 i = 0; i < chunk.m_tagVolumes.GetCount(); ++i) {
            ClientInputTagVolume volume;
            // A volume whose arrays leave the chunk is skipped and the replay goes on.
            if (ReadClientInputTagVolume(volumes[i], bounds, volume)) consumer.ConsumeTagVolume(volume);
        }
    }
    return true;
}

} // namespace Ostra
