// How the two ends of the visual debug link number their message types and agree on them.
#ifdef WENDRAL_DEV
#include "navigation/support/basesystemtest.h"
#include "navigation/support/orbmessages.h"

using namespace Ostra;
using navtest::Owned;
using navtest::PacketOf;

namespace {

using MessageTypeRegistryTest = navtest::BaseSystemTest;

// Lists the names by local id, because a descriptor's index is also its id.
std::vector<std::string> Names(const MessageTypeRegistry &r) {
    std::vector<std::string> names;
    for (u32 i = 0; i < r.GetCount(); ++i)
        names.push_back(r.GetDescriptor(i)->GetName().CStr());
    return names;
}

TEST_F(MessageTypeRegistryTest, AConnectionAndTheServerNumberTheNineKinds) {
    MessageTypeRegistry r;
    navtest::RegisterAllTypes(r);
    EXPECT_EQ(Names(r), (std::vector<std::string>{"MessageRegistry", "MessageSetup", "MessageDisconnection",
                                                  "MessageHeartbeat", "MessageCompressed", "MessagePort",
                                                  "MessageLog", "MessageAggregatedBlob", "MessageBlob"}));
    // The registry type has id 0, and its handler is the one that applies a received list, so the
    // first exchange does not depend on an agreed numbering.
    EXPECT_EQ(r.GetDescriptor(0)->GetHandler()->GetHandlingMode(), IMessageHandler::Handling_Registry);
    Ptr<Message> log = Owned(r.CreateMessage(nullptr, true, "MessageLog"));
    EXPECT_EQ(log->GetTypeId(), 6u); // mapping is off: local ids
    // Names are compared with their letter case, so an unknown spelling creates nothing.
    EXPECT_EQ(r.CreateMessage(nullptr, false, "messagelog"), nullptr);
    Ptr<MessageRegistry> list = Owned(r.CreateRegistryMessage(nullptr, false));
    // Entries stand in id order without carrying the id: the position in the list is the number
    // the other end must use.
    ASSERT_EQ(list->GetEntries().GetSize(), 9u);
    EXPECT_EQ(std::string(list->GetEntries()[8].name.CStr()), "MessageBlob");

    // Registering again only replaces the handler; another letter case changes nothing.
    Ptr<navtest::RecordingHandler> handler = Owned(new navtest::RecordingHandler(1));
    r.AddType<MessageLog>(handler.Get());
    EXPECT_EQ(r.FindDescriptor("MessageLog")->GetHandler(), handler.Get());
    // A name that differs only in case is neither added as a tenth type nor allowed to replace the
    // existing handler.
    r.AddType("MESSAGELOG", &MessageTypeDescriptor::Create<MessageLog>, nullptr);
    EXPECT_EQ(r.GetCount(), 9u);
    EXPECT_EQ(r.FindDescriptor("MessageLog")->GetHandler(), handler.Get());
    EXPECT_EQ(r.FindDescriptor("MESSAGELOG"), nullptr);
    // Starting over leaves just the registry type, which is needed to agree on the others again.
    r.Init();
    EXPECT_EQ(Names(r), (std::vector<std::string>{"MessageRegistry"}));
}

// The client applies the server's list; then it sends with the server's ids and maps received
// ids to its own.
TEST_F(MessageTypeRegistryTest, TheClientFollowsTheServersNumbering) {
    struct Entry {
        const char *name;
        u32 version;
    };
    // One list announced by the server and what the client must make of it, in both directions.
    // Several mappings go one id past the list to show that an id never announced maps to nothing.
    struct Case {
        const char *what;
        std::vector<Entry> serverList;
        u32 logSentAs;            // the id a client's log message carries
        std::vector<u32> mapping; // server ids 0.. to client ids
        bool active;
    };
    const u32 No = MessageTypeDescriptor::NoId;
    const Case cases[] = {
        {"same numbering",
         {{"MessageRegistry", 0},
          {"MessageSetup", 0},
          {"MessageDisconnection", 0},
          {"MessageHeartbeat", 0},
          {"MessageCompressed", 0},
          {"MessagePort", 0},
          {"MessageLog", 0},
          {"MessageAggregatedBlob", 0},
          {"MessageBlob", 0}},
         6,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, No},
         true},
        {"no log on the server",
         {{"MessageRegistry", 0}, {"MessageBlob", 0}, {"MessageSetup", 0}, {"MessageTrace", 0}},
         No,
         {0, 8, 1, No, No},
         true},
        {"a newer version on the server",
         {{"MessageRegistry", 0}, {"MessageLog", 1}, {"MessageSetup", 0}},
         No,
         {0, No, 1},
         true},
        {"different letter case", {{"MessageRegistry", 0}, {"messagelog", 0}}, No, {0, No}, true},
        {"empty list", {}, 6, {0, No}, false},
    };
    // In the second case the server's id 1 is the blob type, the client's 8, and its id 2 is
    // setup, the client's 1; the trace type is unknown to the client. A newer version counts as no
    // match, so the log type is lost both ways. An empty list switches nothing on, and the client
    // keeps sending its own id 6.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MessageTypeRegistry client;
        navtest::RegisterAllTypes(client);
        Ptr<MessageRegistry> list = Owned(new MessageRegistry());
        // Built without a registry, the message has to be given its id by hand; 0 is where the
        // receiving side keeps its registry type.
        list->SetTypeId(0);
        for (const Entry &e : c.serverList)
            list->AddEntry(String(e.name), e.version);
        // The list arrives as a packet and is applied by the registry's own handler.
        std::vector<u8> packet = PacketOf(*list);
        Ptr<MessageBlob> blob = Owned(client.Create<MessageBlob>(nullptr, false));
        const u32 word = 5;
        blob->SetBlobBytes(navtest::OneWordBlobType, 4, &word, 4);
        // The blob packet followed by the list goes to WriteOrbSeed only; the checks below parse
        // the list's packet alone.
        std::vector<u8> then = PacketOf(*blob);
        then.insert(then.end(), packet.begin(), packet.end());
        navtest::WriteOrbSeed("orb_packets", std::string("registry ") + c.what, 1, then);
        MessageBuffer buffer(packet.data(), u32(packet.size()));
        Ptr<Message> received;
        ASSERT_EQ(client.ParsePacket(buffer, true, received), MessageTypeRegistry::Parse_Message);
        ASSERT_EQ(received->GetTypeId(), 0u);
        // Goes through the handler rather than calling ApplyRemoteRegistry, so the way a real list
        // takes is covered too.
        client.GetDescriptor(0)->GetHandler()->Handle(received.Get());

