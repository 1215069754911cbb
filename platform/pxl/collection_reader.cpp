// Reads the layer's binary collections. Every field is checked against the block before use; a
// damaged collection releases what it had made and gives null. Version 2 joints carry their limits,
// springs and drives after the break force; version 1 joints keep the defaults.
#include "pxl/pxl_collection_format.h"
#include "pxl/pxl_internal.h"
#include "pxl/pxl_joint_types.h"
#include "pxl/pxl_serialization.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace physx {
namespace {

using namespace pxl_collection;

// Limits on the top-level records of a block and on the shapes of one actor. Named shapes also
// enter the collection but do not count as records.
constexpr PxU32 kMaxObjects = 1u << 16, kMaxShapes = 256;

// Reads forward through a byte range. A failed read clears ok, and nothing here sets it again, so
// callers can read a whole group of fields and test ok once before using them.
struct Cursor {
    const uint8_t *at, *end;
    bool ok = true;
    PxU32 u32() {
        PxU32 v = 0;
        // Compares the bytes left, so a short read neither advances nor touches memory past end;
        // it yields 0.
        if (PxU32(end - at) < 4)
            ok = false;
        else
            std::memcpy(&v, at, 4), at += 4;
        return v;
    }
    PxReal f32() {
        PxU32 bits = u32();
        PxReal v;
        std::memcpy(&v, &bits, 4);
        // Infinities and NaN are refused here, which lets later range checks such as mass < 0 work
        // on ordinary numbers.
        if (!std::isfinite(v)) ok = false;
        return v;
    }
    PxVec3 vec3() {
        // Named locals fix the reading order, because C++ does not specify the order in which
        // function arguments are evaluated.
        const PxReal x = f32(), y = f32();
        return PxVec3(x, y, f32());
    }
    PxTransform pose() {
        const PxVec3 p = vec3();
        const PxReal x = f32(), y = f32(), z = f32(), w = f32();
        // The squared length of the rotation must lie within 0.001 of 1. A read past the end gives
        // four zeros, which fail this test too.
        if (std::fabs(x * x + y * y + z * z + w * w - 1.0f) > 1e-3f) ok = false;
        return PxTransform(p, PxQuat(x, y, z, w));
    }
    PxFilterData filter() {
        const PxU32 a = u32(), b = u32(), c = u32();
        return PxFilterData(a, b, c, u32());
    }
};

// Builds objects in the order of their records and puts each into made as soon as it exists, so
// that on failure the caller can release everything through that one collection. References are
// looked up among objects already made, so a material must precede its shapes and an actor its
// joints.
struct Reader {
    Cursor in;
    PxPhysics &physics;
    PxCollection &made;
    const PxCollection *external;
    PxU32 version = kFirstVersion;
    const char *problem = nullptr;

    // Keeps the first problem, the one nearest the cause, and returns false so that callers can
    // write return fail(...).
    bool fail(const char *what) {
        if (!problem) problem = what;
        return false;
    }
    // An object of this collection or the external one, of type T.
    template <typename T> T *resolve(PxU32 id) {
        PxBase *b = made.find(id);
        if (!b && external) b = external->find(id);
        // An id that names an object of another type gives null, the same as an unknown id.
        return b ? b->is<T>() : nullptr;
    }
    PxRigidActor *actor(PxU32 id) {
        if (auto *d = resolve<PxRigidDynamic>(id)) return d;
        return resolve<PxRigidStatic>(id);
    }

    bool material(PxU32 id) {
        const PxReal s = in.f32(), d = in.f32(), r = in.f32();
        const PxU32 fc = in.u32(), rc = in.u32();
        // The modes are range checked while still plain integers, before the casts to the enum
        // below.
        if (!in.ok || fc > PxCombineMode::eMAX || rc > PxCombineMode::eMAX) return fail("bad material");
        PxMaterial *m = physics.createMaterial(s, d, r);
        if (!m) return fail("material refused");
        m->setFrictionCombineMode(PxCombineMode::Enum(fc));
        m->setRestitutionCombineMode(PxCombineMode::Enum(rc));
        if (made.add(*m, id)) return true;
        // The material is not in the collection yet, so the cleanup there would miss it.
        m->release();
        return fail("out of memory");
    }

