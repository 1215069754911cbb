#pragma once
// Remote storage: the user's files under ROOT/<account>/remote (names of at most 260 bytes without
// '/', '\\' or "..", files of at most 100 MiB). A write replaces the old file whole or not at all.
#include "steamlo/steam_types.h"

namespace steamlo {
struct UserContext;
}

class ISteamRemoteStorage {
public:
    explicit ISteamRemoteStorage(steamlo::UserContext &context) : context(&context) {}
    bool IsCloudEnabledForApp();
    bool FileWrite(const char *name, const void *data, int32_t size);
    // The bytes read, at most `capacity`.
    int32_t FileRead(const char *name, void *data, int32_t capacity);
    bool FileExists(const char *name);
    int32_t GetFileSize(const char *name);
    // The file stays, no longer synced.
    bool FileForget(const char *name);
    bool FileDelete(const char *name);

private:
    steamlo::UserContext *context;
};
