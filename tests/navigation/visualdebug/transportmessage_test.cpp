// The packets of the visual debug link: layouts, every kind read back, and packets that lie about
// their counts, lengths or blobs.
#ifdef WENDRAL_DEV
#include "navigation/support/basesystemtest.h"
#include "navigation/support/orbregistrytest.h"

#include "wendralruntime/blob/blobregistry.h"

#include <cstring>

using namespace Ostra;
using navtest::Owned;
using navtest::PacketOf;

namespace {

// Fixture for the packet tests. Packets come either from real messages through PacketOf or from
// hand-written words through Bytes, and go back in through Parse, so both the writer and the
// reader are checked against literal layouts.
class TransportMessageTest : public navtest::OrbRegistryTest {
protected:
    // Parses the packet at the front of bytes; the buffer keeps whatever follows it.
    MessageTypeRegistry::ParseResult Parse(const std::vector<u8> &bytes, Ptr<Message> &out) {
        // This buffer is local, so anything behind the first packet is gone on return. Tests that
        // step on to a second packet keep a MessageBuffer of their own.
        MessageBuffer buffer(bytes.data(), u32(bytes.size()));
        return registry->ParsePacket(buffer, false, out);
    }
    // Copies rather than casts, since a byte vector promises no u32 view. A tail of one to three
    // bytes is dropped: a 34-byte packet would give 8 words, so compare by Words just where the
    // length is a multiple of 4.
    static std::vector<u32> Words(const std::vector<u8> &bytes) {
        std::vector<u32> w(bytes.size() / 4);
        std::memcpy(w.data(), bytes.data(), w.size() * 4);
        return w;
    }
    // Keeps the host's byte order, which suits the head words. A test that needs foreign blob
    // bytes must swap those words before calling this.
    static std::vector<u8> Bytes(const std::vector<u32> &words) {
        std::vector<u8> b(words.size() * 4);
        std::memcpy(b.data(), words.data(), b.size());
        return b;
    }
};

TEST_F(TransportMessageTest, PacketsHaveTheirLengthTypeAndVersionInFront) {
    Ptr<MessageSetup> setup = Owned(registry->Create<MessageSetup>(nullptr, false));
    setup->SetHeartbeatInterval(1000);
    // Three head words come first: length, type, version. The length counts the head itself, so
    // one payload word gives 12 + 4 = 16.
    EXPECT_EQ(Words(PacketOf(*setup)), (std::vector<u32>{16, 1, 0, 1000}));
    EXPECT_EQ(std::string(setup->Describe().CStr()), "MessageSetup-1(heartbeatInterval:1000)");

    // Log: text, kind, time of day; the time is the UTC time of day of the seconds given.
    Ptr<MessageLog> log = Owned(registry->Create<MessageLog>(nullptr, false));
    EXPECT_EQ(std::string(log->GetTimeOfDay().CStr()), "00:00:00");
    // The 20000 whole days fall out, leaving 45296 seconds: 12 * 3600 + 34 * 60 + 56, hence
    // 12:34:56.
    log->SetLog("hi", 4096, 20000ull * 86400 + 45296);
    EXPECT_EQ(std::string(log->GetTimeOfDay().CStr()), "12:34:56");
    const std::vector<u8> packet = PacketOf(*log);
    // Head, text count, the two letters, kind, time count, eight time characters: 34 bytes.
    // Strings carry no terminator and no padding, so the kind starts at the odd-sized offset 18
    // and has to be read with LoadU32, not through a u32 pointer.
    ASSERT_EQ(packet.size(), 12u + 4 + 2 + 4 + 4 + 8);
    EXPECT_EQ(LoadU32(&packet[0]), packet.size());
    EXPECT_EQ(LoadU32(&packet[4]), 6u);
    EXPECT_EQ(LoadU32(&packet[12]), 2u);
    EXPECT_EQ(std::memcmp(&packet[16], "hi", 2), 0);
    EXPECT_EQ(LoadU32(&packet[18]), 4096u);
    EXPECT_EQ(LoadU32(&packet[22]), 8u);
    EXPECT_EQ(std::memcmp(&packet[26], "12:34:56", 8), 0);

    // An empty string is its count alone and reads back empty.
    Ptr<MessagePort> port = Owned(registry->Create<MessagePort>(nullptr, false));
    port->SetApplicationName("arena");
    port->SetSecondText("was here");
    // Taken while the second text is still set. The vector is a snapshot, so clearing the text
    // below leaves it as it is.
    const std::vector<u8> portPacket = PacketOf(*port);
    Ptr<Message> parsed;
    port->SetSecondText("");
    const std::vector<u8> emptyText = PacketOf(*port);
    // The 9 is the count of "arena" plus its five letters; the last 4 is the count of the empty
    // second text. That makes 33 bytes, with the zero count in the final word.
    ASSERT_EQ(emptyText.size(), 12u + 4 + 9 + 4 + 4);
    EXPECT_EQ(LoadU32(&emptyText[emptyText.size() - 4]), 0u);
    ASSERT_EQ(Parse(emptyText, parsed), MessageTypeRegistry::Parse_Message);
    EXPECT_TRUE(static_cast<MessagePort &>(*parsed).GetSecondText().IsEmpty());
    EXPECT_EQ(std::string(static_cast<MessagePort &>(*parsed).GetApplicationName().CStr()), "arena");
    // Parses into the same pointer that held the message with the empty text, so a leftover from
    // the earlier parse would show up here.
    ASSERT_EQ(Parse(portPacket, parsed), MessageTypeRegistry::Parse_Message);
    EXPECT_EQ(std::string(static_cast<MessagePort &>(*parsed).GetSecondText().CStr()), "was here");
}

TEST_F(TransportMessageTest, EveryKindReadsBackAsItWasWritten) {
    const std::vector<Ptr<Message>> samples = navtest::SampleMessages(*registry);
    // Other tests pick samples by position, such as 3 for the heartbeat and 8 for the blob
    // message. A new kind put in the middle of the list would shift those indexes.
    ASSERT_EQ(samples.size(), 9u);
    std::vector<u8> stream;
    for (const Ptr<Message> &sent : samples) {
        SCOPED_TRACE(sent->GetTypeName());
        const std::vector<u8> packet = PacketOf(*sent);
        navtest::WriteOrbSeed("orb_packets", sent->GetTypeName(), 0, packet);
        stream.insert(stream.end(), packet.begin(), packet.end());
        Ptr<Message> received;
        ASSERT_EQ(Parse(packet, received), MessageTypeRegistry::Parse_Message);
        EXPECT_STREQ(received->GetTypeName(), sent->GetTypeName());
        EXPECT_EQ(received->GetTypeId(), sent->GetTypeId());
        // Writing the received message again and comparing bytes covers whatever fields a kind
        // puts in its packet, without an accessor check per kind.
        EXPECT_EQ(PacketOf(*received), packet);
    }
    navtest::WriteOrbSeed("orb_packets", "client_stream", 1, stream);
    // The blob kinds carry their blobs byte-swapped and hand them back native.
    const MessageBlob &blob = static_cast<const MessageBlob &>(*samples[8]);
    const std::vector<u8> packet = PacketOf(*samples[8]);
    // The blob starts at byte 24: 12 bytes of head, then its type, size and shallow size. The word
    // 9 travels as 0x09000000 when read in host order.
    EXPECT_EQ(LoadU32(&packet[24]), __builtin_bswap32(9u));
    Ptr<Message> received;
    ASSERT_EQ(Parse(packet, received), MessageTypeRegistry::Parse_Message);
    EXPECT_EQ(LoadU32(static_cast<MessageBlob &>(*received).GetBytes()), 9u);
    // The sender's copy still reads 9 after PacketOf, so writing a packet leaves the message's own
    // blob native and the message can be written again.
    EXPECT_EQ(LoadU32(blob.GetBytes()), 9u);
}

// Each case damages one count of a good packet; the packet then yields no message, and the next
// one in the buffer still parses.
TEST_F(TransportMessageTest, ACountRunningPastItsPacketYieldsNoMessage) {
    const std::vector<Ptr<Message>> samples = navtest::SampleMessages(*registry);
    struct Case {
        const char *what;
        size_t sample;
        size_t wordOffset; // byte offset of the word to replace
        u32 value;
    };
    // Offset 12 is the first payload word and offset 0 the packet length. In the log, 12 + 4 + 40
    // + 4 steps over the head, the text count, 40 letters and the kind to reach the time count.
    // The value 0xFFFFFFFF also catches a bounds check whose sum of offset and count wraps round.
    const Case cases[] = {
        {"registry entry count", 0, 12, 1000}, {"registry entry name", 0, 16, 0x10000},
        {"compressed byte count", 4, 12, 6},   {"port application name", 5, 16, 0x7FFFFFF0},
        {"log text", 6, 12, 0xFFFFFFFF},       {"log time of day", 6, 12 + 4 + 40 + 4, 9},
        {"aggregated total", 7, 12, 41},       {"aggregated record size", 7, 20, 25},
        {"blob byte size", 8, 16, 5},          {"packet shorter than its payload", 1, 0, 15},
    };
    Ptr<Message> heartbeat = samples[3];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> bytes = PacketOf(*samples[c.sample]);
        // Keeps StoreU32 inside the vector should a sample ever become shorter than its case
        // expects.
        ASSERT_LE(c.wordOffset + 4, bytes.size());
        StoreU32(&bytes[c.wordOffset], c.value);
        const std::vector<u8> next = PacketOf(*heartbeat);
        // Packets are stepped over by their declared length. With the length cut to 15 but the old
        // bytes left in, the heartbeat's head would be read from the wrong place.
        if (c.wordOffset == 0) bytes.resize(c.value); // the cut packet's last byte goes with it
        // With a packet behind the damaged one, an overlong count lands on bytes the buffer really
        // holds. A time count of 9 where 8 characters remain would take the heartbeat's first
        // byte, so the check has to use the end of the packet, not the end of the buffer.
        bytes.insert(bytes.end(), next.begin(), next.end());
        navtest::WriteOrbSeed("orb_packets", std::string("damaged ") + c.what, 0, bytes);
        MessageBuffer buffer(bytes.data(), u32(bytes.size()));
        Ptr<Message> out;
        EXPECT_EQ(registry->ParsePacket(buffer, false, out), MessageTypeRegistry::Parse_NoMessage);
        EXPECT_FALSE(out);
        // A packet that gave no message still sits at the front, so it is removed before the next
        // parse.
        ASSERT_TRUE(buffer.RemoveFirstPacket());
        ASSERT_EQ(registry->ParsePacket(buffer, false, out), MessageTypeRegistry::Parse_Message);
        EXPECT_STREQ(out->GetTypeName(), "MessageHeartbeat");
    }
}