    // Id 0 is never taken, so any number of objects can stay unnamed. Ids of the external
    // collection count as used, which keeps a lookup from being ambiguous.
    bool taken(PxU32 id) const { return id && (made.find(id) || (external && external->find(id))); }

    // Reads one 88-byte shape record nested in an actor's record: 8 bytes of id and type, 12 of
    // dimensions, 28 of pose, 8 of flags and material id, and 32 of filter data.
    bool shape(PxRigidActor &owner) {
        const PxU32 id = in.u32(), type = in.u32();
        const PxVec3 a = in.vec3();
        const PxTransform pose = in.pose();
        const PxU32 flags = in.u32(), materialId = in.u32();
        const PxFilterData sim = in.filter(), query = in.filter();
        // The flags are narrowed to 8 bits below; without this test 0x101 would quietly become
        // 0x01.
        if (!in.ok || flags > 0xff) return fail("bad shape");
        // The check in object covers the id of the enclosing record, so a nested shape needs its
        // own.
        if (taken(id)) return fail("serial id used twice");
        PxMaterial *m = resolve<PxMaterial>(materialId);
        if (!m) return fail("shape material missing");
        PxGeometryHolder g;
        switch (type) {
        case PxGeometryType::eSPHERE:
            // The three dimensions are present for every type; a sphere uses the first, a capsule
            // two, a box all three and a plane none.
            g = PxGeometryHolder(PxSphereGeometry(a.x));
            break;
        case PxGeometryType::ePLANE:
            g = PxGeometryHolder(PxPlaneGeometry());
            break;
        case PxGeometryType::eCAPSULE:
            g = PxGeometryHolder(PxCapsuleGeometry(a.x, a.y));
            break;
        case PxGeometryType::eBOX:
            g = PxGeometryHolder(PxBoxGeometry(a.x, a.y, a.z));
            break;
        default:
            return fail("unsupported shape geometry");
        }
        PxShape *s = physics.createShape(g.any(), *m, true, PxShapeFlags(PxU8(flags)));
        if (!s) return fail("shape refused");
        s->setLocalPose(pose);
        s->setSimulationFilterData(sim);
        s->setQueryFilterData(query);
        const bool attached = owner.attachShape(*s);
        // Drops the creation reference. An attached shape lives on through its actor, while one
        // that was not attached goes away here, so both outcomes are covered before the test
        // below.
        s->release();
        if (!attached) return fail("shape not attached");
        // The actor owns the shape; the collection only names it.
        return !id || made.add(*s, id) || fail("out of memory");
    }

    // Reads a static or dynamic actor followed by its shapes. The fixed part takes 32 bytes for a
    // static actor and 40 for a dynamic one, so a dynamic actor with one shape fills 40 + 88 = 128
    // bytes.
    bool rigid(PxU32 id, bool dynamic) {
        const PxTransform pose = in.pose();
        PxReal mass = 0;
        PxU32 bodyFlags = 0;
        if (dynamic) mass = in.f32(), bodyFlags = in.u32();
        const PxU32 shapes = in.u32();
        if (!in.ok || shapes > kMaxShapes || mass < 0 || bodyFlags > 7) return fail("bad actor");
        PxRigidActor *a;
        if (dynamic) {
            PxRigidDynamic *d = physics.createRigidDynamic(pose);
            if (d) {
                d->setRigidBodyFlags(PxRigidBodyFlags(PxU8(bodyFlags)));
                // A stored mass of 0 leaves the mass the actor was created with.
                if (mass > 0) d->setMass(mass);
            }
            a = d;
        } else {
            a = physics.createRigidStatic(pose);
        }
        if (!a) return fail("actor refused");
        // Added before its shapes are read, so that a bad shape leaves the actor where the
        // caller's cleanup finds it.
        if (!made.add(*a, id)) {
            a->release();
            return fail("out of memory");
        }
        for (PxU32 i = 0; i < shapes; ++i)
            if (!shape(*a)) return false;
        return true;
    }

