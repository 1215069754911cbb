#pragma once

#include "wendralruntime/strings/string.h"

namespace Ostra {

// A library version: numbers, an extra tag, the platform and configuration it was built for and
// whether it is a maker-internal build. A default record holds this library's version.
class SdkVersion {
public:
    SdkVersion();

    // This library's version texts.
    static const char *GetShortVersion();    // "2016.1.14"
    static const char *GetBuildText();       // "Win64 Release ClientBuild"
    static const char *GetFullVersionText(); // "2016.1.14 Win64 Release ClientBuild"
    static const char *GetBuildDate();       // the compiler's date and time of this build

    // Reads a full version text; on failure the record is reset and false returned.
    bool Parse(const char *fullVersionText);
    // Numbers with all bits set, texts empty, not internal.
    void Reset();

    u32 GetMajor() const { return m_major; }
    u32 GetMinor() const { return m_minor; }
    u32 GetPatch() const { return m_patch; }
    const String &GetExtraTag() const { return m_extraTag; }
    const String &GetPlatform() const { return m_platform; }
    const String &GetConfiguration() const { return m_configuration; }
    bool IsInternalBuild() const { return m_internalBuild; }

private:
    u32 m_major;
    u32 m_minor;
    u32 m_patch;
    String m_extraTag;
    String m_platform;
    String m_configuration;
    bool m_internalBuild;
};

} // namespace Ostra
