#pragma once

#include "foundation/resource/resource_id.h"

namespace tarrowen {

class ResourcePackage;
struct PropertyPreferences;
struct ResourcePackagePart;
template <typename T> struct Array;

// Called once a package has one part per bundle that holds it, before it loads: a place to add
// parts from elsewhere. The application's own hook adds none.
class PackagePartHook {
public:
    virtual ~PackagePartHook() {}

    // (package IdString32, package name, the preferences the parts were bound with, the package, its
    // parts in load order)
    virtual void add_parts(u32, const IdString64 &, const PropertyPreferences &, ResourcePackage &,
                           Array<ResourcePackagePart *> &) {}
};

} // namespace tarrowen
