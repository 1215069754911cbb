/*
 * Decides which shape pairs the simulation handles and what is reported for them.
 * simulation_filter packs a template's groups, mask and switches into filter words; the shader
 * reads them back for each pair, drops pairs whose groups don't meet, passes flagged ones to the
 * callback and gives the rest their pair flags. Shader and callback share pair_flags_of, so both
 * routes yield the same flags.
 */
#include "engine/physics/physx/physics_filter.h"

#include "engine/physics/actor_shape_flags.h"
#include "engine/physics/physics_properties.h"

namespace tarrowen {

physx::PxFilterData simulation_filter(const ShapeTemplate &t) {
    // Both switch bits are cleared first, so only the template's flags decide them, whatever its a
    // holds in bits 62 and 63.
    u64 a = t.a & ~(FILTER_SOLVE_CONTACTS | FILTER_CCD);
    if (!(t.flags & SHAPE_FLAG_NO_CONTACT_SOLVING)) a |= FILTER_SOLVE_CONTACTS;
    if (t.flags & SHAPE_FLAG_CCD) a |= FILTER_CCD;
    return filter_data(a, t.b & ~FILTER_CALLBACK);
}

namespace {

// Detection, then trigger or contact reports; contacts are solved only when both shapes solve.
physx::PxFilterFlags pair_flags_of(physx::PxFilterObjectAttributes attributes0,
                                   const physx::PxFilterData &data0,
                                   physx::PxFilterObjectAttributes attributes1,
                                   const physx::PxFilterData &data1, physx::PxPairFlags &pair_flags) {
    const u64 a0 = filter_half_a(data0), a1 = filter_half_a(data1);
    // One shape with the CCD bit is enough to turn on continuous detection for the pair.
    u32 flags = (a0 | a1) & FILTER_CCD
                    ? physx::PxPairFlag::eDETECT_DISCRETE_CONTACT | physx::PxPairFlag::eDETECT_CCD_CONTACT
                    : physx::PxPairFlag::eDETECT_DISCRETE_CONTACT;
    // A pair with a trigger never gets the solve flag, even when both shapes have the solve bit.
    if (physx::PxFilterObjectIsTrigger(attributes0) || physx::PxFilterObjectIsTrigger(attributes1)) {
        flags |= TRIGGER_PAIR_FLAGS;
    } else {
        flags |= CONTACT_PAIR_FLAGS;
        if (a0 & a1 & FILTER_SOLVE_CONTACTS) flags |= physx::PxPairFlag::eSOLVE_CONTACT;
    }
    pair_flags = physx::PxPairFlags(physx::PxU16(flags));
    return physx::PxFilterFlags(physx::PxU16(physx::PxFilterFlag::eDEFAULT));
}

} // namespace

physx::PxFilterFlags physics_filter_shader(physx::PxFilterObjectAttributes attributes0,
                                           physx::PxFilterData data0,
                                           physx::PxFilterObjectAttributes attributes1,
                                           physx::PxFilterData data1, physx::PxPairFlags &pair_flags,
                                           const void *, physx::PxU32) {
    // One accepting side is enough: a shape in group bit 0 with mask 2 meets one in group bit 1
    // with mask 0, because 2 & 2 is nonzero.
    if (!filters_meet(data0, filter_half_a(data1), filter_half_b(data1)))
        return physx::PxFilterFlags(physx::PxU16(physx::PxFilterFlag::eKILL));
    // Tested after the group check, so the callback is asked only about pairs that meet.
    // pair_flags stays untouched here; pair_found fills it in.
    if ((filter_half_b(data0) | filter_half_b(data1)) & FILTER_CALLBACK)
        return physx::PxFilterFlags(physx::PxU16(physx::PxFilterFlag::eCALLBACK));
    return pair_flags_of(attributes0, data0, attributes1, data1, pair_flags);
}

physx::PxFilterFlags PhysicsFilterCallback::pair_found(physx::PxFilterObjectAttributes attributes0,
                                                       physx::PxFilterData data0,
                                                       physx::PxFilterObjectAttributes attributes1,
                                                       physx::PxFilterData data1,
                                                       physx::PxPairFlags &pair_flags) {
    return pair_flags_of(attributes0, data0, attributes1, data1, pair_flags);
}

} // namespace tarrowen
