/*
 * Encodes byte patterns into save blobs, damages them in chosen places and checks both the
 * decoder's verdict and the reason it logs. A blob starts with a 12-byte header of little-endian
 * numbers: a CRC at 0 over what follows it, the payload length at 4 and the uncompressed length at
 * 8. The compressed stream begins at 12 with its own count. The decoder checks size, then CRC,
 * then the stream, so damage meant for a later check must keep the earlier ones satisfied.
 */
#include "application/application/save_blob.h"
#include "save_test_support.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include <zlib.h>

using namespace tarrowen;

namespace {

class SaveBlob : public test::GlobalAllocatorsTest {};

// Repeats every 256 bytes but shifts by one every 300, so the data compresses well while segments
// still differ: byte 0 is 0 and byte 65536 is 218.
std::string pattern(u32 n) {
    std::string s(n, 0);
    for (u32 i = 0; i < n; ++i)
        s[i] = char((i * 7 + i / 300) & 0xFF);
    return s;
}

// The prefix bytes are filled with 0xA0, 0xA1 and so on before encoding, and the returned string
// includes them, so a caller can see whether the encoder left them alone.
std::string encoded(const std::string &in, u32 prefix = 0) {
    test::TestAllocator a;
    Array<u8> out(a);
    out.resize(prefix);
    for (u32 i = 0; i < prefix; ++i)
        out[i] = u8(0xA0 + i);
    encode_save_blob(in.data(), u32(in.size()), out, prefix);
    std::string s(reinterpret_cast<const char *>(out.data()), out.size());
    out.set_capacity(0);
    return s;
}

// Empty on failure, with the log's verdict in `why`.
bool decoded(const std::string &blob, std::string &out, std::string *why = nullptr, u32 prefix = 0) {
    test::CapturedLog log;
    test::TestAllocator a;
    Array<u8> data(a);
    const bool ok = decode_save_blob(blob.data(), u32(blob.size()), data, prefix);
    out.assign(reinterpret_cast<const char *>(data.data()), data.size());
    data.set_capacity(0);
    if (why) *why = log.text;
    return ok;
}

// Overwrites four existing bytes, lowest first; `at + 4` must not pass the end. 69999 (0x1116F)
// becomes 6F 11 01 00.
void put_u32(std::string &s, u32 at, u32 v) {
    for (u32 i = 0; i < 4; ++i)
        s[at + i] = char(v >> (8 * i));
}

} // namespace

TEST_F(SaveBlob, RoundTripsSizesAroundSegmentBoundaries) {
    // A segment holds up to 65536 bytes, so these sizes lie just below, on and above one full
    // segment; 200000 takes four, the last with 3392 bytes.
    for (u32 n : {0u, 1u, 12u, 65535u, 65536u, 65537u, 200000u}) {
        const std::string in = pattern(n);
        std::string out;
        ASSERT_TRUE(decoded(encoded(in), out)) << n;
        EXPECT_EQ(out, in) << n;
    }
}

