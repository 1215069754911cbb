#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

// A named, ascending list of radii of a bot's trajectory configuration.
struct RadiusProfile {
    String m_name;
    Array<float, StatId_MemGeneral, true> m_values;

    RadiusProfile() = default;
    RadiusProfile(const RadiusProfile &other) { *this = other; }
    RadiusProfile &operator=(const RadiusProfile &other);
    // Profiles differ only where values compare less or greater: NaN matches anything.
    bool operator==(const RadiusProfile &other) const;
    void SortValues();
    // The turning radius for a free width: the largest value not above it, else the width itself.
    float GetRadius(float freeWidth) const;
    // "defaultRadiusProfile": 0.5 then 3.0.
    void SetDefault();
};

// The profiles of a configuration; the library's default profile until a custom one is added.
struct RadiusProfileList {
    Array<RadiusProfile> m_profiles;
    bool m_customProfiles = false;

    bool operator==(const RadiusProfileList &other) const;
    // The first custom profile replaces the default one.
    void Add(const RadiusProfile &profile);
    void Clear();
    // The default profile alone, the custom flag cleared.
    void SetDefault();
};

} // namespace Ostra
