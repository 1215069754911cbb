/*
 * Checks that a loaded tome's bytes sit on a 32-byte boundary in the umbra allocator, and that one
 * adapter serves all loaded tomes and goes away with the last. The fixture turns a string into an
 * archive for the load callback and hands the same test allocator to the destroy callback, so an
 * empty block list there shows that temporary memory came back. A test has to destroy what it
 * loads: the adapter is reached without a handle and would otherwise still be there for the next
 * test.
 */
#include "engine/scene_resource/tome_resource.h"

#include "foundation/config/global_allocators.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "support/archive_over.h"
#include "support/captured_log.h"
#include "support/test_allocator.h"

#include <cstring>
#include <string>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

class TomeResourceTest : public WithGlobalAllocators {
protected:
    void *load(const char *name, const char *bytes) {
        // strlen leaves the closing zero out, so "abc" becomes an archive of three bytes.
        ArchiveOver in(a, std::vector<u8>(bytes, bytes + strlen(bytes)));
        const IdString64 id(name);
        return tome_resource::load(nullptr, &id, in.archive, a, nullptr);
    }
    void destroy(void *tome) { tome_resource::destroy(nullptr, tome, a, nullptr); }

    TestAllocator a;
};

TEST_F(TomeResourceTest, LoadAndUnloadAreLogged) {
    CapturedLog log;
    void *tome = load("levels/one", "abc");
    EXPECT_TRUE(log.contains(std::string("[Umbra] Loading umbra tome '") +
                             IdString64("levels/one").to_string() + "'"))
        << log.text;
    destroy(tome);
    EXPECT_TRUE(log.contains("[Umbra] Unload tome")) << log.text;
}

TEST_F(TomeResourceTest, TomeLivesInTheUmbraAllocatorAt32Bytes) {
    Allocator &umbra = memory_globals::umbra_allocator();
    EXPECT_STREQ(umbra.name, "umbra_generic_allocator");
    // The comparison is with this starting value, not with zero, so memory the allocator already
    // holds does not matter.
    const u64 before = umbra.used_size();
    void *tome = load("levels/one", "some tome bytes");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tome) % 32, 0u);
    EXPECT_GT(umbra.used_size(), before);
    // The length 15 is given because the tome data has no closing zero to stop at.
    EXPECT_EQ(
        std::string(static_cast<const char *>(occl::tome_data(static_cast<const occl::Tome *>(tome))), 15),
        "some tome bytes");
    destroy(tome);
    EXPECT_EQ(umbra.used_size(), before);
    EXPECT_TRUE(a.blocks.empty()) << "the adapter and the read bytes are freed";
}

TEST_F(TomeResourceTest, AdapterOutlivesEveryLoadedTome) {
    void *first = load("levels/one", "first");
    UmbraAllocatorAdapter *adapter = tome_resource::adapter();
    ASSERT_NE(adapter, nullptr);
    void *second = load("levels/two", "second");
    EXPECT_EQ(tome_resource::adapter(), adapter) << "one adapter for every tome";

    destroy(first);
    EXPECT_EQ(tome_resource::adapter(), adapter) << "the second tome still needs it";
    destroy(second); // frees through the adapter; ASan reports it if the adapter was gone
    EXPECT_EQ(tome_resource::adapter(), nullptr);
    EXPECT_TRUE(a.blocks.empty());

    void *again = load("levels/three", "third");
    EXPECT_NE(tome_resource::adapter(), nullptr) << "a load after all were destroyed makes a new adapter";
    destroy(again);
    EXPECT_EQ(tome_resource::adapter(), nullptr);
}

} // namespace
