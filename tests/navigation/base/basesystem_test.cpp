/*
 * Drives the library's start and stop through BaseSystem and checks what each configuration leaves
 * in the global state: the log, the marker interface, the blob registry and the memory system. The
 * fixture first takes down the memory system so that BaseSystem::Init has to bring it up, and
 * afterwards puts it back. A capturing log records the messages, which lets the tests count
 * start-up lines and read their exact text. The last test needs no running BaseSystem of its own
 * and checks how version texts are parsed.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/base/sdkversion.h"
#include "wendralruntime/blob/blobregistry.h"

using namespace Ostra;
using navtest::CapturingLog;

namespace {
// Each test starts the library itself, outside the usual memory-only environment.
class BaseSystemLifecycle : public ::testing::Test {
protected:
    void SetUp() override { System::Destroy(); }
    void TearDown() override {
        // Tests that already called Destroy get here too, so a repeated call has to be harmless.
        BaseSystem::Destroy();
        EXPECT_FALSE(BaseSystem::IsInitialized());
        EXPECT_EQ(Log::GetGlobalLog(), nullptr);
        EXPECT_EQ(BlobRegistry::GetInstance(), nullptr);
        EXPECT_FALSE(System::IsInitialized());
        // Puts back the memory system that SetUp took down, so tests that run later in this
        // process find it running.
        System::Init(&SysAllocCrt::GetDefault());
    }
};

// The calls do nothing, as the test compares the address of the registered interface and no more.
struct Marker final : PerfMarkerInterface {
    void BeginMarker(const char *) override {}
    void EndMarker() override {}
};
} // namespace

TEST_F(BaseSystemLifecycle, StartsMemoryLogMarkersAndRegistryOnce) {
    CapturingLog log;
    Marker marker;
    BaseSystemConfig config;
    config.log = &log;
    config.perfMarkerInterface = &marker;
    config.versionLineMode = 1;
    BaseSystem::Init(config);
    ASSERT_TRUE(BaseSystem::IsInitialized());
    EXPECT_TRUE(System::IsInitialized());
    EXPECT_EQ(Log::GetGlobalLog(), &log);
    EXPECT_EQ(BaseSystem::GetPerfMarkerInterface(), &marker);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].first, LogMessageId_Info);
    EXPECT_EQ(log.seen[0].second, "Initializing Tollmark Navigation 2016.1.14\n");
    EXPECT_NE(BlobRegistry::GetBlobTypeDescriptor(1552), nullptr); // category 7, the last one
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(1024), nullptr); // category 4 is the plug-in's

    // A second start changes nothing, whatever it names.
    CapturingLog other;
    // Differs from the first configuration in both log and version line mode, so if the second
    // Init took effect it would show up as a changed global log or as another message.
    BaseSystemConfig second;
    second.log = &other;
    second.versionLineMode = 2;
    BaseSystem::Init(second);
    EXPECT_EQ(Log::GetGlobalLog(), &log);
    EXPECT_TRUE(other.seen.empty());
    EXPECT_EQ(log.seen.size(), 1u);

    BaseSystem::Destroy();
    // The log is a local of this test, so the library may close it but must not free it.
    EXPECT_EQ(log.closes, 1); // closed, not destroyed
    EXPECT_EQ(BaseSystem::GetPerfMarkerInterface(), nullptr);
    EXPECT_FALSE(System::hasMemoryLeaks);
    BaseSystem::Destroy(); // twice: nothing
}

TEST_F(BaseSystemLifecycle, VersionLineModes) {
    // Modes 1 and 2 print the short and the full version line. Mode 0 prints nothing, and neither
    // does 3, a value past the printing modes.
    const struct {
        u32 mode;
        const char *line;
    } cases[] = {{0, nullptr},
                 {1, "Initializing Tollmark Navigation 2016.1.14\n"},
                 {2, "Initializing Tollmark Navigation 2016.1.14 Win64 Release ClientBuild\n"},
                 {3, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // A new log for each mode, so the count of one message isn't mixed up with lines from
        // earlier rounds.
        CapturingLog log;
        BaseSystemConfig config;
        config.log = &log;
        config.versionLineMode = c.mode;
        BaseSystem::Init(config);
        if (c.line) {
            ASSERT_EQ(log.seen.size(), 1u);
            EXPECT_EQ(log.seen[0].second, c.line);
        } else {
            EXPECT_TRUE(log.seen.empty());
        }
        // Has to happen in each round: Init is ignored while the library runs, so the next mode
        // would have no effect, and the global log would still point at this round's local.
        BaseSystem::Destroy();
    }
}

TEST_F(BaseSystemLifecycle, DefaultLogOnlyWithOutputFlags) {
    BaseSystemConfig none;
    BaseSystem::Init(none);
    EXPECT_EQ(Log::GetGlobalLog(), nullptr); // later messages are dropped
    LogMessage(LogMessageId_Error, "dropped\n");
    BaseSystem::Destroy();

    BaseSystemConfig flagged;
    flagged.defaultLogOutputFlags = DefaultLog::Output_Debugger;
    BaseSystem::Init(flagged);
    EXPECT_EQ(Log::GetGlobalLog(), &DefaultLog::GetInstance());
    EXPECT_EQ(DefaultLog::GetInstance().GetOutputFlags(), u32(DefaultLog::Output_Debugger));
    // The default log is a single shared instance that outlives the test, so flags left on it
    // would carry over into later tests.
    DefaultLog::GetInstance().SetOutputFlags(0);
}

TEST(SdkVersion, ParsesFullVersionTexts) {
    // A full text needs three numbers, a platform, a configuration and a build word. Repeated dots
    // or spaces count as one separator, and a tag may follow the patch number after a dash.
    // Without the patch number or the build word the parse fails, leaving all numbers at ~0u and
    // all texts empty.
    const struct {
        const char *text;
        bool ok;
        u32 major, minor, patch;
        const char *extra, *platform, *configuration;
        bool internal;
    } cases[] = {
        {"2016.1.14 Win64 Release ClientBuild", true, 2016, 1, 14, "", "Win64", "Release", false},
        {"2017.2.3-beta Linux64 Debug TollmarkBuild", true, 2017, 2, 3, "beta", "Linux64", "Debug", true},
        {"2016..1...14  Win64   Release ClientBuild", true, 2016, 1, 14, "", "Win64", "Release", false},
        {"2016.1 Win64 Release ClientBuild", false, ~0u, ~0u, ~0u, "", "", "", false},
        {"2016.1.14 Win64 Release", false, ~0u, ~0u, ~0u, "", "", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        SdkVersion v;
        EXPECT_EQ(v.Parse(c.text), c.ok);
        EXPECT_EQ(v.GetMajor(), c.major);
        EXPECT_EQ(v.GetMinor(), c.minor);
        EXPECT_EQ(v.GetPatch(), c.patch);
        EXPECT_EQ(v.GetExtraTag(), c.extra);
        EXPECT_EQ(v.GetPlatform(), c.platform);
        EXPECT_EQ(v.GetConfiguration(), c.configuration);
        EXPECT_EQ(v.IsInternalBuild(), c.internal);
    }
    // A default-constructed version describes the library itself. The ~0u values in the failing
    // cases above therefore come from Parse clearing the object, not from its initial state.
    const SdkVersion own;
    EXPECT_EQ(own.GetMajor(), 2016u);
    EXPECT_EQ(own.GetPatch(), 14u);
    EXPECT_STREQ(SdkVersion::GetFullVersionText(),
                 (std::string(SdkVersion::GetShortVersion()) + " " + SdkVersion::GetBuildText()).c_str());
}