    // Reads the 76 bytes common to the joint types: 12 of type and actor ids, 56 for two poses and
    // 8 for the break force and torque. Any parameters follow.
    bool joint(PxU32 id) {
        const PxU32 type = in.u32(), id0 = in.u32(), id1 = in.u32();
        const PxTransform f0 = in.pose(), f1 = in.pose();
        const PxReal force = in.f32(), torque = in.f32();
        if (!in.ok) return fail("bad joint");
        PxRigidActor *a0 = id0 ? actor(id0) : nullptr, *a1 = id1 ? actor(id1) : nullptr;
        // Id 0 deliberately means no actor on that side, so null is an error only when a nonzero
        // id was given.
        if ((id0 && !a0) || (id1 && !a1)) return fail("joint actor missing");
        PxJoint *j = nullptr;
        switch (type) {
        case PxConcreteType::eSPHERICAL_JOINT:
            j = PxSphericalJointCreate(physics, a0, f0, a1, f1);
            break;
        case PxConcreteType::eREVOLUTE_JOINT:
            j = PxRevoluteJointCreate(physics, a0, f0, a1, f1);
            break;
        case PxConcreteType::ePRISMATIC_JOINT:
            j = PxPrismaticJointCreate(physics, a0, f0, a1, f1);
            break;
        case PxConcreteType::eFIXED_JOINT:
            j = PxFixedJointCreate(physics, a0, f0, a1, f1);
            break;
        case PxConcreteType::eDISTANCE_JOINT:
            j = PxDistanceJointCreate(physics, a0, f0, a1, f1);
            break;
        case PxConcreteType::eD6_JOINT:
            j = PxD6JointCreate(physics, a0, f0, a1, f1);
            break;
        default:
            return fail("unknown joint type");
        }
        if (!j) return fail("joint refused");
        j->setBreakForce(force, torque);
        if (!made.add(*j, id)) {
            j->release();
            return fail("out of memory");
        }
        // The joint is already in the collection, so a failure in its parameters needs no release
        // here. Version 1 records end at this point, and object checks that they do.
        return version < kJointParametersVersion || jointParameters(*j, type);
    }

    // Restitution, bounce threshold, stiffness, damping and contact distance of a limit.
    void softness(PxJointLimitParameters &limit) {
        limit.restitution = in.f32();
        limit.bounceThreshold = in.f32();
        limit.stiffness = in.f32();
        limit.damping = in.f32();
        limit.contactDistance = in.f32();
    }
    PxJointAngularLimitPair angularPair() {
        const PxReal lower = in.f32(), upper = in.f32();
        PxJointAngularLimitPair limit(lower, upper);
        softness(limit);
        return limit;
    }
    PxJointLimitCone cone() {
        const PxReal y = in.f32(), z = in.f32();
        PxJointLimitCone limit(y, z);
        softness(limit);
        return limit;
    }
    // A flag word with no bits outside `known`.
    bool flags(PxU32 known, PxU32 &word) {
        word = in.u32();
        // With known = 5, a word of 4 passes and a word of 2 fails.
        return in.ok && !(word & ~known);
    }

