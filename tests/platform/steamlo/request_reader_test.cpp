// The core reads requests as outside input: whatever the bytes, it answers with a header and an
// error status rather than act on a request that does not read.
#include "steamlo/core.h"

#include "support/test_allocator.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace steamlo;

namespace {

// Holds a core with one user, added through the same byte requests the tests send. Caller 0 is the
// harness, which may use hooks; the id the core answers with is kept in user and serves as caller
// for ordinary requests. Both send overloads pass through the header checks, so each test using
// them also checks the reply's form.
struct CoreFixture {
    // Declared ahead of the core, which is built with it: members are destroyed in reverse, so the
    // allocator outlives the core.
    tarrowen::test::TestAllocator allocator;
    Core core{allocator};
    u64 user = 0;

    CoreFixture() {
        Request r(HOOK_ADD_USER);
        r.u32_(ACCOUNT_INDIVIDUAL);
        r.u32_(7);
        r.text("ana", NAME_LIMIT);
        r.u32_(480);
        r.text("english", LANGUAGE_LIMIT);
        r.text("", PATH_LIMIT);
        std::vector<u8> reply;
        EXPECT_EQ(send(0, r.storage, r.finish(), reply), STATUS_OK);
        // The new user's id is the first field after the reply header.
        memcpy(&user, reply.data() + REPLY_HEADER, 8);
    }

    // Fills the buffer with 0xCD first, so that a header the core failed to write would not pass
    // for a size or a status. The size declared in the first four bytes must equal the returned
    // count; the status is in the next four. The reply is then cut to that count, which lets
    // callers check its length.
    u32 send(u64 caller, const u8 *bytes, u32 size, std::vector<u8> &reply) {
        reply.assign(MAX_REPLY, 0xCD);
        const u32 n = core.handle(caller, bytes, size, reply.data(), MAX_REPLY);
        EXPECT_GE(n, u32(REPLY_HEADER));
        u32 declared, status;
        memcpy(&declared, reply.data(), 4);
        memcpy(&status, reply.data() + 4, 4);
        EXPECT_EQ(declared, n);
        reply.resize(n);
        return status;
    }
    u32 send(u64 caller, Request &r) {
        std::vector<u8> reply;
        return send(caller, r.storage, r.finish(), reply);
    }
};

// Builds a request by hand, with no check on the fields, so that malformed ones can be sent. The
// header is eight bytes: total size, op with its low byte first, and two reserved bytes left at
// zero. One field byte gives a declared size of 8 + 1 = 9.
std::vector<u8> raw_request(u16 op, std::vector<u8> fields) {
    std::vector<u8> bytes(8, 0);
    const u32 size = u32(8 + fields.size());
    memcpy(bytes.data(), &size, 4);
    bytes[4] = u8(op);
    bytes[5] = u8(op >> 8);
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    return bytes;
}

} // namespace

