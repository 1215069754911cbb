#pragma once

#include "wendralruntime/visualdebug/transport/message.h"

namespace Ostra {

// The heartbeat interval one end asks for, in milliseconds; 0 turns time-outs off.
class MessageSetup final : public Message {
public:
    static constexpr const char *TypeName = "MessageSetup";

    bool Read(File *stream) override;
    void Write(File *stream) override;
    String Describe() const override;
    const char *GetTypeName() const override { return TypeName; }

    u32 GetHeartbeatInterval() const { return m_heartbeatInterval; }
    void SetHeartbeatInterval(u32 ms) { m_heartbeatInterval = ms; }

private:
    u32 m_heartbeatInterval = 0;
};

// The end that sends it is going away.
class MessageDisconnection final : public Message {
public:
    static constexpr const char *TypeName = "MessageDisconnection";
    const char *GetTypeName() const override { return TypeName; }
};

// Sent when nothing else went out for a heartbeat interval, so the peer sees the link alive.
class MessageHeartbeat final : public Message {
public:
    static constexpr const char *TypeName = "MessageHeartbeat";
    const char *GetTypeName() const override { return TypeName; }
};

// Bytes another message was packed into. Nothing here packs or unpacks them; a received one
// reaches the application as it came.
class MessageCompressed final : public Message {
public:
    static constexpr const char *TypeName = "MessageCompressed";

    bool Read(File *stream) override;
    void Write(File *stream) override;
    const char *GetTypeName() const override { return TypeName; }

    const Array<u8> &GetBytes() const { return m_bytes; }
    bool SetBytes(const void *bytes, u32 count) {
        m_bytes.Clear();
        return m_bytes.Append(static_cast<const u8 *>(bytes), count);
    }

private:
    Array<u8> m_bytes;
};

} // namespace Ostra
