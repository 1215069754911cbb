/*
 * Runs CurlSystem and its Lua interface against an HTTP server on the loopback interface, and
 * gzip_compress by itself. A test starts a request from Lua or C++, calls update until progress
 * says done, then reads the result table; uploads are checked from what the server recorded. The
 * fixture holds the system by a raw pointer that TearDown deletes, so a test that deletes the
 * system must put a new one in its place.
 */
#include "application/services/curl_system.h"
#include "application/services/gzip_compress.h"
#include "application/services/if_curl.h"
#include "http_test_server.h"
#include "services_test_support.h"
#include "support/test_file_system.h"

#include <csignal>

#include <cstdlib>
#include <gmock/gmock.h>
#include <random>
#include <zlib.h>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

// Needs one whole gzip stream. If the input ends early, inflate returns something other than Z_OK,
// the loop stops and the check for Z_STREAM_END fails.
std::string gunzip(const std::string &in) {
    z_stream z = {};
    // 31 is 15 for the largest window plus 16, which makes zlib take a gzip header and refuse a
    // bare zlib or deflate stream.
    EXPECT_EQ(inflateInit2(&z, 31), Z_OK);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    z.avail_in = uInt(in.size());
    std::string out;
    char buffer[4096];
    int r;
    do {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        r = inflate(&z, Z_NO_FLUSH);
        // avail_out is what inflate left unused, so the difference is what it wrote in this round:
        // 5000 bytes arrive as 4096 and then 904.
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (r == Z_OK);
    EXPECT_EQ(r, Z_STREAM_END) << "the stream is complete";
    inflateEnd(&z);
    return out;
}

// Bytes that deflate cannot shrink, without a zero (uploads take their data as a C string).
std::string noise(size_t n) {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string s(n, 'x');
    // The remainder is 0 to 254, so adding 1 gives 1 to 255 and never a zero byte.
    for (char &c : s)
        c = char(1 + random() % 255);
    return s;
}

class CurlTest : public ServicesLuaTest {
protected:
    void SetUp() override {
        ServicesLuaTest::SetUp();
        // Requests to the loopback server must not be sent to a proxy from the environment.
        setenv("no_proxy", "*", 1);
        // The system works on the base fixture's threads, so it is made after the base SetUp and
        // deleted before the base TearDown.
        system = new CurlSystem(*threads);
        script_interface_curl::load(*env, *system);
        lua("Curl = tarrowen.Curl");
    }
    void TearDown() override {
        // The interface was loaded with a reference to the system, so it is unloaded while the
        // system still exists.
        script_interface_curl::unload();
        delete system;
        ServicesLuaTest::TearDown();
    }

    // Runs frames until the request in the global `name` is done.
    bool update_until_done(const std::string &name) {
        // The name is pasted into the Lua code, so it must be a global there and not a local of an
        // earlier chunk.
        const std::string check = "return Curl.progress(" + name + ").done";
        return wait_until([&] {
            system->update();
            EXPECT_EQ(run(check.c_str(), 1), "");
            const bool done = lua_toboolean(L, -1);
            // One result is left on the Lua stack per frame; without the pop the stack would grow
            // for as long as the wait lasts.
            lua_pop(L, 1);
            return done;
        });
    }
    // A Lua string literal of any bytes.
    static std::string literal(const std::string &bytes) {
        std::string out = "\"";
        // The bytes are read as unsigned because a negative char would give an escape such as \-1.
        // Since each byte is escaped, no plain digit can follow a short escape and be read as part
        // of it: "a1" becomes \97\49.
        for (unsigned char c : bytes)
            out += "\\" + std::to_string(c);
        return out + "\"";
    }

    // Destroyed with the fixture, after TearDown, so the server is still up while the system and
    // its open transfers are taken down.
    HttpTestServer server;
    CurlSystem *system = nullptr;
};

} // namespace

TEST_F(CurlTest, ADownloadReportsNotDoneUntilUpdatesFinishIt) {
    lua(("t = Curl.add_request('" + server.url("/hello") + "')").c_str());
    // The .. operator keeps just the first result of next, which is a key, so the text is the key
    // "done" followed by its value "false".
    EXPECT_EQ(eval("next(Curl.progress(t)) .. tostring(Curl.progress(t).done)"), "donefalse");
    EXPECT_EQ(eval("Curl.progress(t).ok"), "nil");
    ASSERT_TRUE(update_until_done("t"));
    lua("p = Curl.progress(t)");
    EXPECT_EQ(eval("p.data"), "hello world");
    EXPECT_EQ(eval("p.ok"), "true");
    EXPECT_EQ(eval("p.code"), "200");
    lua("Curl.close(t)");
}

