#include "application/script/lua_test_support.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/process.h"
#include "online/async_function.h"
#include "online/crypto_jobs.h"
#include "online/script/if_crypto.h"
#include "support/captured_log.h"

namespace tarrowen::test {
namespace {

// The module as a game sees it without online services: no worker, crypto uninitialised.
struct CryptoModuleTest : LuaTest {
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    void SetUp() override {
        LuaTest::SetUp();
        load_crypto_api(*env);
    }
    // The chunk's one result as text, "nil" for none, or the error.
    std::string eval(const std::string &code) { return run_chunk_for_text(*env, ("return " + code).c_str()); }
};

// With the services running.
struct RunningCryptoModuleTest : CryptoModuleTest {
    void SetUp() override {
        CryptoModuleTest::SetUp();
        ASSERT_TRUE(crypto::init());
        worker = make_new<AsyncFunction>(memory_globals::default_allocator(),
                                         memory_globals::default_allocator(), *threads);
        async_function_globals::instance = worker;
    }
    void TearDown() override {
        crypto::shutdown();
        async_function_globals::instance = nullptr;
        make_delete(memory_globals::default_allocator(), worker);
        CryptoModuleTest::TearDown();
    }
    ThreadManager *threads = make_new<ThreadManager>(memory_globals::default_allocator(),
                                                     memory_globals::default_allocator(), "main");
    AsyncFunction *worker = nullptr;
    ~RunningCryptoModuleTest() override { make_delete(memory_globals::default_allocator(), threads); }
};

TEST_F(CryptoModuleTest, HexFunctionsWorkWhileThePrimitivesReportTheyAreUninitialized) {
    const struct {
        const char *code, *result;
    } cases[] = {
        {"trw.Crypto.string_to_hex('abc')", "616263"},
        {"trw.Crypto.string_to_hex('z')", "7a"},
        {"trw.Crypto.string_to_hex('')", ""},
        {"trw.Crypto.string_to_hex('\\0\\255')", "00ff"},
        {"#trw.Crypto.string_to_hex(string.rep('x', 5000))", "10000"},
        {"trw.Crypto.hex_to_string('7a')", "z"},
        {"trw.Crypto.hex_to_string('7A')", "z"},
        {"trw.Crypto.hex_to_string('')", ""},
        {"trw.Crypto.hex_to_string('7')", "nil"},
        {"trw.Crypto.hex_to_string('7g')", "nil"},
        {"trw.Crypto.hex_to_string('zz61')", "nil"},
        {"trw.Crypto.is_done(3)", "true"},
        {"trw.Crypto.result(3)", "nil"},
        {"trw.Crypto.close(3)", "nil"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;

    CapturedLog log;
    for (const char *code :
         {"trw.Crypto.make_salt()", "trw.Crypto.make_random(4)", "trw.Crypto.hash_sha256('abc')",
          "trw.Crypto.derive_key_pbkdf2_sync(10, 'salt', 'password')",
          "trw.Crypto.one_way_encrypt(string.rep('k', 32), string.rep('d', 16))",
          "trw.Crypto.derive_key_pbkdf2_async(10, 'salt', 'password')"})
        EXPECT_EQ(eval(code), "nil") << code;
    for (const char *message :
         {"generate_random failed since crypto is uninitialized",
          "hash_password failed since crypto is uninitialized",
          "encrypt_password_pbkdf2 failed since crypto is uninitialized",
          "derive_key_pbkdf2_async failed since the asynchronous function worker is not running"})
        EXPECT_TRUE(log.contains(std::string("warning: [Crypto] ") + message)) << message << "\n" << log.text;
    EXPECT_EQ(eval("trw.Crypto.string_to_hex()"),
              "error: bad argument #1 to '?' (string expected, got no value)");
}

TEST_F(RunningCryptoModuleTest, HashesRandomBytesAndEncryption) {
    const struct {
        const char *code, *result;
    } cases[] = {
        {"trw.Crypto.string_to_hex(trw.Crypto.hash_sha256(''))",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"trw.Crypto.string_to_hex(trw.Crypto.hash_sha256('abc'))",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"#trw.Crypto.make_salt()", "16"},
        {"#trw.Crypto.make_random(10000)", "10000"},
        {"trw.Crypto.make_random(0)", ""},
        {"#trw.Crypto.make_random(1048576)", "1048576"},
        // Counts that would wrap or hold the game for seconds are refused.
        {"trw.Crypto.make_random(-1)",
         "error: Crypto.make_random: -1 bytes, expected a count from 0 to 1048576"},
        {"trw.Crypto.make_random(1048577)",
         "error: Crypto.make_random: 1048577 bytes, expected a count from 0 to 1048576"},
        {"trw.Crypto.make_random(2^28)",
         "error: Crypto.make_random: 268435456 bytes, expected a count from 0 to 1048576"},
        {"trw.Crypto.make_random(2^32 - 1)",
         "error: Crypto.make_random: 4294967295 bytes, expected a count from 0 to 1048576"},
        {"trw.Crypto.make_random(2^40)",
         "error: Crypto.make_random: 1099511627776 bytes, expected a count from 0 to 1048576"},
        {"trw.Crypto.make_random(0/0)",
         "error: Crypto.make_random: nan bytes, expected a count from 0 to 1048576"},
        {"trw.Crypto.make_salt() ~= trw.Crypto.make_salt()", "true"},
        {"trw.Crypto.string_to_hex(trw.Crypto.one_way_encrypt("
         "trw.Crypto.hex_to_string('2b7e151628aed2a6abf7158809cf4f3c'), "
         "trw.Crypto.hex_to_string('6bc1bee22e409f96e93d7e117393172a')))",
         "3ad77bb40d7a3660a89ecaf32466ef97"},
        {"#trw.Crypto.derive_key_pbkdf2_sync(100, 'salt', 'password')", "60"},
        {"trw.Crypto.derive_key_pbkdf2_sync(100, 'salt', 'pass\\0word') == "
         "trw.Crypto.derive_key_pbkdf2_sync(100, 'salt', 'pass')",
         "true"},
        {"trw.Crypto.derive_key_pbkdf2_sync(0, 'salt', 'password')", "nil"},
        // Counts that would wrap, and synchronous ones that would stall the game, are refused.
        {"trw.Crypto.derive_key_pbkdf2_sync(-2147483649, 'salt', 'password')",
         "error: Crypto.derive_key_pbkdf2_sync: -2147483649 iterations, expected a count from 1 to 100000"},
        {"trw.Crypto.derive_key_pbkdf2_sync(2147483648, 'salt', 'password')",
         "error: Crypto.derive_key_pbkdf2_sync: 2147483648 iterations, expected a count from 1 to 100000"},
        {"trw.Crypto.derive_key_pbkdf2_sync(100001, 'salt', 'password')",
         "error: Crypto.derive_key_pbkdf2_sync: 100001 iterations, expected a count from 1 to 100000"},
        {"trw.Crypto.derive_key_pbkdf2_sync(0/0, 'salt', 'password')",
         "error: Crypto.derive_key_pbkdf2_sync: nan iterations, expected a count from 1 to 100000"},
        {"trw.Crypto.derive_key_pbkdf2_async(2^32 + 1, 'salt', 'password')",
         "error: Crypto.derive_key_pbkdf2_async: 4294967297 iterations, expected a count from 1 to "
         "2147483647"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;

    CapturedLog log;
    EXPECT_EQ(eval("trw.Crypto.one_way_encrypt(string.rep('k', 32), string.rep('d', 17))"), "nil");
    EXPECT_TRUE(log.contains("warning: [Crypto] BCryptEncrypt failed with return code 0xc0000206"))
        << log.text;
}

TEST_F(RunningCryptoModuleTest, AnAsyncDerivationGivesTheSyncResultUntilItIsClosed) {
    // An item in front that is never cancelled keeps the closed derivation queued.
    const u32 front = worker->submit([](void *) {}, nullptr, [](void *) {});
    ASSERT_EQ(run("id = trw.Crypto.derive_key_pbkdf2_async(1000, 'salty', 'secret')"), "");
    const u32 id = u32(std::stoul(eval("id")));
    while (eval("trw.Crypto.is_done(id)") != "true")
        os::sleep_milliseconds(1);
    EXPECT_EQ(eval("trw.Crypto.result(id) == trw.Crypto.derive_key_pbkdf2_sync(1000, 'salty', 'secret')"),
              "true");
    EXPECT_EQ(eval("trw.Crypto.result(id) == trw.Crypto.result(id)"), "true"); // readable until closed
    ASSERT_EQ(run("trw.Crypto.close(id)"), "");
    ASSERT_FALSE(worker->is_released(id));
    EXPECT_EQ(eval("trw.Crypto.result(id)"), "nil");
    worker->cancel(front);
    worker->wait_released(id);
    EXPECT_EQ(eval("trw.Crypto.result(id)"), "nil");

    // A failed derivation is done with no result.
    ASSERT_EQ(run("bad = trw.Crypto.derive_key_pbkdf2_async(-5, 'salty', 'secret')"), "");
    const u32 bad = u32(std::stoul(eval("bad")));
    while (!worker->is_done(bad))
        os::sleep_milliseconds(1);
    EXPECT_EQ(eval("trw.Crypto.result(bad)"), "nil");
    ASSERT_EQ(run("trw.Crypto.close(bad)"), "");
    worker->wait_released(bad);
}

// Ids are shared with the engine's own jobs: a script must not read or free one of those.
TEST_F(RunningCryptoModuleTest, TheEnginesOwnJobsAreNeitherReadNorClosed) {
    Allocator &a = memory_globals::default_allocator();
    auto *job = static_cast<crypto::ChallengeJob *>(a.allocate(sizeof(crypto::ChallengeJob), 8).pointer);
    *job = {&a, 1, 0, {}, {}, {}, {}, {}};
    const u32 id = worker->submit(crypto::compute_challenge_result, job, crypto::free_challenge_job);
    while (!worker->is_done(id))
        os::sleep_milliseconds(1);
    lua_pushinteger(L, id);
    lua_setglobal(L, "engine_job");
    EXPECT_EQ(eval("trw.Crypto.result(engine_job)"), "nil");
    ASSERT_EQ(run("trw.Crypto.close(engine_job)"), "");
    ASSERT_NE(worker->find(id), nullptr);
    EXPECT_FALSE(worker->find(id)->cancelled);
    worker->cancel(id);
    worker->wait_released(id);
}

} // namespace
} // namespace tarrowen::test