    // Each case reads its fields completely and tests ok before the first setter, so a truncated
    // record never leaves a joint partly configured. A break from the switch leads to the shared
    // failure at the end; the casts rely on type being the one the joint was created from.
    bool jointParameters(PxJoint &joint, PxU32 type) {
        PxU32 word = 0;
        switch (type) {
        case PxConcreteType::eSPHERICAL_JOINT: {
            auto &j = static_cast<PxSphericalJoint &>(joint);
            if (!flags(PxSphericalJointFlag::eLIMIT_ENABLED, word)) break;
            const PxJointLimitCone limit = cone();
            if (!in.ok) break;
            j.setLimitCone(limit);
            // Only one bit can be set after the check above, so comparing the word with 0 is
            // enough.
            j.setSphericalJointFlag(PxSphericalJointFlag::eLIMIT_ENABLED, word != 0);
            return true;
        }
        case PxConcreteType::eREVOLUTE_JOINT: {
            auto &j = static_cast<PxRevoluteJoint &>(joint);
            using F = PxRevoluteJointFlag;
            if (!flags(F::eLIMIT_ENABLED | F::eDRIVE_ENABLED | F::eDRIVE_FREESPIN, word)) break;
            const PxJointAngularLimitPair limit = angularPair();
            const PxReal velocity = in.f32(), forceLimit = in.f32(), gearRatio = in.f32();
            if (!in.ok) break;
            j.setLimit(limit);
            j.setDriveVelocity(velocity);
            j.setDriveForceLimit(forceLimit);
            j.setDriveGearRatio(gearRatio);
            // Goes through every known flag so that a clear bit switches its flag off instead of
            // leaving the joint's default.
            for (F::Enum f : {F::eLIMIT_ENABLED, F::eDRIVE_ENABLED, F::eDRIVE_FREESPIN})
                j.setRevoluteJointFlag(f, word & f);
            return true;
        }
        case PxConcreteType::ePRISMATIC_JOINT: {
            auto &j = static_cast<PxPrismaticJoint &>(joint);
            if (!flags(PxPrismaticJointFlag::eLIMIT_ENABLED, word)) break;
            const PxReal lower = in.f32(), upper = in.f32();
            // The tolerances scale feeds the constructor; softness then replaces the five values
            // it reads.
            PxJointLinearLimitPair limit(physics.getTolerancesScale(), lower, upper);
            softness(limit);
            if (!in.ok) break;
            j.setLimit(limit);
            j.setPrismaticJointFlag(PxPrismaticJointFlag::eLIMIT_ENABLED, word != 0);
            return true;
        }
        case PxConcreteType::eDISTANCE_JOINT: {
            auto &j = static_cast<PxDistanceJoint &>(joint);
            using F = PxDistanceJointFlag;
            if (!flags(F::eMAX_DISTANCE_ENABLED | F::eMIN_DISTANCE_ENABLED | F::eSPRING_ENABLED, word)) break;
            const PxReal low = in.f32(), high = in.f32(), tolerance = in.f32(), stiffness = in.f32(),
                         damping = in.f32();
            if (!in.ok) break;
            j.setMinDistance(low);
            j.setMaxDistance(high);
            j.setTolerance(tolerance);
            j.setStiffness(stiffness);
            j.setDamping(damping);
            for (F::Enum f : {F::eMAX_DISTANCE_ENABLED, F::eMIN_DISTANCE_ENABLED, F::eSPRING_ENABLED})
                j.setDistanceJointFlag(f, word & f);
            return true;
        }
        case PxConcreteType::eD6_JOINT:
            // d6 returns a bare false from several places, and the message is supplied once here.
            return d6(static_cast<PxD6Joint &>(joint)) || fail("bad joint parameters");
        default: // fixed joints have none
            return true;
        }
        return fail("bad joint parameters");
    }

    // Six motions, the linear, twist and swing limits, six drives, the drive position and velocity.
    bool d6(PxD6Joint &j) {
        PxU32 motions[PxD6Axis::eCOUNT];
        for (PxU32 &m : motions)
            if ((m = in.u32()) > PxD6Motion::eFREE) return false;
        const PxReal extent = in.f32();
        PxJointLinearLimit linear(physics.getTolerancesScale(), extent);
        softness(linear);
        const PxJointAngularLimitPair twist = angularPair();
        const PxJointLimitCone swing = cone();
        PxD6JointDrive drives[PxD6Drive::eCOUNT];
        for (PxD6JointDrive &d : drives) {
            d.stiffness = in.f32();
            d.damping = in.f32();
            d.forceLimit = in.f32();
            PxU32 word = 0;
            if (!flags(PxD6JointDriveFlag::eACCELERATION, word)) return false;
            d.flags = PxD6JointDriveFlags(word);
        }
        const PxTransform position = in.pose();
        const PxVec3 linearVelocity = in.vec3(), angularVelocity = in.vec3();
        if (!in.ok) return false;
        for (PxU32 a = 0; a < PxD6Axis::eCOUNT; ++a)
            j.setMotion(PxD6Axis::Enum(a), PxD6Motion::Enum(motions[a]));
        j.setLinearLimit(linear);
        j.setTwistLimit(twist);
        j.setSwingLimit(swing);
        for (PxU32 d = 0; d < PxD6Drive::eCOUNT; ++d)
            j.setDrive(PxD6Drive::Enum(d), drives[d]);
        j.setDrivePosition(position);
        j.setDriveVelocity(linearVelocity, angularVelocity);
        return true;
    }