TEST(SteamloRequestReader, RefusesWhatDoesNotRead) {
    CoreFixture f;
    std::vector<u8> persona_fields = {8, 0};
    for (u8 b : {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'})
        persona_fields.push_back(b); // 8 bytes declared, no terminator
    struct Case {
        const char *what;
        std::vector<u8> bytes;
        u32 status;
    };
    // Each row breaks one rule and keeps the rest of the request well formed, so the status can be
    // laid to that rule. In the OP_SEND_P2P row, for instance, 16 bytes of fields come first, then
    // a length of 10 with two bytes behind it.
    std::vector<Case> cases = {
        {"shorter than a header", {1, 2, 3}, STATUS_BAD_REQUEST},
        {"declared size differs",
         [] {
             auto b = raw_request(OP_GET_STEAM_ID, {});
             // The request is 8 bytes long and now claims 9.
             b[0] = 9;
             return b;
         }(),
         STATUS_BAD_REQUEST},
        {"reserved header bytes set",
         [] {
             auto b = raw_request(OP_GET_STEAM_ID, {});
             b[7] = 1;
             return b;
         }(),
         STATUS_BAD_REQUEST},
        {"unknown op", raw_request(0x7777, {}), STATUS_UNKNOWN_OP},
        {"op 0", raw_request(0, {}), STATUS_UNKNOWN_OP},
        {"trailing bytes", raw_request(OP_GET_STEAM_ID, {0}), STATUS_BAD_REQUEST},
        {"field cut short", raw_request(OP_PERSONA_NAME, {1, 2, 3}), STATUS_BAD_REQUEST},
        {"byte string over its limit",
         [] {
             std::vector<u8> fields = {0x01, 0x04, 0, 0}; // 1025 ticket bytes
             // The declared 1025 bytes and eight more are really there, so the request is not cut
             // short and the limit alone can refuse it.
             fields.insert(fields.end(), 1025 + 8, 0);
             return raw_request(OP_BEGIN_AUTH_SESSION, fields);
         }(),
         STATUS_BAD_REQUEST},
        {"byte string longer than the request",
         raw_request(OP_SEND_P2P, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 1, 2}),
         STATUS_BAD_REQUEST},
        {"count over its limit", // 65 score details, all there
         [] {
             std::vector<u8> fields(16, 0); // board, method, score
             fields.insert(fields.end(), {65, 0, 0, 0});
             fields.insert(fields.end(), 65 * 4, 0);
             return raw_request(OP_UPLOAD_SCORE, fields);
         }(),
         STATUS_BAD_REQUEST},
        {"count longer than the request", // 3 server filters, one there
         raw_request(OP_REQUEST_SERVER_LIST,
                     {1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 'a', 0, 2, 0, 'b', 0}),
         STATUS_BAD_REQUEST},
    };
    for (const Case &c : cases) {
        std::vector<u8> reply;
        EXPECT_EQ(f.send(f.user, c.bytes.data(), u32(c.bytes.size()), reply), c.status) << c.what;
        // A refusal carries no fields, whichever of the two error statuses it has.
        EXPECT_EQ(reply.size(), size_t(REPLY_HEADER)) << c.what;
    }
    // The overlay text field: a declared length with no terminator, and one over the limit.
    std::vector<u8> overlay = {0, 0, 0, 0};
    overlay.insert(overlay.end(), persona_fields.begin(), persona_fields.end());
    // The two numbers after the text, as zeros. A reader that ran past the declared 8 bytes in
    // search of a terminator would find one here and accept the text.
    overlay.insert(overlay.end(), 8, 0);
    auto request = raw_request(OP_OVERLAY, overlay);
    std::vector<u8> reply;
    EXPECT_EQ(f.send(f.user, request.data(), u32(request.size()), reply), STATUS_BAD_REQUEST);
    Request too_long(OP_OVERLAY);
    too_long.u32_(0);
    std::string text(OVERLAY_TEXT_LIMIT + 10, 'x');
    // The declared length counts the terminator, and the bytes do end in one, so this text is
    // wrong in its length alone.
    too_long.u16_(u16(text.size() + 1));
    too_long.raw(text.c_str(), u32(text.size() + 1));
    too_long.u32_(0);
    too_long.u32_(0);
    EXPECT_EQ(f.send(f.user, too_long), STATUS_BAD_REQUEST);
    // Nothing of the refused overlay calls was recorded.
    Request journal(HOOK_RECORDED);
    // The harness asks about the user: the caller is 0 and the id travels as a field. The reply
    // opens with the number of recorded lines.
    journal.u64_(f.user);
    journal.u32_(0);
    EXPECT_EQ(f.send(0, journal.storage, journal.finish(), reply), STATUS_OK);
    u32 lines;
    memcpy(&lines, reply.data() + REPLY_HEADER, 4);
    EXPECT_EQ(lines, 0u);
}

TEST(SteamloRequestReader, CallerDecidesWhatMayBeAsked) {
    CoreFixture f;
    Request own(OP_GET_STEAM_ID);
    EXPECT_EQ(f.send(0, own), STATUS_NOT_PERMITTED) << "the harness is no user";
    Request stranger(OP_GET_STEAM_ID);
    // The id is well formed, but account 99 was never added; the form of an id gives no right to
    // call.
    EXPECT_EQ(f.send(make_steam_id(99, 1), stranger), STATUS_NOT_PERMITTED) << "an id the core never made";
    Request hook(HOOK_POST_OVERLAY);
    // The hook names the caller's own id, and is refused all the same.
    hook.u64_(f.user);
    hook.u8_(1);
    EXPECT_EQ(f.send(f.user, hook), STATUS_NOT_PERMITTED) << "hooks are the harness's";
    Request ok(OP_GET_STEAM_ID);
    std::vector<u8> reply;
    EXPECT_EQ(f.send(f.user, ok.storage, ok.finish(), reply), STATUS_OK);
    u64 id;
    memcpy(&id, reply.data() + REPLY_HEADER, 8);
    EXPECT_EQ(id, f.user);
}

TEST(SteamloRequestReader, ReplyNeverPassesItsCapacity) {
    CoreFixture f;
    // Events that would not fit wait for the next pull.
    for (int i = 0; i < 40; ++i) {
        // Forty texts of 200 characters make 8000 bytes, far more than the 1024 a pull below may
        // return, so the events must spread over several replies.
        Request warning(HOOK_POST_WARNING);
        warning.u64_(f.user);
        warning.i32_(1);
        warning.text(std::string(200, 'w').c_str(), WARNING_LIMIT);
        ASSERT_EQ(f.send(0, warning), STATUS_OK);
    }
    u32 total = 0;
    // Forty pulls are enough even if each brings a single event, and the bound ends the loop if
    // events stop coming.
    for (int pull = 0; pull < 40 && total < 40; ++pull) {
        Request r(OP_PULL_EVENTS);
        r.u32_(1024);
        // Twice the capacity passed to the core, filled with 0xEE: byte 1024 is the first one the
        // core may not touch. The core is called directly because send would offer it MAX_REPLY.
        std::vector<u8> reply(2048, 0xEE);
        const u32 n = f.core.handle(f.user, r.storage, r.finish(), reply.data(), 1024);
        ASSERT_LE(n, 1024u);
        ASSERT_EQ(reply[1024], 0xEE);
        u32 count;
        // One byte stands between the reply header and the count, hence the offset of 1.
        memcpy(&count, reply.data() + REPLY_HEADER + 1, 4);
        // An empty pull while events still wait would mean that one of them can never be
        // delivered.
        ASSERT_GT(count, 0u);
        total += count;
    }
    // More than 40 would mean an event came twice, fewer that one was lost.
    EXPECT_EQ(total, 40u);
}