TEST_F(SaveBlob, EmptyInputIsTheStreamHeaderOnly) {
    const std::string blob = encoded("");
    std::string out = "x";
    ASSERT_TRUE(decoded(blob, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(blob[8], 0);
}

TEST_F(SaveBlob, PrefixSurvivesAndIsIgnored) {
    const std::string in = pattern(1000);
    const std::string blob = encoded(in, 12);
    for (u32 i = 0; i < 12; ++i)
        EXPECT_EQ(u8(blob[i]), u8(0xA0 + i));
    std::string out;
    ASSERT_TRUE(decoded(blob, out, nullptr, 12));
    EXPECT_EQ(out, in);
}

TEST_F(SaveBlob, TrailingBytesStillDecode) {
    const std::string in = pattern(5000);
    std::string out;
    // The stated length decides where the payload ends, so extra bytes enter neither the size
    // check nor the CRC.
    ASSERT_TRUE(decoded(encoded(in) + "trailing", out));
    EXPECT_EQ(out, in);
}

TEST_F(SaveBlob, EveryCutFailsAsCroppedOrMismatching) {
    const std::string blob = encoded(pattern(3000));
    for (u32 n = 0; n < blob.size(); ++n) {
        std::string out, why;
        EXPECT_FALSE(decoded(blob.substr(0, n), out, &why)) << n;
        // Below 12 bytes the header itself is incomplete. From 12 on, the stated length is
        // readable and exceeds what is left.
        EXPECT_NE(why.find(n < 12 ? "Cropped file" : "Mismatching size"), std::string::npos) << n;
    }
}

TEST_F(SaveBlob, FlippedBitsFailTheCrc) {
    const std::string blob = encoded(pattern(3000));
    // Bytes 4 to 7 are left out because a changed length can fail the size check before the CRC is
    // computed.
    for (u32 byte : {0u, 3u, 8u, 11u, 12u, 20u, u32(blob.size() - 1)}) {
        for (u32 bit = 0; bit < 8; bit += 3) {
            std::string bad = blob, out, why;
            bad[byte] = char(bad[byte] ^ (1 << bit));
            EXPECT_FALSE(decoded(bad, out, &why));
            EXPECT_NE(why.find("CRC error on loaded file"), std::string::npos) << byte << ":" << bit;
        }
    }
}

TEST_F(SaveBlob, FlippedLengthBitFailsBySizeOrCrc) {
    const std::string blob = encoded(pattern(3000));
    std::string out, why;
    std::string longer = blob;
    // The top bit of the length adds 2^31, far more than the file holds.
    longer[7] = char(longer[7] ^ 0x80);
    EXPECT_FALSE(decoded(longer, out, &why));
    EXPECT_NE(why.find("Mismatching size"), std::string::npos);
    std::string shorter = blob;
    shorter[4] = char(shorter[4] ^ 1);
    // Flipping the lowest bit moves the length by one, up or down. The eight spare bytes keep the
    // file long enough either way, so the CRC has to catch it.
    EXPECT_FALSE(decoded(shorter + std::string(8, 0), out, &why));
    EXPECT_NE(why.find("CRC"), std::string::npos);
}

// Payloads with a correct CRC but an inconsistent stream: each must fail, not end the process.
TEST_F(SaveBlob, ConsistentCrcOverBrokenStreamFails) {
    const std::string good = encoded(pattern(70000));
    struct Case {
        const char *what;
        std::string blob;
    };
    std::vector<Case> cases;
    {
        std::string b = good; // uncompressed length disagrees with the stream's count
        // The stream's own count at 12 still says 70000.
        put_u32(b, 8, 69999);
        cases.push_back({"count", b});
    }
    {
        std::string b = good; // a segment length beyond 65536
        put_u32(b, 20, 70000);
        cases.push_back({"segment length", b});
    }
    {
        std::string b = good.substr(0, good.size() - 5); // the last segment cut short
        cases.push_back({"cut segment", b});
    }
    {
        std::string b = good; // garbage in the first deflated segment
        b[30] = char(b[30] ^ 0xFF);
        cases.push_back({"bad deflate", b});
    }
    {
        std::string b = good; // a huge uncompressed length
        put_u32(b, 8, 0xFFFFFFFF);
        cases.push_back({"huge", b});
    }
    for (Case &c : cases) {
        std::string &b = c.blob;
        // The length comes before the CRC, which covers it. It also makes the shortened blob pass
        // the size check.
        put_u32(b, 4, u32(b.size() - 12));
        // Reseal so that only the stream is wrong.
        const u32 crc = u32(crc32(0, reinterpret_cast<const u8 *>(b.data()) + 4, u32(b.size() - 4)));
        put_u32(b, 0, crc);
        std::string out, why;
        EXPECT_FALSE(decoded(b, out, &why)) << c.what;
        // No CRC message means the blob got past the checksum and was refused for its stream.
        EXPECT_EQ(why.find("CRC"), std::string::npos) << c.what;
    }
}

// A 28-byte file claiming the largest size must fail before its buffer is allocated: what a payload
// can inflate to is bounded by how many segments its length holds.
TEST_F(SaveBlob, ASmallPayloadCannotAskForAHugeBuffer) {
    // 0x10001 is 65537, one byte more than a single segment can inflate to.
    for (u32 claimed : {MAX_SAVE_BLOB_SIZE, 0x10001u}) {
        std::string b(28, 0);
        put_u32(b, 4, 16);
        put_u32(b, 8, claimed);
        put_u32(b, 12, claimed); // the stream's own count agrees
        put_u32(b, 0, u32(crc32(0, reinterpret_cast<const u8 *>(b.data()) + 4, 24)));
        test::CapturedLog log;
        test::TestAllocator a;
        Array<u8> data(a);
        EXPECT_FALSE(decode_save_blob(b.data(), u32(b.size()), data, 0)) << claimed;
        // The array's allocator was not used at all, so the refusal came before the buffer was
        // sized.
        EXPECT_EQ(a.allocations, 0u) << claimed;
        EXPECT_TRUE(log.contains("Invalid compressed stream")) << claimed;
    }
}
