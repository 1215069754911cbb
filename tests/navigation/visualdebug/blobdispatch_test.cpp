/*
 * Follows blobs from raw bytes, blob messages and aggregated records through a BlobMessageHandler
 * to the receiver set for their type id, including what is logged when there is none. It also
 * checks the statistics fields built for display and the byte swapping and size checks a blob
 * passes before it travels. Reference counts are compared after dispatch, because a receiver
 * releases the message it is handed.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/blobtypedescriptor.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/navdata/navgrapharrayblobs.h"
#include "wendralruntime/visualdebug/blobmessagehandler.h"
#include "wendralruntime/visualdebug/statfields.h"
#include "wendralruntime/visualdebug/transport/messageblob.h"

#include <cstring>

using namespace Ostra;

namespace {

using BlobDispatchTest = navtest::BaseSystemTest;

// Ends the report for a registered type, whose repeats are mostly left out; the report for an
// unregistered name space comes without it.
constexpr const char *Suffix = "\t<This message is not printed for all occurences>";

// Notes what arrives and in which order. Receive gives back the reference it was handed, so
// whoever dispatches must have taken one for it.
struct CountingReceiver final : IBlobReceiver {
    std::vector<std::pair<u32, u32>> seen; // first word, size
    void Receive(Message *message, const void *bytes, u32 size) override {
        u32 word = 0;
        // A blob shorter than one word is recorded with word 0 instead of being read past its end.
        if (size >= 4) std::memcpy(&word, bytes, 4);
        seen.emplace_back(word, size);
        message->Release();
    }
};

// Picks the reports out of everything captured and checks the level of each on the way, so callers
// only compare texts.
std::vector<std::string> MissingReceiverLines(const navtest::CapturingLog &log) {
    std::vector<std::string> lines;
    for (const auto &s : log.seen)
        if (s.second.find("No receiver is associated") != std::string::npos) {
            EXPECT_EQ(s.first, LogMessageId_Info);
            lines.push_back(s.second);
        }
    return lines;
}

} // namespace

TEST_F(BlobDispatchTest, ReceiverGetsTheBytesAndGivesTheMessageBack) {
    const BlobTypeId id = BlobTypeTraits<LodMaxBlob>::typeId;
    Ptr<BlobMessageHandler> handler;
    handler.Adopt(new BlobMessageHandler());
    Ptr<CountingReceiver> receiver;
    receiver.Adopt(new CountingReceiver());
    ASSERT_TRUE(handler->SetReceiver(id, receiver.Get()));
    Ptr<MessageBlob> message;
    message.Adopt(new MessageBlob());
    const u32 bytes[4] = {7, 0, 0, 0};
    ASSERT_TRUE(message->SetBlobBytes(id, 16, bytes, 16));
    handler->Handle(message.Get());
    ASSERT_EQ(receiver->seen.size(), 1u);
    EXPECT_EQ(receiver->seen[0], std::make_pair(7u, 16u));
    // The receiver released the message once, yet the adopted reference is still there: handling
    // took one of its own for the call.
    EXPECT_EQ(message->GetRefCount(), 1);
}

TEST_F(BlobDispatchTest, MissingReceiverIsSilentUnlessWarnedThenEveryTenThousandAndOne) {
    const BlobTypeId id = BlobTypeTraits<LogBlob>::typeId;
    const u32 bytes[3] = {0, 0, 0};
    Ptr<BlobMessageHandler> handler;
    handler.Adopt(new BlobMessageHandler());
    DispatchBlob(*handler, nullptr, id, bytes, 12);
    // With warnings off, a missing receiver leaves no trace, neither a log line nor a placeholder
    // in the handler.
    EXPECT_EQ(handler->FindReceiver(id), nullptr);
    EXPECT_TRUE(log.seen.empty());

    handler->SetWarnOnMissingReceiver(true);
    std::vector<u32> loggedAt;
    // Reports come at blob 1 and blob 10002, a distance of 10001. The next would be due at 20003,
    // so a run of 20001 must show exactly two.
    for (u32 blob = 1; blob <= 20001; ++blob) {
        // The log is only compared by size, which ties each new line to the number of the blob
        // that caused it.
        const size_t before = log.seen.size();
        DispatchBlob(*handler, nullptr, id, bytes, 12);
        if (log.seen.size() != before) loggedAt.push_back(blob);
    }
    EXPECT_EQ(loggedAt, (std::vector<u32>{1, 10002}));
    const std::vector<std::string> lines = MissingReceiverLines(log);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string &line : lines)
        EXPECT_EQ(line,
                  std::string("No receiver is associated to BlobType 'LogBlob' (Namespace 0, Category 3, "
                              "BlobEnum 1)") +
                      Suffix + "\n");
    // The handler now has a receiver of its own for this type, although the test set none; it is
    // the placeholder that keeps repeats quiet.
    EXPECT_NE(handler->FindReceiver(id), nullptr);

    // A name space nobody registered keeps no placeholder: every blob is reported, unnamed.
    log.seen.clear();
    // An id packs the name space above bit 16, the category in bits 8 to 15 and the number in the
    // low byte. LogBlob's 769 is 3 * 256 + 1, hence category 3, number 1 in the text above.
    const BlobTypeId foreign = (200u << 16) | (1u << 8) | 2u;
    DispatchBlob(*handler, nullptr, foreign, bytes, 12);
    DispatchBlob(*handler, nullptr, foreign, bytes, 12);
    const std::vector<std::string> unnamed = MissingReceiverLines(log);
    ASSERT_EQ(unnamed.size(), 2u);
    EXPECT_EQ(unnamed[0],
              "No receiver is associated to BlobType '<Unknown>' (Namespace 200, Category 1, BlobEnum 2)\n");
}

TEST_F(BlobDispatchTest, BlobMessagesAndAggregatedRecordsReachTheirReceiversInOrder) {
    const BlobTypeId first = BlobTypeTraits<LodMaxBlob>::typeId;
    const BlobTypeId second = BlobTypeTraits<OvGuid>::typeId;
    Ptr<BlobMessageHandler> handler;
    handler.Adopt(new BlobMessageHandler());
    Ptr<CountingReceiver> a, b;
    a.Adopt(new CountingReceiver());
    b.Adopt(new CountingReceiver());
    ASSERT_TRUE(handler->SetReceiver(first, a.Get()));
    ASSERT_TRUE(handler->SetReceiver(second, b.Get()));

    Ptr<MessageAggregatedBlob> aggregated;
    aggregated.Adopt(new MessageAggregatedBlob());
    ASSERT_TRUE(aggregated->Reserve(256));
    // The records alternate between the two types, so each receiver must get only its own, in the
    // order they were appended: 1 and 3 for the first, 2 for the second.
    const u32 one[4] = {1, 0, 0, 0}, two[4] = {2, 0, 0, 0}, three[4] = {3, 0, 0, 0};
    ASSERT_TRUE(aggregated->AppendBlob(first, 16, 16, one));
    ASSERT_TRUE(aggregated->AppendBlob(second, 16, 16, two));
    ASSERT_TRUE(aggregated->AppendBlob(first, 16, 16, three));
    DispatchAggregatedBlob(*handler, *aggregated);
    EXPECT_EQ(a->seen, (std::vector<std::pair<u32, u32>>{{1, 16}, {3, 16}}));
    EXPECT_EQ(b->seen, (std::vector<std::pair<u32, u32>>{{2, 16}}));
    // Three Receive calls each released a message, and the aggregated one still has just its
    // adopted reference.
    EXPECT_EQ(aggregated->GetRefCount(), 1);
}

// The average is a whole-number division, so 1 and 2 give 3 / 2 = 1, and with no values it stays 0
// instead of dividing by zero.
TEST(SumCountAverage, AccumulatesInIntegers) {
    struct Case {
        std::vector<u32> values;
        u32 sum, count, average, minimum, maximum;
    };
    const Case cases[] = {{{10, 20, 30}, 60, 3, 20, 10, 30}, {{1, 2}, 3, 2, 1, 1, 2}, {{}, 0, 0, 0, 0, 0}};
    for (const Case &c : cases) {
        SumCountAverage s("Blob");
        for (u32 v : c.values)
            s.Add(v);
        EXPECT_EQ(s.sum, c.sum);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.average, c.average);
        EXPECT_EQ(s.minimum, c.minimum);
        EXPECT_EQ(s.maximum, c.maximum);
        // The value list points at the object's own members, so whoever reads through it sees
        // later additions without building the list again.
        EXPECT_EQ(s.values[0], &s.sum);
        EXPECT_EQ(s.values[2], &s.average);
    }
    SumCountAverage s("Blob");
    s.UpdateMinMax(5);
    s.UpdateMinMax(9);
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(s.minimum, 9u); // with no count each value starts the extremes again
    // The count is still 0, so 4 replaces both extremes and the earlier 9 is forgotten. The 12
    // that follows raises the maximum only and is not counted.
    s.Add(4);
    s.UpdateMinMax(12);
    EXPECT_EQ(s.minimum, 4u);
    EXPECT_EQ(s.maximum, 12u);
    EXPECT_EQ(s.count, 1u);
}

TEST_F(BlobDispatchTest, GroupFieldsPointAtTheGroupsValuesByKind) {
    StatGroup group;
    group.name = "Group";
    group.floatEntries.PushBack({String("f"), 2.5f});
    group.intEntries.PushBack({String("i"), -3});
    group.uintEntries.PushBack({String("u"), 7u});
    group.textEntries.PushBack({String("t"), String("text")});
    group.multiEntries.PushBack({String("m"), 1.0f, 2.0f, 3.0f, 0.5f});

    FieldArray fields;
    ASSERT_TRUE(BuildGroupFields(group, fields));
    ASSERT_EQ(fields.fields32.GetSize(), 3u);
    // The fields come out as signed, unsigned, then float, whatever order the group was filled in;
    // the first number is the kind each one is tagged with.
    const std::pair<u32, std::string> kinds[] = {{1, "i"}, {2, "u"}, {3, "f"}};
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(fields.fields32[k].kind, kinds[k].first);
        EXPECT_EQ(fields.fields32[k].name, kinds[k].second);
    }
    // Fields hold addresses inside the group's arrays, not copies. The group must outlive them,
    // and its arrays must not grow afterwards, since growing may move the entries.
    EXPECT_EQ(fields.fields32[2].value, &group.floatEntries[0].value);
    ASSERT_EQ(fields.strings.GetSize(), 1u);
    EXPECT_EQ(fields.strings[0].text, &group.textEntries[0].text);
    ASSERT_EQ(fields.multiFields.GetSize(), 1u);
    const FieldArray::MultiField &m = fields.multiFields[0];
    // The labels and the value pointers run in parallel: current is first and minimum last, so
    // changing one order means changing the other.
    EXPECT_STREQ(m.labels, "Cur|Avg|Max|Min");
    EXPECT_EQ(m.kind, 3u);
    ASSERT_EQ(m.values.GetSize(), 4u);
    EXPECT_EQ(m.values[0], &group.multiEntries[0].current);
    EXPECT_EQ(m.values[3], &group.multiEntries[0].minimum);

    BlobFieldsMapping mapping;
    fields.FillMapping(mapping);
    EXPECT_EQ(mapping.GetFields32().GetSize(), 3u);
    EXPECT_EQ(mapping.GetMultiFields()[0].count, 4u);
}

TEST_F(BlobDispatchTest, NavGraphArraysTravelWithTheirGraphsAndDamagedOnesDoNot) {
    // {element id, database index, one copy}, then the copy: a 36-byte nav graph root, arrays empty.
    std::vector<u32> words(6 + 9, 0);
    words[0] = 5;
    words[1] = 1;
    words[2] = 1; // one copy
    // An offset counts from its own position: this one sits at byte 12, so 4 leads to byte 16, the
    // copy's header. The one at byte 20 leads to byte 24, where the graph's 36 bytes run to the
    // end of the 60.
    words[3] = 4; // its header right behind
    words[4] = 36;
    words[5] = 4; // the copy's bytes behind its header
    words[6] = 0x01020304u;
    const BlobTypeId id = BlobTypeTraits<NavGraphArray>::typeId;
    const u32 size = u32(words.size() * 4);
    const std::vector<u32> original = words;
    EXPECT_TRUE(SwapBlobOfType<NavGraphArray>(Endianness_NativeToForeign, words.data(), size));
    EXPECT_EQ(words[0], 0x05000000u);
    EXPECT_EQ(words[6], 0x04030201u); // the graph's own first word
    // On the way back, counts and offsets must be made native before they are followed; the full
    // comparison shows that none was missed or swapped twice.
    EXPECT_TRUE(SwapBlobOfType<NavGraphArray>(Endianness_ForeignToNative, words.data(), size));
    EXPECT_EQ(words, original);

    Ptr<MessageBlob> message;
    message.Adopt(new MessageBlob());
    // The intact blob is accepted first, so the refusal below can only come from the two words
    // changed in between.
    EXPECT_TRUE(message->SetBlobBytes(id, 16, words.data(), size));
    words[7] = 3; // the graph's name: three characters past the end
    // This offset sits at byte 32, so it points to byte 1032 of a 60-byte blob.
    words[8] = 1000;
    EXPECT_FALSE(message->SetBlobBytes(id, 16, words.data(), size));
}

TEST_F(BlobDispatchTest, ServerBlobsSwapTheirWordsAndKeepTheirCharacters) {
    struct Case {
        const char *name;
        BlobTypeId id;
        std::vector<u32> words;
        // Marks which words must change: numbers are reversed, while text bytes have no byte order
        // and stay as they are.
        std::vector<bool> swapped; // per word
    };
    const Case cases[] = {
        {"end of frame", 768, {1, 2, 3}, {true, true, true}},
        {"camera", 776, std::vector<u32>(10, 0x01020304u), std::vector<bool>(10, true)},
        {"camera attitude", 782, std::vector<u32>(13, 0x01020304u), std::vector<bool>(13, true)},
        // {four characters behind the header, offset 8}, the id, then the text "abc\0".
        {"log", 769, {4, 8, 0x1000, 0x00636261u}, {true, true, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const IBlobTypeDescriptor *descriptor = BlobRegistry::GetBlobTypeDescriptor(c.id);
        ASSERT_NE(descriptor, nullptr);
        std::vector<u32> words = c.words;
        const u32 size = u32(words.size() * 4);
        ASSERT_TRUE(descriptor->DoSwapEndianness(Endianness_NativeToForeign, words.data(), size));
        for (size_t i = 0; i < words.size(); ++i)
            EXPECT_EQ(words[i], c.swapped[i] ? __builtin_bswap32(c.words[i]) : c.words[i]) << i;
        ASSERT_TRUE(descriptor->DoSwapEndianness(Endianness_ForeignToNative, words.data(), size));
        EXPECT_EQ(words, c.words);
        // One word short, the blob cannot travel.
        Ptr<MessageBlob> message;
        message.Adopt(new MessageBlob());
        // For the log blob, 12 bytes cut off the text that its header places at byte 12; for the
        // others the fixed part itself is short.
        EXPECT_FALSE(message->SetBlobBytes(c.id, size - 4, words.data(), size - 4));
    }
}
