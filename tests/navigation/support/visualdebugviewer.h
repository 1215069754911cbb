// A visual-debug viewer's side of one frame: after the server's version it synchronises, then it
// reads until one frame's blobs have held a bot's configuration and then a frame end. The engine
// run test and the release run's viewer tool both watch a game's server with it.
#pragma once

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/threads/thread.h"
#include "wendralruntime/visualdebug/transport/messageblob.h"
#include "wendralruntime/visualdebug/transport/orbconnection.h"

#include <chrono>
#include <cstring>

namespace navtest {

struct ViewerFrame {
    bool version = false;      // the server's SdkVersionBlob came
    bool synchronised = false; // the viewer's end of synchronisation went
    bool config = false;       // a bot's configuration came
    bool frameEnd = false;     // then an end of frame
};

inline ViewerFrame WatchBotFrame(Ostra::OrbConnection &client, std::chrono::seconds within) {
    using namespace Ostra;
    constexpr BlobTypeId BotConfigBlobType = 263;
    ViewerFrame seen;
    const auto end = std::chrono::steady_clock::now() + within;
    while (!seen.frameEnd && std::chrono::steady_clock::now() < end) {
        Message *m = client.GetNextReceivedMessage();
        if (!m) {
            Thread::MSleep(1);
            continue;
        }
        if (!std::strcmp(m->GetTypeName(), MessageBlob::TypeName)) {
            seen.version = seen.version || static_cast<MessageBlob *>(m)->GetBlobTypeId() ==
                                               BlobTypeTraits<SdkVersionBlob>::typeId;
        } else if (!std::strcmp(m->GetTypeName(), MessageAggregatedBlob::TypeName)) {
            auto *aggregated = static_cast<MessageAggregatedBlob *>(m);
            MessageAggregatedBlob::Record r;
            for (bool more = aggregated->GetFirstRecord(r); more; more = aggregated->GetNextRecord(r)) {
                seen.config = seen.config || r.typeId == BotConfigBlobType;
                // Only a frame end after the bot's configuration counts.
                seen.frameEnd =
                    seen.frameEnd || (seen.config && r.typeId == BlobTypeTraits<EndOfFrameBlob>::typeId);
            }
        }
        m->Release();
        if (seen.version && !seen.synchronised) {
            MessageBlob *sync = client.GetRegistry().Create<MessageBlob>(nullptr, true);
            if (!sync) break;
            if (!sync->SetBlobBytes(BlobTypeTraits<EndOfSynchronizationBlob>::typeId, 0, nullptr, 0)) {
                sync->Release();
                break;
            }
            if (client.SendMessage(sync)) sync->Release();
            seen.synchronised = true;
        }
    }
    return seen;
}

} // namespace navtest