TEST_F(TransportMessageTest, LengthsThatCannotBeAPacketAreRefused) {
    struct Case {
        u32 declared;
        MessageTypeRegistry::ParseResult expected;
    };
    // Below the 12-byte head or above MaxPacketLength a length is refused at once. Lengths in
    // between are plausible, so they wait for more bytes: 13 declared with 12 held is incomplete,
    // while 12 is whole.
    const Case cases[] = {
        {0, MessageTypeRegistry::Parse_BadLength},
        {4, MessageTypeRegistry::Parse_BadLength},
        {11, MessageTypeRegistry::Parse_BadLength},
        {MessageBuffer::MaxPacketLength + 1, MessageTypeRegistry::Parse_BadLength},
        {0xFFFFFFFF, MessageTypeRegistry::Parse_BadLength},
        {MessageBuffer::MaxPacketLength, MessageTypeRegistry::Parse_Incomplete},
        {13, MessageTypeRegistry::Parse_Incomplete},
        {12, MessageTypeRegistry::Parse_Message},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.declared);
        const u32 words[3] = {c.declared, 3, 0}; // a heartbeat
        MessageBuffer buffer(words, sizeof(words));
        Ptr<Message> out;
        EXPECT_EQ(registry->ParsePacket(buffer, false, out), c.expected);
    }
    // Received bytes never grow a buffer past one longest packet and one receive.
    MessageBuffer buffer;
    buffer.Clear();
    const u8 some[16] = {};
    // The array has 16 bytes, far fewer than the count passed, so the refusal must come before
    // anything is copied.
    EXPECT_FALSE(buffer.Append(some, MessageBuffer::MaxHeldBytes + 1));
    EXPECT_EQ(buffer.GetByteCount(), 0u);
    // A refused append leaves the buffer usable for the next one.
    EXPECT_TRUE(buffer.Append(some, sizeof(some)));
}

