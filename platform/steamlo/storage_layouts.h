#pragma once
// The workshop's and remote storage's requests and replies (fields.h): ISteamUGC and
// ISteamRemoteStorage (ugc_interface.cpp, remote_storage_interface.cpp) write them and the core
// (core_ugc.cpp, core_remote.cpp) reads them.
#include "steamlo/fields.h"
#include "steamlo/ops.h"

namespace steamlo {

// The subscribed items: how many there are, and at most `capacity` of them.
struct UgcSubscribedRequest {
    static constexpr u16 op = OP_UGC_SUBSCRIBED;
    u32 capacity = 0;
    template <typename F> void fields(F &&f) { f(capacity); }
};
struct UgcSubscribedReply {
    u32 total = 0;
    List<u64, MAX_UGC_ITEMS> items;
    template <typename F> void fields(F &&f) { f(total), f(items); }
};

using UgcInstallInfoRequest = SteamIdRequest<OP_UGC_INSTALL_INFO>; // the item -> UgcInstallInfoReply
struct UgcInstallInfoReply {
    u8 installed = 0;
    u64 size = 0;
    u32 time = 0;
    Text<PATH_LIMIT + 48> folder;
    template <typename F> void fields(F &&f) { f(installed), f(size), f(time), f(folder); }
};

using RemoteName = Text<REMOTE_NAME_WIRE_LIMIT>;

using CloudEnabledRequest = BareRequest<OP_REMOTE_CLOUD_ENABLED>; // -> ValueReply<u8>

// Bytes appended to the file's pending write at `offset` (0 starts anew) -> ValueReply<u8> appended.
struct RemoteWriteChunkRequest {
    static constexpr u16 op = OP_REMOTE_WRITE_CHUNK;
    RemoteName name;
    u32 offset = 0;
    Bytes<REMOTE_CHUNK> data;
    template <typename F> void fields(F &&f) { f(name), f(offset), f(data); }
};

// The pending write of `total` bytes flushed and renamed over the old file -> ValueReply<u8>.
struct RemoteWriteCommitRequest {
    static constexpr u16 op = OP_REMOTE_WRITE_COMMIT;
    RemoteName name;
    u32 total = 0;
    template <typename F> void fields(F &&f) { f(name), f(total); }
};

// Ops that name only a file.
template <u16 OP> struct RemoteFileRequest {
    static constexpr u16 op = OP;
    RemoteName name;
    template <typename F> void fields(F &&f) { f(name); }
};
using RemoteExistsRequest = RemoteFileRequest<OP_REMOTE_EXISTS>; // -> ValueReply<u8>
using RemoteSizeRequest = RemoteFileRequest<OP_REMOTE_SIZE>;     // -> ValueReply<i32> (0: none)
using RemoteForgetRequest = RemoteFileRequest<OP_REMOTE_FORGET>; // -> ValueReply<u8> (the file stays)
using RemoteDeleteRequest = RemoteFileRequest<OP_REMOTE_DELETE>; // -> ValueReply<u8>

struct RemoteReadRequest {
    static constexpr u16 op = OP_REMOTE_READ;
    RemoteName name;
    u32 offset = 0;
    u32 at_most = 0;
    template <typename F> void fields(F &&f) { f(name), f(offset), f(at_most); }
};
struct RemoteReadReply {
    u32 whole = 0; // the file's size as this read saw it
    Bytes<REMOTE_CHUNK> data;
    template <typename F> void fields(F &&f) { f(whole), f(data); }
};

} // namespace steamlo
