/*
 * Supplies this library's fixed version texts and parses a text of the same shape into a record.
 * Parse needs at least four space-separated pieces, of which the first holds the version numbers.
 */
#include "wendralruntime/base/sdkversion.h"

#include <cstdlib>

namespace Ostra {

SdkVersion::SdkVersion()
    : m_major(2016), m_minor(1), m_patch(14), m_platform("Win64"), m_configuration("Release"),
      m_internalBuild(false) {}

const char *SdkVersion::GetShortVersion() {
    return "2016.1.14";
}

const char *SdkVersion::GetBuildText() {
    return "Win64 Release ClientBuild";
}

const char *SdkVersion::GetFullVersionText() {
    return "2016.1.14 Win64 Release ClientBuild";
}

const char *SdkVersion::GetBuildDate() {
    return __DATE__ " " __TIME__;
}

void SdkVersion::Reset() {
    m_major = m_minor = m_patch = 0xFFFFFFFFu;
    m_extraTag.Clear();
    m_platform.Clear();
    m_configuration.Clear();
    m_internalBuild = false;
}

bool SdkVersion::Parse(const char *fullVersionText) {
    const String text(fullVersionText);
    Array<String> pieces;
    text.Split(" ", pieces, false);
    if (pieces.GetSize() > 3) {
        // These fields are stored before the numbers are checked; if that check fails, Reset wipes
        // them again.
        m_platform = pieces[1];
        m_configuration = pieces[2];
        m_internalBuild = pieces[3] == "TollmarkBuild";
        Array<String> parts;
        pieces[0].Split(".-", parts, false);
        if (parts.GetSize() > 2) {
            // A part that holds no number becomes 0 and does not fail the parse.
            m_major = u32(std::strtoul(parts[0].CStr(), nullptr, 10));
            m_minor = u32(std::strtoul(parts[1].CStr(), nullptr, 10));
            m_patch = u32(std::strtoul(parts[2].CStr(), nullptr, 10));
            // Exactly four parts set the tag; three, or five and more, leave it empty.
            if (parts.GetSize() == 4)
                m_extraTag = parts[3];
            else
                m_extraTag.Clear();
            return true;
        }
    }
    Reset();
    return false;
}

} // namespace Ostra
