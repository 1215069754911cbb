#pragma once

#include "wendralruntime/visualdebug/transport/message.h"

namespace Ostra {

// One log line for the viewer: its text, its log kind and the UTC time of day it was logged.
class MessageLog final : public Message {
public:
    static constexpr const char *TypeName = "MessageLog";

    MessageLog() : m_timeOfDay("00:00:00") {}

    bool Read(File *stream) override;
    void Write(File *stream) override;
    const char *GetTypeName() const override { return TypeName; }

    // The time of day comes from seconds since the epoch.
    void SetLog(const char *text, u32 kind, u64 secondsSinceEpoch);

    const String &GetText() const { return m_text; }
    u32 GetKind() const { return m_kind; }
    const String &GetTimeOfDay() const { return m_timeOfDay; }

private:
    String m_text;
    u32 m_kind = 0;
    String m_timeOfDay;
};

} // namespace Ostra