        EXPECT_EQ(client.IsMappingActive(), c.active);
        Ptr<MessageLog> log = Owned(client.Create<MessageLog>(nullptr, true));
        EXPECT_EQ(log->GetTypeId(), c.logSentAs);
        // Created with false, the message keeps the client's own id whatever the server announced;
        // only the one created with true gets the server's.
        EXPECT_EQ(Owned(client.Create<MessageLog>(nullptr, false))->GetTypeId(), 6u);
        std::vector<u32> mapping;
        for (u32 id = 0; id < c.mapping.size(); ++id)
            mapping.push_back(client.RemoteToLocal(id));
        EXPECT_EQ(mapping, c.mapping);
    }
}

TEST_F(MessageTypeRegistryTest, ReceivedIdsAreTranslatedOnlyForAClient) {
    MessageTypeRegistry client;
    navtest::RegisterAllTypes(client);
    Ptr<MessageRegistry> list = Owned(new MessageRegistry());
    // The order sets the server's ids: registry 0, log 1, setup 2. The client's own ids for them
    // are 0, 6 and 1.
    for (const char *name : {"MessageRegistry", "MessageLog", "MessageSetup"})
        list->AddEntry(String(name), 0);
    client.ApplyRemoteRegistry(*list);
    // The server's id 2 is the client's Setup; its id 6 is nothing it announced.
    const u32 setupFromServer[4] = {16, 2, 0, 250};
    // Id 6 would be the client's own log type. Taking it untranslated would create a message the
    // server never meant, so parsing has to answer that there is none.
    const u32 six[3] = {12, 6, 0};
    Ptr<Message> out;
    MessageBuffer a(setupFromServer, sizeof(setupFromServer));
    ASSERT_EQ(client.ParsePacket(a, true, out), MessageTypeRegistry::Parse_Message);
    EXPECT_STREQ(out->GetTypeName(), "MessageSetup");
    // The parsed message carries the client's id, not the 2 that was in the packet, so code behind
    // the parser deals with local ids only.
    EXPECT_EQ(out->GetTypeId(), 1u);
    EXPECT_EQ(static_cast<MessageSetup &>(*out).GetHeartbeatInterval(), 250u);
    MessageBuffer b(six, sizeof(six));
    EXPECT_EQ(client.ParsePacket(b, true, out), MessageTypeRegistry::Parse_NoMessage);
    // Without translation (the server side) id 2 is its own Disconnection.
    MessageBuffer c(setupFromServer, sizeof(setupFromServer));
    // The same bytes as in the first parse: only the flag decides whether the mapping is used,
    // even though this registry has one.
    ASSERT_EQ(client.ParsePacket(c, false, out), MessageTypeRegistry::Parse_Message);
    EXPECT_STREQ(out->GetTypeName(), "MessageDisconnection");
}

TEST_F(MessageTypeRegistryTest, MergeStopsAtANameThatDiffersOnlyInCase) {
    MessageTypeRegistry r;
    navtest::RegisterConnectionTypes(r);
    Ptr<navtest::RecordingHandler> handler = Owned(new navtest::RecordingHandler(0));
    MessageTypeRegistry other;
    other.AddType<MessageHeartbeat>(handler.Get());
    // The order of these additions matters: one new name stands before the conflicting one and one
    // after it, which shows where merging ends.
    other.AddType("MessageAlpha", &MessageTypeDescriptor::Create<MessageHeartbeat>, nullptr);
    other.AddType("messagelog", &MessageTypeDescriptor::Create<MessageLog>, nullptr);
    other.AddType("MessageOmega", &MessageTypeDescriptor::Create<MessageHeartbeat>, nullptr);
    // Heartbeat exists already and just gets the new handler, then alpha is appended. The
    // lower-case log name clashes with id 6 and ends the merge, so omega is not reached.
    r.Merge(other);
    EXPECT_TRUE(log.Saw("MessageType 'messagelog-0' ignored, it conflicts with descriptor 6, MessageLog-0"));
    EXPECT_EQ(Names(r).back(), "MessageAlpha");
    // Seven connection types plus alpha; the merge keeps what it added before the conflict.
    EXPECT_EQ(r.GetCount(), 8u);
    EXPECT_EQ(r.FindDescriptor("MessageHeartbeat")->GetHandler(), handler.Get());
    EXPECT_EQ(r.FindDescriptor("MessageAlpha")->GetLocalId(), 7u);
}

} // namespace
#endif