TEST_F(TransportMessageTest, UnknownTypesAndNewerVersionsYieldNoMessage) {
    // Type 9 lies one past 8, the blob message's number, and 0xFFFFFFFF is the top of the range.
    // The third packet is a heartbeat, type 3, with version 1 in place of 0.
    const u32 packets[][3] = {{12, 9, 0}, {12, 0xFFFFFFFF, 0}, {12, 3, 1}};
    for (const auto &p : packets) {
        // The loop variable is a reference to an array of three words, so sizeof gives 12. Taken
        // by value it would decay to a pointer and give the pointer's size.
        MessageBuffer buffer(p, sizeof(p));
        Ptr<Message> out;
        EXPECT_EQ(registry->ParsePacket(buffer, false, out), MessageTypeRegistry::Parse_NoMessage);
    }
}

// Sender and receiver both refuse a blob its type's swap does not accept: parts outside the blob,
// or a type that has no swap yet.
TEST_F(TransportMessageTest, BlobsTravelOnlyThroughTheirTypesCheckedSwap) {
    const BlobTypeId files = 774; // one array of word pairs
    const BlobTypeId unswapped = 768;
    // Both blobs start with a count and an offset measured from the offset word at byte 4, so
    // offset 4 means byte 8. The intact blob has one pair there and ends at 16 bytes; the damaged
    // one claims 100 pairs, 800 bytes, in a blob of 8.
    const u32 damaged[2] = {100, 4};
    const u32 intact[4] = {1, 4, 0x11, 0x22};

    Ptr<MessageBlob> blob = Owned(registry->Create<MessageBlob>(nullptr, false));
    EXPECT_FALSE(blob->SetBlobBytes(files, 8, damaged, sizeof(damaged)));
    EXPECT_FALSE(blob->SetBlobBytes(unswapped, 4, intact, 4));
    ASSERT_TRUE(blob->SetBlobBytes(files, 8, intact, sizeof(intact)));
    Ptr<MessageAggregatedBlob> aggregated = Owned(registry->Create<MessageAggregatedBlob>(nullptr, false));
    // Room comes first so that the refusals below are about the blobs: the two records would take
    // 16 and 20 bytes, well within the 100 reserved.
    ASSERT_TRUE(aggregated->Reserve(100));
    EXPECT_FALSE(aggregated->AppendBlob(unswapped, 4, 4, intact));
    EXPECT_FALSE(aggregated->AppendBlob(files, 8, sizeof(damaged), damaged));
    EXPECT_EQ(aggregated->GetUsedSize(), 0u);

    // The same blobs arriving in the foreign order.
    const std::vector<u8> good = PacketOf(*blob);
    EXPECT_EQ(LoadU32(&good[24]), __builtin_bswap32(1u));
    Ptr<Message> out;
    ASSERT_EQ(Parse(good, out), MessageTypeRegistry::Parse_Message);
    EXPECT_EQ(std::memcmp(static_cast<MessageBlob &>(*out).GetBytes(), intact, sizeof(intact)), 0);
    struct Case {
        const char *what;
        BlobTypeId type;
        std::vector<u32> foreignBlob;
    };
    const Case cases[] = {
        {"array outside the blob", files, {__builtin_bswap32(100), __builtin_bswap32(4)}},
        {"type without a swap", unswapped, {__builtin_bswap32(3)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const u32 size = u32(c.foreignBlob.size() * 4);
        // Head, then type, size and shallow size in host order; the blob words behind them are the
        // swapped part. An 8-byte blob gives a length of 12 + 12 + 8 = 32.
        std::vector<u32> single = {12 + 12 + size, 8, 0, c.type, size, size};
        single.insert(single.end(), c.foreignBlob.begin(), c.foreignBlob.end());
        navtest::WriteOrbSeed("orb_packets", std::string("blob ") + c.what, 0, Bytes(single));
        EXPECT_EQ(Parse(Bytes(single), out), MessageTypeRegistry::Parse_NoMessage);
        // In an aggregated message, behind a good record.
        std::vector<u32> packed = {0,      7,    0,   0, navtest::OneWordBlobType, 4, 4, __builtin_bswap32(5),
                                   c.type, size, size};
        packed.insert(packed.end(), c.foreignBlob.begin(), c.foreignBlob.end());
        // Length and record total are filled in once the size is known. With the two-word blob
        // there are 13 words, so 52 bytes, of which 52 - 16 = 36 are records: 16 for the good one
        // and 20 for the bad one.
        packed[0] = u32(packed.size() * 4);
        packed[3] = packed[0] - 16;
        navtest::WriteOrbSeed("orb_packets", std::string("aggregated ") + c.what, 0, Bytes(packed));
        // One bad record costs the whole message, including the good record in front of it.
        EXPECT_EQ(Parse(Bytes(packed), out), MessageTypeRegistry::Parse_NoMessage);
        // Cutting back to the first 8 words leaves the good record alone, 32 bytes with 16 of
        // records. That this parses shows that the second record caused the refusal.
        packed.resize(8);
        packed[0] = 32;
        packed[3] = 16;
        ASSERT_EQ(Parse(Bytes(packed), out), MessageTypeRegistry::Parse_Message);
    }
}

TEST_F(TransportMessageTest, AggregatedRecordsFitTheirCapacityAndIterateInOrder) {
    Ptr<MessageAggregatedBlob> message = Owned(registry->Create<MessageAggregatedBlob>(nullptr, false));
    ASSERT_TRUE(message->Reserve(20));
    EXPECT_GE(message->GetCapacity(), 32u);
    const u32 words[5] = {1, 2, 3, 4, 5};
    // A record is a 12-byte head and its blob, so these two take 16 bytes each and fill 32.
    ASSERT_TRUE(message->AppendBlob(navtest::UnknownBlobType, 4, 4, &words[0]));
    ASSERT_TRUE(message->AppendBlob(navtest::OneWordBlobType, 4, 4, &words[1]));
    // Exactly full: the next record is refused and the message stays as it was.
    ASSERT_EQ(message->GetUsedSize(), message->GetCapacity()) << "capacity " << message->GetCapacity();
    const std::vector<u8> before = PacketOf(*message);
    // Even an empty blob needs its 12-byte head, which a full message has no room for.
    EXPECT_FALSE(message->AppendBlob(navtest::OneWordBlobType, 0, 0, nullptr));
    EXPECT_EQ(PacketOf(*message), before);
    // Growing keeps what is there.
    ASSERT_TRUE(message->Reserve(message->GetCapacity() + 4));
    ASSERT_TRUE(message->AppendBlob(navtest::UnknownBlobType, 0, 4, &words[2]));
    std::vector<std::pair<u32, u32>> seen;
    MessageAggregatedBlob::Record r;
    // The same record is passed back in to find the next one, so the body must not change it.
    for (bool more = message->GetFirstRecord(r); more; more = message->GetNextRecord(r))
        seen.emplace_back(r.typeId, LoadU32(r.bytes));
    EXPECT_EQ(seen, (std::vector<std::pair<u32, u32>>{{navtest::UnknownBlobType, 1},
                                                      {navtest::OneWordBlobType, 2},
                                                      {navtest::UnknownBlobType, 3}}));
}

// The server stores its records as they travel; the packet must be the one the native records give,
// whatever the alignment of each record in the buffer, and the swap still refuses a damaged blob.
TEST_F(TransportMessageTest, RecordsStoredForTheWireWriteTheSamePacket) {
    const BlobTypeId files = 774; // one array of word pairs
    const u32 pairs[4] = {1, 4, 0x11, 0x22};
    const u32 word = 0x01020304;
    struct Blob {
        BlobTypeId type;
        const u32 *words;
        u32 size;
    };
    // Record bytes at offsets 12, 40, 68 and 96 of the buffer: the last one lies aligned.
    const Blob blobs[] = {
        {files, pairs, 16}, {navtest::OneWordBlobType, &word, 4}, {files, pairs, 16}, {files, pairs, 16}};
    Ptr<MessageAggregatedBlob> native = Owned(registry->Create<MessageAggregatedBlob>(nullptr, false));
    Ptr<MessageAggregatedBlob> wire = Owned(registry->Create<MessageAggregatedBlob>(nullptr, false));
    ASSERT_TRUE(native->Reserve(256));
    ASSERT_TRUE(wire->Reserve(256));
    for (const Blob &b : blobs) {
        const IBlobTypeDescriptor *type = BlobRegistry::GetBlobTypeDescriptor(b.type);
        ASSERT_NE(type, nullptr);
        Ptr<BlobHandler> handler;
        // Adopt takes over the reference that CreateBlobHandler hands out, so the handler is
        // released with the pointer at the end of each round.
        handler.Adopt(type->CreateBlobHandler());
        std::memcpy(handler->AllocateBlob(b.size, b.size), b.words, b.size);
        ASSERT_TRUE(native->AppendBlob(b.type, b.size, b.size, b.words));
        // The native message keeps host order until its packet is written, while this one swaps on
        // the way in. Both get the same blobs in the same order, so their packets can be compared
        // byte for byte.
        ASSERT_TRUE(wire->AppendBlobForWire(*type, *handler));
    }
    EXPECT_EQ(PacketOf(*wire), PacketOf(*native));

    // Dereferenced without a check because the loop above has already asserted a descriptor for
    // this type.
    const IBlobTypeDescriptor &type = *BlobRegistry::GetBlobTypeDescriptor(files);
    Ptr<BlobHandler> damaged;
    damaged.Adopt(type.CreateBlobHandler());
    const u32 outside[2] = {100, 4};
    std::memcpy(damaged->AllocateBlob(8, 8), outside, 8);
    // The four records take 28 + 16 + 28 + 28 = 100 of at least 256 bytes, so neither refusal
    // below is for lack of room.
    const u32 used = wire->GetUsedSize();
    EXPECT_FALSE(wire->AppendBlobForWire(type, *damaged));
    // One message holds records of one order only.
    EXPECT_FALSE(wire->AppendBlob(navtest::OneWordBlobType, 4, 4, &word));
    EXPECT_EQ(wire->GetUsedSize(), used);
}

TEST(MessagePortPlatform, NamesTheElevenPlatformsAndNothingElse) {
    const char *const names[] = {"Unkown", "Windows", "Mac",    "Linux", "Xbox360", "Ps3",   "Wii",
                                 "3DS",    "Android", "Iphone", "Ngp",   "WiiU",    "Unkown"};
    // Codes 1 to 11 have a name. Running to 12 tests the first code past the end, which gives the
    // same text as 0.
    for (u32 code = 0; code <= 12; ++code)
        EXPECT_STREQ(MessagePort::PlatformName(code), names[code]) << code;
    EXPECT_STREQ(MessagePort::PlatformName(0xFFFFFFFF), "Unkown");
}

} // namespace
#endif
