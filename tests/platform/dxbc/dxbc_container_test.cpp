/*
 * Exercises the DXBC container writer and reader from both ends. One test writes two chunks, adds
 * a stray byte behind them and reads the chunks back by index and by tag. The other damages an
 * assembled shader one spot at a time and expects open to return the matching error. Most damage
 * is patched in at fixed byte offsets, so the table of cases depends on the layout that the first
 * test's size sum spells out.
 */
#include "dxbc/dxbc_container.h"
#include "platform/dxbc/assembled_shader.h"

#include <cstring>
#include <functional>

namespace tarrowen::test {
namespace {

// Overwrites the 4 bytes from offset at, which may be unaligned because memcpy does the store. The
// caller keeps at + 4 within the vector.
void put(std::vector<u8> &bytes, size_t at, u32 v) {
    memcpy(bytes.data() + at, &v, 4);
}

TEST(DxbcContainer, written_chunks_read_back_in_order_and_bytes_past_the_declared_size_are_ignored) {
    const u8 first[] = {1, 2, 3, 4, 5};
    const u8 second[] = {9};
    const dxbc::Chunk chunks[] = {{dxbc::fourcc('A', 'B', 'C', 'D'), first, 5},
                                  {dxbc::fourcc('E', 'F', 'G', 'H'), second, 1}};
    std::vector<u8> bytes(dxbc::container_size(chunks, 2));
    // 32 header bytes, a 4-byte offset per chunk, then 8 bytes ahead of each payload: 32 + 8 + 13
    // + 9 = 62. Odd payload sizes get no padding.
    EXPECT_EQ(bytes.size(), 32u + 2 * 4 + 8 + 5 + 8 + 1);
    dxbc::write_container(chunks, 2, bytes.data());
    EXPECT_EQ(memcmp(bytes.data(), "DXBC", 4), 0);

    bytes.push_back(0xEE); // a blob rounded up past the container
    dxbc::ContainerReader reader;
    ASSERT_EQ(reader.open(bytes.data(), bytes.size()), dxbc::ContainerError::NONE);
    ASSERT_EQ(reader.chunk_count(), 2u);
    const dxbc::Chunk c = reader.find(dxbc::fourcc('E', 'F', 'G', 'H'));
    ASSERT_EQ(c.size, 1u);
    EXPECT_EQ(c.data[0], 9);
    EXPECT_EQ(reader.chunk(0).size, 5u);
    EXPECT_EQ(memcmp(reader.chunk(0).data, first, 5), 0);
    EXPECT_EQ(reader.find(dxbc::fourcc('N', 'O', 'N', 'E')).data, nullptr);
}

// Each damage is refused by the check that names it, and nothing is read past the blob (the
// sanitizers watch the reads).
TEST(DxbcContainer, damaged_containers_are_refused_by_the_check_that_names_the_fault) {
    const std::vector<u8> good = assembled(CONSTANT_RED_PS);
    ASSERT_GT(good.size(), 60u);
    struct Case {
        const char *what;
        std::function<void(std::vector<u8> &)> damage;
        dxbc::ContainerError error;
        const char *text;
    };
    // No case recomputes the checksum, so a structural error is returned only if open checks the
    // structure first. A count of 60 passes the limit that 65 breaks, but its table would end at
    // 32 + 4 * 60 = 272, past the blob.
    const Case cases[] = {
        {"header cut", [](auto &b) { b.resize(31); }, dxbc::ContainerError::TRUNCATED_HEADER,
         "container header truncated"},
        {"magic", [](auto &b) { b[0] = 'X'; }, dxbc::ContainerError::BAD_MAGIC,
         "container magic is not DXBC"},
        {"version", [](auto &b) { put(b, 20, 2); }, dxbc::ContainerError::BAD_VERSION,
         "container version is not 1"},
        {"last byte cut", [](auto &b) { b.pop_back(); }, dxbc::ContainerError::TRUNCATED_CONTAINER,
         "container truncated: shorter than its declared size"},
        {"chunk count", [](auto &b) { put(b, 28, 65); }, dxbc::ContainerError::TOO_MANY_CHUNKS,
         "container chunk count too large"},
        {"chunk table", [](auto &b) { put(b, 28, 60); }, dxbc::ContainerError::TRUNCATED_CHUNK_TABLE,
         "container chunk table truncated"},
        {"chunk offset", [](auto &b) { put(b, 32, u32(b.size()) - 4); },
         dxbc::ContainerError::TRUNCATED_CHUNK, "container chunk truncated"},
        {"chunk size", [](auto &b) { put(b, 48, 0x7FFFFFFF); }, dxbc::ContainerError::TRUNCATED_CHUNK,
         "container chunk truncated"},
        {"flipped code byte", [](auto &b) { b[b.size() - 8] ^= 0x40; }, dxbc::ContainerError::BAD_CHECKSUM,
         "container checksum mismatch"},
        {"flipped checksum byte", [](auto &b) { b[9] ^= 1; }, dxbc::ContainerError::BAD_CHECKSUM,
         "container checksum mismatch"},
    };
    for (const Case &c : cases) {
        std::vector<u8> bytes = good;
        c.damage(bytes);
        // An exact-size copy, so that a read past the end is one the sanitizer sees.
        std::vector<u8> exact(bytes);
        dxbc::ContainerReader reader;
        const dxbc::ContainerError error = reader.open(exact.data(), exact.size());
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_STREQ(dxbc::error_text(error), c.text) << c.what;
        // Even a failure found as late as the checksum leaves no chunks to index.
        EXPECT_EQ(reader.chunk_count(), 0u) << c.what;
    }
}

} // namespace
} // namespace tarrowen::test
