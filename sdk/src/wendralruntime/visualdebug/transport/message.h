#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class File;

// Base of the messages of the visual debug stream: a header of two words, the type id (all bits
// set until a type registry assigns one) and the version, then each kind's payload.
class Message : public RefCountImpl {
public:
    // Writes the header; kinds with a payload write it after calling this.
    virtual void Write(File *stream);
    virtual const char *GetTypeName() const { return "Message Base"; }
    // "<type name>-<type id>", and whatever the kind adds.
    virtual String Describe() const;

    u32 GetTypeId() const { return m_typeId; }
    void SetTypeId(u32 id) { m_typeId = id; }
    u32 GetVersion() const { return m_version; }

    // Words go to the stream four bytes at a time, in this machine's order.
    static void WriteU32(File *stream, u32 value);

protected:
    Message *m_prev = nullptr; // a message sits in at most one queue of a connection
    Message *m_next = nullptr;
    u32 m_typeId = 0xFFFFFFFFu;
    u32 m_version = 0;
};

} // namespace Ostra