    // Reads one record: a 12-byte header of kind, id and body size, then the body. The size is
    // checked against the bytes left, so a body of 120 with 100 remaining is refused before
    // anything is made.
    bool object() {
        const PxU32 kind = in.u32(), id = in.u32(), bytes = in.u32();
        if (!in.ok || bytes > PxU32(in.end - in.at)) return fail("object past the end");
        if (taken(id)) return fail("serial id used twice");
        Cursor whole = in;
        // Narrows the cursor to this record, so a reader that runs long fails instead of consuming
        // the next record's bytes.
        in.end = in.at + bytes;
        bool ok;
        switch (kind) {
        case kMaterial:
            ok = material(id);
            break;
        case kStatic:
            ok = rigid(id, false);
            break;
        case kDynamic:
            ok = rigid(id, true);
            break;
        case kJoint:
            ok = joint(id);
            break;
        default:
            return fail("unknown object kind");
        }
        // A body must also be used up exactly; leftover bytes would mean that the fields and the
        // size disagree.
        if (ok && in.at != in.end) return fail("object size does not match its fields");
        // Widens the cursor again for the next record. The failing returns above skip this, which
        // does no harm because reading stops at the first failure.
        in.end = whole.end;
        return ok;
    }
};

} // namespace

PxCollection *PxSerialization::createCollectionFromBinary(void *block, PxU32 size,
                                                          PxSerializationRegistry &registry,
                                                          const PxCollection *externalRefs) {
    // The mask keeps the low seven bits of the address, which are all zero on a 128-byte boundary.
    if (!block || (reinterpret_cast<uintptr_t>(block) & 127)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "PxSerialization::createCollectionFromBinary: the block must be 128-byte aligned");
        return nullptr;
    }
    PxCollection *made = pxl_new<PxCollection>();
    if (!made) return nullptr;
    const auto *bytes = static_cast<const uint8_t *>(block);
    Reader r{{bytes, bytes + size}, registry.physics(), *made, externalRefs};
    // The four header words are read before any is judged. If the block is under 16 bytes, ok is
    // already false and the values are not used.
    const PxU32 magic = r.in.u32();
    r.version = r.in.u32();
    const PxU32 count = r.in.u32();
    r.in.u32(); // reserved
    bool ok = r.in.ok || r.fail("header past the end");
    if (ok && (magic != kMagic || r.version < kFirstVersion || r.version > kVersion)) ok = r.fail("bad magic or version");
    if (ok && count > kMaxObjects) ok = r.fail("too many objects");
    // Stops at the first record that fails; the objects made up to then are released below.
    for (PxU32 i = 0; ok && i < count; ++i)
        ok = r.object();
    // The count and the size of the block must agree, so trailing bytes make the whole block
    // invalid.
    if (ok && r.in.at != r.in.end) ok = r.fail("bytes after the last object");
    if (!ok) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxSerialization::createCollectionFromBinary: %s",
                  r.problem ? r.problem : "damaged collection");
        // The objects go first, since they are reached through the collection and releasing it
        // frees just its arrays. External objects were never added to it and stay untouched.
        PxCollectionExt::releaseObjects(*made);
        made->release();
        return nullptr;
    }
    return made;
}

} // namespace physx
