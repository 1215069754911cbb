#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class File;

// Base of the messages of the visual debug stream: a header of two words, the type id (all bits
// set until a type registry assigns one) and the version, then each kind's payload. A packet on
// the wire puts its length in front (MessageBuffer).
class Message : public RefCountImpl {
public:
    static constexpr u32 NoTypeId = 0xFFFFFFFFu;

    // Reads the header, then the payload. Every count is checked against the bytes the stream has
    // left, so a damaged packet gives false and never reads past its end.
    virtual bool Read(File *stream);
    // Writes the header; kinds with a payload write it after calling this.
    virtual void Write(File *stream);
    // "<type name>-<type id>", and whatever the kind adds.
    virtual String Describe() const;
    virtual const char *GetTypeName() const { return "Message Base"; }
    // No kind of this library compresses: both give a replacement message or none.
    virtual Message *Compress() { return nullptr; }
    virtual Message *Uncompress() { return nullptr; }
    // Only a port announcement keeps where it came from.
    virtual void SetPeerName(const char *) {}
    virtual void SetPeerAddress(u32) {}

    u32 GetTypeId() const { return m_typeId; }
    void SetTypeId(u32 id) { m_typeId = id; }
    u32 GetVersion() const { return m_version; }

    // Words go to the stream four bytes at a time, in this machine's order.
    static void WriteU32(File *stream, u32 value);
    // A count of bytes, then the bytes, no terminator.
    static void WriteString(File *stream, const String &text);
    static void WriteBytes(File *stream, const void *bytes, u32 count);
    // False when fewer bytes are left than the value needs.
    static bool ReadU32(File *stream, u32 &value);
    static bool ReadString(File *stream, String &text);
    static bool ReadBytes(File *stream, Array<u8> &bytes);
    // False unless the stream has count bytes left and gives them all.
    static bool ReadExactly(File *stream, void *buffer, u32 count);

protected:
    friend class OrbMessageQueue;
    Message *m_prev = nullptr; // a message sits in at most one queue of a connection
    Message *m_next = nullptr;
    u32 m_typeId = NoTypeId;
    u32 m_version = 0;
};

} // namespace Ostra
