/*
 * Builds blobs with small test builders and checks their bytes, sizes and nesting. A builder
 * describes its blob in DoBuild through calls such as CopyArray, AllocArray and BuildNested; Build
 * runs it and leaves the result in a handler. A BlobArray is a count word followed by an offset
 * word, the offset is counted from its own field, and payloads lie behind the root, padded to 4
 * bytes. DoBuild also has to work while IsWriting() is false, so direct stores are guarded by that
 * check. The last two tests cover a refused allocation and which buffers a handler owns.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/memory/memoryheap.h"

#include <cstring>
#include <vector>

using namespace Ostra;
using navtest::BaseSystemTest;

namespace {
// The root takes 44 bytes: the tag at 0, then five arrays of 8 bytes each, from empty at 4 to
// defaults at 36. The layout test reads these positions as plain words, so adding or moving a
// field shifts the numbers there.
struct ArraysRoot {
    u32 tag = 0xA1B2C3D4u;
    BlobArray<u8> empty;
    BlobArray<u8> fiveBytes;
    BlobArray<u16> threeHalves;
    BlobArray<char> text;
    BlobArray<u16> defaults; // elements that default to 0xFFFF
};

// Has the size of a u16 but defaults to 0xFFFF, so an array of it shows whether fresh elements get
// their default value instead of zero.
struct Index16 {
    u16 value = 0xFFFF;
};

struct Inner {
    BlobArray<u32> values;
};
struct Middle {
    u32 id = 0;
    BlobArray<char> inner; // an Inner blob
    BlobArray<char> name;
};
// A child is a complete Middle blob held as chars, so its count is a size in bytes. It stays
// readable inside its parent because its offsets are relative to their own fields.
struct Outer {
    BlobArray<BlobArray<char>> children; // Middle blobs
};
} // namespace

// A template of Ostra cannot be specialised inside the unnamed namespace, so that namespace is
// closed before this and reopened after. The specialisation has to stand ahead of the first use of
// TypedBlobHandler<ArraysRoot>.
template <> struct Ostra::BlobTypeTraits<ArraysRoot> {
    static constexpr const char *name = "ArraysRoot";
    static constexpr BlobTypeId typeId = 0x7F00;
    static constexpr u32 version = 0;
    static constexpr bool swappable = false;
};
// Inner and Middle have no traits: they are only built nested, and no handler is typed on them.
template <> struct Ostra::BlobTypeTraits<Outer> {
    static constexpr const char *name = "Outer";
    static constexpr BlobTypeId typeId = 0x7F01;
    static constexpr u32 version = 0;
    static constexpr bool swappable = false;
};

namespace {
// The inherited constructors let a test hand in a heap, as the refused allocation test does. The
// arrays are added in field order, which fixes where their payloads land.
class ArraysBuilder final : public BlobBuilder<ArraysRoot> {
public:
    using BlobBuilder::BlobBuilder;
    void DoBuild() override {
        ArraysRoot *r = GetRoot();
        const u8 five[5] = {1, 2, 3, 4, 5};
        const u16 three[3] = {7, 8, 9};
        // A null source is fine with a count of 0; the field must then read {0, 0}.
        CopyArray(BlobField(r, &ArraysRoot::empty), static_cast<const u8 *>(nullptr), 0);
        CopyArray(BlobField(r, &ArraysRoot::fiveBytes), five, 5);
        CopyArray(BlobField(r, &ArraysRoot::threeHalves), three, 3);
        CopyString(BlobField(r, &ArraysRoot::text), "abc");
        // The field is declared as u16, so it is viewed as an array of Index16 to make AllocArray
        // use that type's default.
        auto *defaults = reinterpret_cast<BlobArray<Index16> *>(BlobField(r, &ArraysRoot::defaults));
        AllocArray(defaults, 2);
    }
};

// Writes m_n values of the form 100 * m_n + i, so 3 gives 300, 301 and 302 and a value tells which
// blob it came from.
class InnerBuilder final : public BlobBuilder<Inner> {
public:
    explicit InnerBuilder(u32 n) : m_n(n) {}
    void DoBuild() override {
        u32 *v = AllocArray(BlobField(GetRoot(), &Inner::values), m_n);
        // The pointer from AllocArray may be stored through only while writing; without this check
        // the loop would also run in a pass that has no blob to fill.
        if (IsWriting())
            for (u32 i = 0; i < m_n; ++i)
                v[i] = 100 * m_n + i;
    }
    u32 m_n;
};

class MiddleBuilder final : public BlobBuilder<Middle> {
public:
    explicit MiddleBuilder(u32 id) : m_id(id) {}
    void DoBuild() override {
        Middle *m = GetRoot();
        if (IsWriting()) m->id = m_id;
        InnerBuilder inner(m_id);
        BuildNested(BlobField(m, &Middle::inner), inner);
        // The two names differ in padded size: "one" takes 4 bytes with its NUL, "three" takes 6
        // and is padded to 8.
        CopyString(BlobField(m, &Middle::name), m_id == 1 ? "one" : "three");
    }
    u32 m_id;
};

class OuterBuilder final : public BlobBuilder<Outer> {
public:
    using BlobBuilder::BlobBuilder;
    void DoBuild() override {
        BlobArray<char> *children = AllocArray(BlobField(GetRoot(), &Outer::children), 2);
        for (u32 i = 0; i < 2; ++i) {
            // Gives the ids 1 and 3, which also set the number of values in the Inner blob, so the
            // two children differ in size.
            MiddleBuilder middle(2 * i + 1);
            BuildNested(BlobElement(children, i), middle);
        }
    }
};

// Refuses every growth past the limit.
struct Refuse final : HeapLimitHandler {
    bool OnLimitExceeded(MemoryHeap *, uptr) override { return false; }
};

const u8 *Bytes(const void *p) {
    return static_cast<const u8 *>(p);
}
// The position is in bytes, not in words, and need not be a multiple of 4.
u32 Word(const void *blob, u32 at) {
    return LoadU32(Bytes(blob) + at);
}

using BlobBuilderTest = BaseSystemTest;
} // namespace

TEST_F(BlobBuilderTest, ArraysFollowTheLayoutRules) {
    Ptr<TypedBlobHandler<ArraysRoot>> handler;
    handler.Adopt(new TypedBlobHandler<ArraysRoot>());
    ArraysBuilder builder;
    ArraysRoot *root = builder.Build(*handler);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(static_cast<void *>(root), handler->GetBlob());
    // 44 bytes of root, then 8 + 8 + 4 + 4 bytes of payloads.
    ASSERT_EQ(handler->GetDeepSize(), 44u + 24u);
    EXPECT_EQ(handler->GetShallowSize(), handler->GetDeepSize());
    const void *b = root;
    EXPECT_EQ(Word(b, 0), 0xA1B2C3D4u);
    EXPECT_EQ(Word(b, 4), 0u); // the empty array: {0, 0}
    EXPECT_EQ(Word(b, 8), 0u);
    EXPECT_EQ(Word(b, 12), 5u);        // five bytes at 44
    EXPECT_EQ(Word(b, 16), 44u - 16u); // counted from the offset field
    // The three zeros are the padding that brings five bytes up to 8; they must be cleared, not
    // left over from the heap.
    const u8 fivePadded[8] = {1, 2, 3, 4, 5, 0, 0, 0};
    EXPECT_EQ(std::memcmp(Bytes(b) + 44, fivePadded, 8), 0);
    EXPECT_EQ(Word(b, 20), 3u); // three halves at 52, padded to 8 bytes
    EXPECT_EQ(Word(b, 24), 52u - 24u);
    EXPECT_EQ(root->threeHalves.GetValues()[2], 9);
    // The three halves end at 58, and the low half of this word is the two padding bytes before
    // the text at 60.
    EXPECT_EQ(LoadU32(Bytes(b) + 58) & 0xFFFF, 0u);
    EXPECT_EQ(Word(b, 28), 4u); // "abc" with its NUL
    EXPECT_STREQ(root->text.GetValues(), "abc");
    EXPECT_EQ(Word(b, 36), 2u); // defaults at 64
    EXPECT_EQ(root->defaults.GetValues()[0], 0xFFFF);
    EXPECT_EQ(root->defaults.GetValues()[1], 0xFFFF);

    // The blob is relocatable: a copy anywhere reads the same.
    std::vector<u32> copy(handler->GetDeepSize() / 4 + 1);
    // The copy starts one word into the vector, so it sits at another address but keeps the 4-byte
    // alignment the arrays need.
    std::memcpy(copy.data() + 1, root, handler->GetDeepSize());
    const auto *moved = reinterpret_cast<const ArraysRoot *>(copy.data() + 1);
    EXPECT_EQ(moved->fiveBytes.GetValues()[4], 5);
    EXPECT_STREQ(moved->text.GetValues(), "abc");
}

TEST_F(BlobBuilderTest, PayloadRightBehindItsHeaderHasOffsetFour) {
    struct OneArray {
        BlobArray<u32> values;
    };
    struct OneArrayBuilder final : BlobBuilder<OneArray> {
        void DoBuild() override {
            const u32 v[2] = {1, 2};
            CopyArray(BlobField(GetRoot(), &OneArray::values), v, 2);
        }
    };
    Ptr<TypedBlobHandler<ArraysRoot>> handler;
    handler.Adopt(new TypedBlobHandler<ArraysRoot>());
    OneArrayBuilder builder;
    // Any handler can hold the bytes; the root type is the builder's.
    OneArray *root = static_cast<OneArray *>(static_cast<void *>(builder.Build(*handler)));
    ASSERT_NE(root, nullptr);
    // The offset field is at 4 and the values start at 8, hence 4. The total is 8 bytes of root
    // and 8 of values.
    EXPECT_EQ(root->values.m_offset, 4);
    EXPECT_EQ(handler->GetDeepSize(), 16u);
}

TEST_F(BlobBuilderTest, NestedBlobsInsideNestedBlobsKeepTheirSizes) {
    Ptr<TypedBlobHandler<Outer>> handler;
    handler.Adopt(new TypedBlobHandler<Outer>());
    OuterBuilder builder;
    Outer *outer = builder.Build(*handler);
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->children.GetCount(), 2u);
    // The outer root of 8 bytes plus two child headers of 8 bytes each; the loop adds the
    // children's own sizes.
    u32 total = 8 + 16;
    for (u32 i = 0; i < 2; ++i) {
        const BlobArray<char> &child = outer->children.GetValues()[i];
        const auto *middle = reinterpret_cast<const Middle *>(child.GetValues());
        const u32 id = 2 * i + 1;
        EXPECT_EQ(middle->id, id);
        // Middle root 20, its Inner blob (8 + 4 n), its name.
        const u32 nameBytes = id == 1 ? 4 : 8;
        // For id 1 this is 20 + 8 + 4 + 4 = 36, for id 3 it is 20 + 8 + 12 + 8 = 48, so the whole
        // blob comes to 24 + 36 + 48 = 108 bytes.
        EXPECT_EQ(child.GetCount(), 20 + 8 + 4 * id + nameBytes);
        EXPECT_EQ(middle->inner.GetCount(), 8 + 4 * id);
        const auto *inner = reinterpret_cast<const Inner *>(middle->inner.GetValues());
        ASSERT_EQ(inner->values.GetCount(), id);
        EXPECT_EQ(inner->values.GetValues()[id - 1], 100 * id + id - 1);
        EXPECT_STREQ(middle->name.GetValues(), id == 1 ? "one" : "three");
        total += child.GetCount();
    }
    EXPECT_EQ(handler->GetDeepSize(), total);
}

TEST_F(BlobBuilderTest, BuildAnswersNullWhenTheBlobCannotBeAllocated) {
    MemoryHeap::HeapDesc desc;
    // With a limit of 1 byte the blob cannot fit, so the allocation depends on the handler below,
    // which refuses.
    desc.limit = 1;
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap()->CreateHeap("Refusing", desc);
    ASSERT_NE(heap, nullptr);
    Refuse refuse;
    heap->SetLimitHandler(&refuse);
    {
        Ptr<TypedBlobHandler<ArraysRoot>> handler;
        handler.Adopt(new TypedBlobHandler<ArraysRoot>());
        ArraysBuilder builder(heap);
        EXPECT_EQ(builder.Build(*handler), nullptr);
        // A failed build leaves the handler empty, with no buffer and no size. Handler and builder
        // go out of scope before the heap is released.
        EXPECT_EQ(handler->GetBlob(), nullptr);
        EXPECT_EQ(handler->GetDeepSize(), 0u);
    }
    heap->Release();
}

TEST_F(BlobBuilderTest, HandlerReusesItsBufferAndNeverFreesExternalMemory) {
    Ptr<TypedBlobHandler<ArraysRoot>> handler;
    handler.Adopt(new TypedBlobHandler<ArraysRoot>());
    // The deep size comes first, the shallow size second.
    void *first = handler->AllocateBlob(64, 60);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(handler->GetShallowSize(), 60u);
    EXPECT_EQ(handler->AllocateBlob(32, 32), first); // smaller: the same buffer
    EXPECT_EQ(handler->AllocateBlob(0, 0), nullptr); // none, but the buffer stays
    EXPECT_EQ(handler->AllocateBlob(64, 64), first);

    u32 external[4] = {1, 2, 3, 4};
    handler->SetExternalBlob(external, 16, 16); // frees the owned buffer
    EXPECT_EQ(handler->GetBlob(), external);
    EXPECT_EQ(handler->GetDeepSize(), 16u);
    // The 8 bytes would fit into the external 16, but memory the handler does not own must not be
    // reused as its buffer.
    void *again = handler->AllocateBlob(8, 8);
    EXPECT_NE(again, static_cast<void *>(external));
    handler->ClearBlob();
    EXPECT_EQ(handler->GetBlob(), nullptr);
    EXPECT_EQ(handler->GetDeepSize(), 0u);
    handler->SetExternalBlob(external, 16, 16);
    handler.Reset(); // must not free the array above
    EXPECT_EQ(external[3], 4u);
}
