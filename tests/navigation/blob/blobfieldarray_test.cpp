/*
 * Writes named fields into a BlobFieldArray blob and reads them back through a second mapping. A
 * BlobFieldsMapping ties names to the addresses of variables: the builder takes the values from
 * there, and ReadFromBlob stores into the variables whose name and type match an entry. Unmatched
 * or damaged entries leave their variable alone and ReadFromBlob still returns true, so the tests
 * look at the variables and the log to see what was read. The fixture's handler keeps the blob
 * alive while a test uses its root.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/blob/blobfieldarray.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/navdata/sectordescriptor.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"
#include "wendralruntime/strings/string.h"

#include <cstring>

using namespace Ostra;
using navtest::BaseSystemTest;

namespace {
class BlobFieldArrayTest : public BaseSystemTest {
protected:
    // The handler is a member and would otherwise live until the fixture object is destroyed,
    // after the base class has torn down; resetting it first gives the blob back before that.
    void TearDown() override {
        handler.Reset();
        BaseSystemTest::TearDown();
    }
    // The returned root points into the blob held by handler, so it is usable only while that
    // handler keeps it. It is null if the build fails.
    const BlobFieldArray *Write(const BlobFieldsMapping &mapping, const char *name = "Record") {
        handler.Adopt(new TypedBlobHandler<BlobFieldArray>());
        BlobFieldArrayBuilder builder(name, mapping);
        return builder.Build(*handler);
    }
    u32 DeepSize() const { return handler->GetDeepSize(); }

    Ptr<TypedBlobHandler<BlobFieldArray>> handler;
};

const char *Text(const BlobArray<char> &a) {
    return a.GetValues();
}
} // namespace

TEST_F(BlobFieldArrayTest, EmptyMappingWritesANameAndThreeEmptyArrays) {
    BlobFieldsMapping mapping;
    const BlobFieldArray *root = Write(mapping, "Empty");
    ASSERT_NE(root, nullptr);
    // The root is four arrays of 8 bytes; "Empty" with its NUL is 6 bytes, padded to 8.
    EXPECT_EQ(DeepSize(), 32u + 8u);
    EXPECT_STREQ(Text(root->m_name), "Empty");
    // Covers the six words behind the name's header, the count and offset of the three other
    // arrays, which must be zero when nothing was added.
    for (u32 at = 8; at < 32; at += 4)
        EXPECT_EQ(LoadU32(reinterpret_cast<const u8 *>(root) + at), 0u) << at;
}

TEST_F(BlobFieldArrayTest, ValuesTravelByName) {
    u32 count = 7, kind = 3;
    float scale = 2.5f;
    bool on = true, off = false;
    String title("walkable");
    OvGuid zero;
    u32 a = 1, b = 2, c = 3;
    // A multi field gathers separate variables under one name, so it takes an array of pointers to
    // them instead of one address.
    void *const triple[3] = {&a, &b, &c};
    BlobFieldsMapping out;
    out.AddField32(BlobFieldsMapping::FieldType_UInt, "Count", &count);
    out.AddField32(BlobFieldsMapping::FieldType_UInt, "Kind", &kind);
    out.AddField32(BlobFieldsMapping::FieldType_Float, "Scale", &scale);
    out.AddField32(BlobFieldsMapping::FieldType_Flag, "On", &on);
    out.AddField32(BlobFieldsMapping::FieldType_Flag, "Off", &off);
    out.AddString("Title", &title);
    out.AddGuid("Guid", &zero);
    out.AddMultiField32(BlobFieldsMapping::FieldType_UInt, "Triple", "abc", triple, 3);
    const BlobFieldArray *root = Write(out);
    ASSERT_NE(root, nullptr);

    // Flags are stored as 0 or 1; the GUID as its text.
    ASSERT_EQ(root->m_fields32.GetCount(), 5u);
    EXPECT_EQ(root->m_fields32.GetValues()[3].m_value, 1u);
    EXPECT_EQ(root->m_fields32.GetValues()[4].m_value, 0u);
    // Strings and GUIDs share one array in the order they were added, so index 0 is Title and
    // index 1 is Guid.
    EXPECT_STREQ(Text(root->m_strings.GetValues()[1].m_value), "00000000-0000-0000-0000-000000000000");

    u32 count2 = 0, kindWrongType = 0, caseDiffers = 0;
    float scale2 = 0;
    bool on2 = false, off2 = true;
    String title2;
    // Starts out invalid because the stored GUID is all zeros, the same as a default OvGuid; only
    // a real read can make the later comparison hold.
    OvGuid guid2 = OvGuid::GetInvalidGuid();
    // The 9s mark the slots that were not written: five are offered, three are stored, so the last
    // two must keep their 9.
    u32 v[5] = {9, 9, 9, 9, 9};
    void *const five[5] = {&v[0], &v[1], &v[2], &v[3], &v[4]};
    BlobFieldsMapping in;
    in.AddField32(BlobFieldsMapping::FieldType_UInt, "Count", &count2);
    in.AddField32(BlobFieldsMapping::FieldType_Float, "Kind", &kindWrongType); // another type: ignored
    in.AddField32(BlobFieldsMapping::FieldType_UInt, "count", &caseDiffers);   // another name: ignored
    in.AddField32(BlobFieldsMapping::FieldType_Float, "Scale", &scale2);
    in.AddField32(BlobFieldsMapping::FieldType_Flag, "On", &on2);
    in.AddField32(BlobFieldsMapping::FieldType_Flag, "Off", &off2);
    in.AddString("Title", &title2);
    in.AddGuid("Guid", &guid2);
    in.AddMultiField32(BlobFieldsMapping::FieldType_UInt, "Triple", nullptr, five, 5);
    // Kind and count find no match, yet the result is true: a field that is not found is no
    // failure.
    EXPECT_TRUE(in.ReadFromBlob(*root, DeepSize()));
    EXPECT_EQ(count2, 7u);
    EXPECT_EQ(kindWrongType, 0u);
    EXPECT_EQ(caseDiffers, 0u);
    EXPECT_EQ(scale2, 2.5f);
    EXPECT_TRUE(on2);
    EXPECT_FALSE(off2);
    EXPECT_EQ(title2, "walkable");
    EXPECT_EQ(guid2, OvGuid());
    EXPECT_EQ(v[0] + v[1] + v[2], 6u);
    EXPECT_EQ(v[3], 9u); // only three were stored
    // The reading mapping gave no label, so this one came from the blob.
    EXPECT_STREQ(in.GetMultiFields()[0].label, "abc");
    // Only the size mismatch of Triple is logged; the wrong type and the differing case pass
    // silently.
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(
        log.seen[0].second.rfind("Warning: Mapping for MultiField32 named Triple is bigger than expected "
                                 "(mapping:5 > content:3), some values won't be initialized [",
                                 0),
        0u);

    u32 w[2] = {0, 0};
    void *const two[2] = {&w[0], &w[1]};
    BlobFieldsMapping smaller;
    // The opposite mismatch: two variables for three stored values. The first two are filled and
    // the third value is dropped with a warning.
    smaller.AddMultiField32(BlobFieldsMapping::FieldType_UInt, "Triple", nullptr, two, 2);
    smaller.ReadFromBlob(*root, DeepSize());
    EXPECT_EQ(w[1], 2u);
    EXPECT_TRUE(log.Saw("is smaller than expected (mapping:2 < content:3), some values won't be read"));
}

TEST_F(BlobFieldArrayTest, GuidTextsMustHaveTheirFullLength) {
    OvGuid guid;
    // Byte i becomes 0x10 * i + 0x0A, so the bytes run 0A, 1A up to FA, and a swapped or skipped
    // byte would show in the text.
    for (u8 i = 0; i < 16; ++i)
        guid.m_bytes[i] = u8(0x10 * i + 0x0A);
    char text[OvGuid::TextSize + 1];
    guid.ToString(text);
    EXPECT_STREQ(text, "0A1A2A3A-4A5A-6A7A-8A9A-AABACADAEAFA");
    OvGuid back;
    // Text is written in upper case but accepted in lower case too.
    EXPECT_TRUE(back.FromString("0a1a2a3a-4a5a-6a7a-8a9a-aabacadaeafa"));
    EXPECT_EQ(back, guid);
    // In turn one digit short, one digit too long, empty, and of the right length but with a last
    // character that is not a hex digit.
    const char *bad[] = {"0A1A2A3A-4A5A-6A7A-8A9A-AABACADAEAF", "0A1A2A3A-4A5A-6A7A-8A9A-AABACADAEAFA0", "",
                         "0A1A2A3A-4A5A-6A7A-8A9A-AABACADAEAFG"};
    for (const char *b : bad) {
        OvGuid untouched = guid;
        EXPECT_FALSE(untouched.FromString(b)) << b;
        EXPECT_EQ(untouched, guid);
    }
}

TEST_F(BlobFieldArrayTest, DamagedArraysAreSkipped) {
    u32 count = 7;
    String title("x");
    BlobFieldsMapping out;
    out.AddField32(BlobFieldsMapping::FieldType_UInt, "Count", &count);
    out.AddString("Title", &title);
    // Write returns a const root; the cast lets the test damage the blob in the handler's buffer.
    BlobFieldArray *root = const_cast<BlobFieldArray *>(Write(out));
    ASSERT_NE(root, nullptr);
    root->m_fields32.GetValues()[0].m_name.m_offset = 0x40000000; // the name lies outside
    // "x" is stored as two chars, so overwriting the second leaves no terminator within the count,
    // and the string must not be read on past it.
    root->m_strings.GetValues()[0].m_value.GetValues()[1] = 'y';  // the value loses its NUL
    u32 count2 = 0;
    String title2("kept");
    BlobFieldsMapping in;
    in.AddField32(BlobFieldsMapping::FieldType_UInt, "Count", &count2);
    in.AddString("Title", &title2);
    EXPECT_TRUE(in.ReadFromBlob(*root, DeepSize()));
    EXPECT_EQ(count2, 0u);
    EXPECT_EQ(title2, "kept");
    // The count now claims far more strings than the blob can hold, so the array as a whole has to
    // be rejected by its size.
    root->m_strings.m_count = 1000;
    EXPECT_TRUE(in.ReadFromBlob(*root, DeepSize()));
    // The root alone takes 32 bytes, so with a size of 16 none of its fields may be relied on. The
    // answer is still true.
    EXPECT_TRUE(in.ReadFromBlob(*root, 16)); // too short for its root
}

// Found by the blob file fuzzer: an offset that lands inside the blob but off the elements'
// alignment must not be read as an array.
TEST_F(BlobFieldArrayTest, MisalignedArrayIsSkipped) {
    u32 count = 7;
    BlobFieldsMapping out;
    out.AddField32(BlobFieldsMapping::FieldType_UInt, "Count", &count);
    BlobFieldArray *root = const_cast<BlobFieldArray *>(Write(out));
    ASSERT_NE(root, nullptr);
    // Moves the start of the array by a single byte, which breaks the 4-byte alignment of its
    // elements. The stored 7 must then not arrive, and count2 keeps its 0.
    root->m_fields32.m_offset += 1;
    u32 count2 = 0;
    BlobFieldsMapping in;
    in.AddField32(BlobFieldsMapping::FieldType_UInt, "Count", &count2);
    EXPECT_TRUE(in.ReadFromBlob(*root, DeepSize()));
    EXPECT_EQ(count2, 0u);
}

TEST_F(BlobFieldArrayTest, SectorDescriptorIsAFieldArray) {
    SectorDescriptor sector;
    sector.m_sectorName = "North";
    sector.m_generatorRelativeOutputDirectory = "out/north";
    sector.m_databaseIndex = 3;
    Ptr<TypedBlobHandler<SectorDescriptorBlob>> blob;
    blob.Adopt(new TypedBlobHandler<SectorDescriptorBlob>());
    SectorDescriptorBlobBuilder builder(sector);
    const SectorDescriptorBlob *root = builder.Build(*blob);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(Text(root->m_fields.m_name), "SectorDescriptor");
    SectorDescriptor back;
    BlobFieldsMapping mapping;
    // The mapping refers to the members of back, so reading fills that object directly and it must
    // outlive the mapping.
    back.FillBlobFieldsMapping(mapping);
    mapping.ReadFromBlob(root->m_fields, blob->GetDeepSize());
    EXPECT_EQ(back.m_sectorName, "North");
    EXPECT_EQ(back.m_generatorRelativeOutputDirectory, "out/north");
    EXPECT_EQ(back.m_databaseIndex, 3u);
}
