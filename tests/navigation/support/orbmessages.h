// Registries numbered as a connection and the visual debug server number them, one message of
// every kind with each field set, and the packets they make.
#pragma once

#include "wendralruntime/visualdebug/transport/messageblob.h"
#include "wendralruntime/visualdebug/transport/messagebuffer.h"
#include "wendralruntime/visualdebug/transport/messagecontrol.h"
#include "wendralruntime/visualdebug/transport/messagelog.h"
#include "wendralruntime/visualdebug/transport/messageport.h"
#include "wendralruntime/visualdebug/transport/messageregistry.h"
#include "wendralruntime/visualdebug/transport/messagetyperegistry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace navtest {

template <typename T> Ostra::Ptr<T> Owned(T *created) {
    Ostra::Ptr<T> p;
    p.Adopt(created);
    return p;
}

// A handler that keeps what it was given.
struct RecordingHandler final : Ostra::IMessageHandler {
    explicit RecordingHandler(Ostra::i32 mode_) : mode(mode_) {}
    void Handle(Ostra::Message *message) override { handled.push_back(message->GetTypeName()); }
    Ostra::i32 GetHandlingMode() const override { return mode; }
    Ostra::i32 mode;
    std::vector<std::string> handled;
};

// What a connection registers itself, then the server's extra kinds merged in.
inline void RegisterConnectionTypes(Ostra::MessageTypeRegistry &r, Ostra::IMessageHandler *own = nullptr) {
    using namespace Ostra;
    r.AddType<MessageSetup>(own);
    r.AddType<MessageDisconnection>(own);
    r.AddType<MessageHeartbeat>(nullptr);
    r.AddType<MessageCompressed>(nullptr);
    r.AddType<MessagePort>(nullptr);
    r.AddType<MessageLog>(nullptr);
}

inline void RegisterServerTypes(Ostra::MessageTypeRegistry &extra, Ostra::IMessageHandler *plain = nullptr,
                                Ostra::IMessageHandler *blobs = nullptr) {
    using namespace Ostra;
    extra.AddType<MessageHeartbeat>(plain);
    extra.AddType<MessageCompressed>(plain);
    extra.AddType<MessagePort>(plain);
    extra.AddType<MessageLog>(plain);
    extra.AddType<MessageAggregatedBlob>(plain);
    extra.AddType<MessageBlob>(blobs);
}

inline void RegisterAllTypes(Ostra::MessageTypeRegistry &r) {
    Ostra::MessageTypeRegistry extra;
    RegisterServerTypes(extra);
    RegisterConnectionTypes(r);
    r.Merge(extra);
}

// Blob types the samples carry: one word that swaps, and a type no registry knows.
constexpr Ostra::BlobTypeId OneWordBlobType = 770;
constexpr Ostra::BlobTypeId UnknownBlobType = 0x7F00;

// One message of each of the nine kinds, in registry order, numbered by r.
inline std::vector<Ostra::Ptr<Ostra::Message>> SampleMessages(const Ostra::MessageTypeRegistry &r) {
    using namespace Ostra;
    std::vector<Ptr<Message>> all;
    all.push_back(Owned<Message>(r.CreateRegistryMessage(nullptr, false)));
    MessageSetup *setup = r.Create<MessageSetup>(nullptr, false);
    setup->SetHeartbeatInterval(1000);
    all.push_back(Owned<Message>(setup));
    all.push_back(Owned<Message>(r.Create<MessageDisconnection>(nullptr, false)));
    all.push_back(Owned<Message>(r.Create<MessageHeartbeat>(nullptr, false)));
    MessageCompressed *packed = r.Create<MessageCompressed>(nullptr, false);
    packed->SetBytes("\x01\x02\x03\x04\x05", 5);
    all.push_back(Owned<Message>(packed));
    MessagePort *port = r.Create<MessagePort>(nullptr, false);
    port->SetPort(4888);
    port->SetApplicationName("arena");
    port->SetPlatform(3);
    port->SetSecondText("");
    all.push_back(Owned<Message>(port));
    MessageLog *log = r.Create<MessageLog>(nullptr, false);
    log->SetLog("Established Orb connection on port 4888\n", 4096, 45296);
    all.push_back(Owned<Message>(log));
    MessageAggregatedBlob *aggregated = r.Create<MessageAggregatedBlob>(nullptr, false);
    const u32 words[3] = {7, 8, 9};
    aggregated->Reserve(64);
    aggregated->AppendBlob(OneWordBlobType, 4, 4, &words[0]);
    aggregated->AppendBlob(UnknownBlobType, 8, 8, &words[1]);
    all.push_back(Owned<Message>(aggregated));
    MessageBlob *blob = r.Create<MessageBlob>(nullptr, false);
    blob->SetBlobBytes(OneWordBlobType, 4, &words[2], 4);
    all.push_back(Owned<Message>(blob));
    return all;
}

inline std::vector<Ostra::u8> PacketOf(Ostra::Message &message) {
    Ostra::MessageBuffer buffer;
    message.Write(&buffer);
    return std::vector<Ostra::u8>(buffer.GetData(), buffer.GetData() + buffer.GetByteCount());
}

// With ORB_SEED_DIR set, the packets the tests make become the fuzz targets' seeds:
// <dir>/<target>/<name>, the target's leading byte first.
inline void WriteOrbSeed(const char *target, const std::string &name, Ostra::u8 lead,
                         const std::vector<Ostra::u8> &bytes) {
    const char *dir = std::getenv("ORB_SEED_DIR");
    if (!dir) return;
    std::string file = name;
    for (char &c : file)
        if (c == ' ') c = '_';
    const std::string path = std::string(dir) + "/" + target + "/" + file;
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&lead, 1, 1, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

} // namespace navtest