TEST_F(CurlTest, AFailedTransferIsDoneButNotOkAndSaysWhyWithItsUrl) {
    // A TLS server with a certificate made now, signed by nobody the system trusts.
    TempDirectory keys;
    const int tls_port = refused_port();
    const std::string make_key =
        "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout " +
        keys.file("key.pem") + " -out " + keys.file("cert.pem") + " 2>/dev/null";
    ASSERT_EQ(std::system(make_key.c_str()), 0) << "openssl (tools/install-deps.sh installs it)";
    // exec replaces the background shell with openssl, so $! is the process id of openssl itself
    // and the signal at the end reaches the server.
    const std::string serve =
        "exec openssl s_server -quiet -www -accept 127.0.0.1:" + std::to_string(tls_port) + " -cert " +
        keys.file("cert.pem") + " -key " + keys.file("key.pem") + " </dev/null >/dev/null 2>&1 & echo $! > " +
        keys.file("pid");
    ASSERT_EQ(std::system(serve.c_str()), 0);
    const std::string https = "https://127.0.0.1:" + std::to_string(tls_port) + "/";
    const std::string refused = "http://127.0.0.1:" + std::to_string(refused_port()) + "/";
    // The fields are compared as text with the Lua values. The error is a part that must occur in
    // the message, except "nil", which means that there must be no message.
    struct Case {
        std::string url, ok, code, data, error;
    } cases[] = {
        {server.url("/missing"), "false", "404", "no such thing",
         server.url("/missing") + ": HTTP status 404"},
        {refused, "false", "0", "", refused + ": "},
        {https, "false", "0", "", https + ": SSL certificate problem"},
        {server.url("/around"), "false", "302", "",
         server.url("/around") + ": Maximum (5) redirects followed"},
        {"gopherx://127.0.0.1/", "false", "0", "",
         "gopherx://127.0.0.1/: Protocol \"gopherx\" not supported"},
        // A redirect within the limit is followed.
        {server.url("/moved"), "true", "200", "hello world", "nil"},
    };
    for (const Case &c : cases) {
        // The TLS server may take a moment to listen: a refused connect is tried again.
        for (int attempt = 0; attempt < 50; ++attempt) {
            lua(("t = Curl.add_request('" + c.url + "')").c_str());
            ASSERT_TRUE(update_until_done("t")) << c.url;
            // The results are taken before the close, because a closed request can no longer be
            // asked for its progress.
            lua("p = Curl.progress(t)\nCurl.close(t)");
            // "onnect" matches both "Connection" and "connect". Only the TLS address is tried
            // again, and with 50 tries 100 ms apart the wait is about 5 seconds at most; a
            // certificate error ends it at once.
            if (c.url != https || eval("p.error").find("onnect") == std::string::npos) break;
            usleep(100000);
        }
        EXPECT_EQ(eval("p.ok"), c.ok) << c.url;
        EXPECT_EQ(eval("p.code"), c.code) << c.url;
        EXPECT_EQ(eval("p.data"), c.data) << c.url;
        EXPECT_EQ(eval("p.timed_out"), "false") << c.url;
        if (c.error == "nil")
            EXPECT_EQ(eval("p.error"), "nil") << c.url;
        else
            EXPECT_THAT(eval("p.error"), HasSubstr(c.error)) << c.url;
    }
    const std::string pid = keys.read("pid");
    // std::stoi throws on an empty text, hence the check before it.
    if (!pid.empty()) kill(std::stoi(pid), SIGTERM);
}

TEST_F(CurlTest, UploadsSendTheDataPlainOrGzipCompressedToTheGzName) {
    // The empty text goes both ways: plain it is an empty body, while gzip still writes a header
    // and a trailer that must unpack to nothing.
    struct Case {
        bool gzip;
        std::string data;
    } cases[] = {
        {false, "plain text"},
        {false, ""},
        {true, ""},
        {true, "some text some text some text some text"},
        // Larger after compression than before: the output must grow until the stream is whole.
        {true, noise(5000)},
    };
    for (const Case &c : cases) {
        const std::string add = "t = Curl.add_send_request('" + server.url("/up") + "', " + literal(c.data) +
                                ", " + (c.gzip ? "true" : "false") + ")";
        lua(add.c_str());
        ASSERT_TRUE(update_until_done("t"));
        lua("p = Curl.progress(t)\nCurl.close(t)");
        // Gives the code only if ok is true; a failed upload would show "false" here and not its
        // code.
        EXPECT_EQ(eval("p.ok and p.code"), "200");
        EXPECT_EQ(eval("p.data"), "nil") << "an upload reports no data";

        const std::vector<HttpTestServer::Request> seen = server.requests();
        ASSERT_FALSE(seen.empty());
        // The list holds the uploads of the earlier cases too. The server records a request before
        // it answers, so once the transfer is done the last entry is this one.
        const HttpTestServer::Request &r = seen.back();
        EXPECT_EQ(r.method, "PUT");
        EXPECT_EQ(r.path, c.gzip ? "/up.gz" : "/up");
        EXPECT_EQ(c.gzip ? gunzip(r.body) : r.body, c.data);
    }
}

TEST_F(CurlTest, AClosedRequestIsNoLongerFound) {
    lua(("t = Curl.add_request('" + server.url("/hello") +
         "')\n"
         "Curl.close(t)")
            .c_str());
    // Asking for a closed request is no Lua error: it reads as not done and leaves a line in the
    // log.
    EXPECT_EQ(eval("Curl.progress(t).done"), "false");
    EXPECT_THAT(log.text(), HasSubstr("[Curl System] request_id ["));
    EXPECT_THAT(log.text(), HasSubstr("] could not be found"));
    // The token is closed a second time. Neither that nor the update may leave an entry in the two
    // lists.
    lua("Curl.close(t)\nCurl.update()");
    EXPECT_EQ(system->closed.size(), 0u);
    EXPECT_EQ(system->active.size(), 0u);
}

TEST_F(CurlTest, ACollectedTokenLeavesItsTransferRunning) {
    lua(("Curl.add_request('" + server.url("/slow") +
         "')\n"
         "collectgarbage()")
            .c_str());
    // Nothing in Lua refers to the token, so the collection may take it. /slow never answers, so
    // the request cannot finish by itself, and waiting until the server has seen it proves that
    // the transfer went on.
    ASSERT_TRUE(wait_until([&] {
        lua("Curl.update()");
        return eval("Curl.number_of_requests()") == "1" && !server.requests().empty();
    }));
    EXPECT_EQ(system->active.size(), 1u);
}

TEST_F(CurlTest, DestructionWaitsForCompressionAndFreesEveryRequest) {
    // libcurl keeps what its first transfer of the process sets up: one transfer of each kind
    // first, so that only the requests count.
    lua(("plain = Curl.add_request('" + server.url("/hello") + "')").c_str());
    ASSERT_TRUE(update_until_done("plain"));
    lua(("packed = Curl.add_send_request('" + server.url("/up") + "', 'x', true)").c_str());
    ASSERT_TRUE(update_until_done("packed"));
    script_interface_curl::unload();
    delete system;
    // Measured while no system exists, so whatever the next one fails to free shows up as a
    // difference.
    const u64 before = memory_globals::default_allocator().used_size();
    system = new CurlSystem(*threads);
    // 1 << 20 is 1048576 bytes that do not shrink, enough work that the compression may still be
    // running when the system is deleted.
    const std::string big = noise(1 << 20);
    system->add_send_request(server.url("/up").c_str(), big.c_str(), true, CURL_AUTH_NONE, nullptr, nullptr);
    // Closed before any update has run, so the destructor also meets a request that was given up
    // early.
    system->close(system->add_request(server.url("/slow").c_str(), CURL_AUTH_NONE, nullptr, nullptr));
    system->add_request(server.url("/hello").c_str(), CURL_AUTH_PASSWORD, "user", "secret");
    system->update();
    delete system;
    EXPECT_EQ(memory_globals::default_allocator().used_size(), before);
    // TearDown unloads the interface and deletes the system, so both are put back.
    system = new CurlSystem(*threads);
    script_interface_curl::load(*env, *system);
}

TEST(GzipCompress, MakesACompleteStreamOfAnyInput) {
    TestAllocator allocator;
    for (const std::string &data : {std::string(), std::string("a"), std::string(10000, 'z'), noise(3000)}) {
        // The array lives for one round and returns its memory there, so a block left at the end
        // was leaked by the compression.
        Array<char> out(allocator);
        ASSERT_TRUE(gzip_compress(allocator, data.data(), u32(data.size()), out));
        EXPECT_EQ(gunzip(std::string(out.data(), out.size())), data);
    }
    EXPECT_TRUE(allocator.blocks.empty());
}
