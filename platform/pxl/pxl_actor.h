/*
 * Declares the objects a simulated scene is built from: materials give shapes their surface,
 * shapes are attached to rigid actors, and constraints link two actors. Each object keeps its own
 * settings next to a pointer to its Bullet counterpart, so the getters mostly answer from stored
 * fields. The classes have no virtual functions; the concrete type number passed down to PxBase
 * tells them apart, and is<T>() and getType() rely on it. Materials and shapes are counted and
 * start with one reference, while an actor or constraint carries no count here.
 */
#pragma once

// Materials, shapes, rigid actors and constraints.
#include "pxl/pxl_geometry.h"

// Bullet types appear below only as pointers, so these declarations are enough and code including
// this header needs no Bullet headers.
class btCollisionObject;
class btCollisionShape;
class btCompoundShape;
class btRigidBody;
class btTypedConstraint;

namespace physx {

class PxScene;
class PxRigidActor;
class PxConstraint;
struct PxlSceneState;

struct PxCombineMode {
    enum Enum { eAVERAGE = 0, eMIN = 1, eMULTIPLY = 2, eMAX = 3 };
};

// Friction and restitution values with a reference count. The setters only store the new value.
// The constructor is private, so materials are made through the friend PxPhysics.
class PxMaterial : public PxBase {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eMATERIAL;
    PxReal getStaticFriction() const { return staticFriction_; }
    PxReal getDynamicFriction() const { return dynamicFriction_; }
    PxReal getRestitution() const { return restitution_; }
    void setStaticFriction(PxReal f) { staticFriction_ = f; }
    void setDynamicFriction(PxReal f) { dynamicFriction_ = f; }
    void setRestitution(PxReal r) { restitution_ = r; }
    void setFrictionCombineMode(PxCombineMode::Enum m) { frictionCombine_ = m; }
    void setRestitutionCombineMode(PxCombineMode::Enum m) { restitutionCombine_ = m; }
    PxCombineMode::Enum getFrictionCombineMode() const { return frictionCombine_; }
    PxCombineMode::Enum getRestitutionCombineMode() const { return restitutionCombine_; }
    // Each acquired reference needs its own release(), in addition to the one the material starts
    // with.
    void acquireReference() { ++refs_; }
    PxU32 getReferenceCount() const { return refs_; }
    void release();
    void *userData = nullptr;

private:
    friend class PxPhysics;
    PxMaterial(PxReal s, PxReal d, PxReal r)
        : PxBase(kConcreteType), staticFriction_(s), dynamicFriction_(d), restitution_(r) {}
    PxReal staticFriction_, dynamicFriction_, restitution_;
    PxCombineMode::Enum frictionCombine_ = PxCombineMode::eAVERAGE,
                        restitutionCombine_ = PxCombineMode::eAVERAGE;
    PxU32 refs_ = 1;
};

struct PxFilterData {
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    PxFilterData() = default;
    PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const PxFilterData &o) const {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
};

// Each value is a separate bit, so flags combine: simulation plus scene query is 1 | 2 = 3.
// PxShapeFlags stores them in 8 bits, which bounds how many can be added.
struct PxShapeFlag {
    enum Enum { eSIMULATION_SHAPE = 1, eSCENE_QUERY_SHAPE = 2, eTRIGGER_SHAPE = 4, eVISUALIZATION = 8 };
};
using PxShapeFlags = PxFlags<PxShapeFlag::Enum, PxU8>;

// A geometry with its pose relative to the actor, its filter data and its materials. actor_ is a
// single pointer, so a shape records at most one actor at a time; it is null until one is set.
class PxShape : public PxBase {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eSHAPE;
    PxGeometryType::Enum getGeometryType() const { return geometry_.getType(); }
    PxGeometryHolder getGeometry() const { return geometry_; }
    // Replaces the geometry with one of the same type (meshes may change their scale).
    void setGeometry(const PxGeometry &geometry);
    bool getSphereGeometry(PxSphereGeometry &g) const;
    bool getBoxGeometry(PxBoxGeometry &g) const;
    bool getCapsuleGeometry(PxCapsuleGeometry &g) const;
    bool getPlaneGeometry(PxPlaneGeometry &g) const;
    bool getConvexMeshGeometry(PxConvexMeshGeometry &g) const;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry &g) const;
    bool getHeightFieldGeometry(PxHeightFieldGeometry &g) const;
    PxTransform getLocalPose() const { return localPose_; }
    void setLocalPose(const PxTransform &pose);
    // A changed simulation filter makes the pair filter run again for this shape's pairs.
    void setSimulationFilterData(const PxFilterData &data);
    PxFilterData getSimulationFilterData() const { return simFilter_; }
    // Storing is enough here: the batch query's pre-filter reads this data from the shape for each
    // candidate, so a change takes effect at the next query.
    void setQueryFilterData(const PxFilterData &data) { queryFilter_ = data; }
    PxFilterData getQueryFilterData() const { return queryFilter_; }
    void setFlag(PxShapeFlag::Enum flag, bool value);
    void setFlags(PxShapeFlags flags);
    PxShapeFlags getFlags() const { return flags_; }
    PxU16 getNbMaterials() const { return nbMaterials_; }
    PxU32 getMaterials(PxMaterial **buffer, PxU32 size) const;
    PxRigidActor *getActor() const { return actor_; }
    bool isExclusive() const { return exclusive_; }
    PxU32 getReferenceCount() const { return refs_; }
    void acquireReference() { ++refs_; }
    void release();
    void *userData = nullptr;

    // Layer internals.
    btCollisionShape *bulletShape() const { return shape_; }
    // Returned as an untyped pointer to the raw storage in childTransform_; the caller casts it to
    // btTransform.
    const void *bulletChildTransform() const { return childTransform_; } // btTransform: shape frame -> child
    PxU32 id() const { return id_; }
    PxU32 filterGeneration() const { return filterGeneration_; }

    PxShape() : PxBase(kConcreteType) {} // made by the physics object only

private:
    friend class PxPhysics;
    friend class PxRigidActor;
    PxGeometryHolder geometry_;
    PxTransform localPose_;
    PxFilterData simFilter_, queryFilter_;
    PxShapeFlags flags_;
    // Sizes the materials_ array stored inside the shape, so nbMaterials_ must never exceed it.
    enum { kMaxMaterials = 8 };
    PxMaterial *materials_[kMaxMaterials] = {};
    PxU16 nbMaterials_ = 0;
    bool exclusive_ = false;
    PxU32 refs_ = 1;
    PxU32 id_ = 0;
    PxU32 filterGeneration_ = 0;
    PxRigidActor *actor_ = nullptr;
    btCollisionShape *shape_ = nullptr;
    // Raw storage in place of a btTransform, which keeps Bullet's headers out. In single precision
    // a btTransform is four vectors of four floats, exactly these 16, and its vectors need 16-byte
    // alignment.
    alignas(16) float childTransform_[16] = {};
};

struct PxActorType {
    enum Enum { eRIGID_STATIC = 0, eRIGID_DYNAMIC = 1 };
};
// The bit form of PxActorType, 1 << type: static is 1 << 0 = 1 and dynamic is 1 << 1 = 2. Both
// enums must change together to keep that relation.
struct PxActorTypeFlag {
    enum Enum { eRIGID_STATIC = 1, eRIGID_DYNAMIC = 2 };
};
using PxActorTypeFlags = PxFlags<PxActorTypeFlag::Enum, PxU16>;

struct PxActorFlag {
    enum Enum { eVISUALIZATION = 1, eDISABLE_GRAVITY = 2, eSEND_SLEEP_NOTIFIES = 4, eDISABLE_SIMULATION = 8 };
};
using PxActorFlags = PxFlags<PxActorFlag::Enum, PxU8>;

struct PxRigidBodyFlag {
    enum Enum { eKINEMATIC = 1, eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2, eENABLE_CCD = 4 };
};
using PxRigidBodyFlags = PxFlags<PxRigidBodyFlag::Enum, PxU8>;

struct PxForceMode {
    enum Enum { eFORCE = 0, eIMPULSE = 1, eVELOCITY_CHANGE = 2, eACCELERATION = 3 };
};

class PxActor : public PxBase {
public:
    // Anything whose concrete type is not static is reported as dynamic, so a further kind of
    // actor would need its own case here.
    PxActorType::Enum getType() const {
        return concreteType_ == PxConcreteType::eRIGID_STATIC ? PxActorType::eRIGID_STATIC
                                                              : PxActorType::eRIGID_DYNAMIC;
    }
    PxScene *getScene() const { return scene_; }
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    void setActorFlags(PxActorFlags flags);
    PxActorFlags getActorFlags() const { return actorFlags_; }
    // Not virtual, so a class further down cannot override it for calls made through a PxActor
    // pointer.
    void release();
    void *userData = nullptr;

protected:
    explicit PxActor(PxU32 type) : PxBase(type) {}
    friend class PxScene;
    friend struct PxlSceneState;
    PxScene *scene_ = nullptr;
    PxActorFlags actorFlags_ = PxActorFlags(PxU8(PxActorFlag::eVISUALIZATION));
};

// The part common to static and dynamic actors: the pose, the lists of attached shapes and
// constraints, and the Bullet object that stands for them. The constructor is protected, so only
// the derived classes can be created.
class PxRigidActor : public PxActor {
public:
    PxTransform getGlobalPose() const;
    void setGlobalPose(const PxTransform &pose, bool autowake = true);
    bool attachShape(PxShape &shape);
    void detachShape(PxShape &shape, bool wakeOnLostTouch = true);
    PxU32 getNbShapes() const { return nbShapes_; }
    PxU32 getShapes(PxShape **buffer, PxU32 size, PxU32 start = 0) const;
    // Returns null for an index past the end, so a caller can walk the shapes until it gets null.
    PxShape *shapeAt(PxU32 index) const { return index < nbShapes_ ? shapes_[index] : nullptr; }
    PxU32 getNbConstraints() const { return nbConstraints_; }
    PxU32 getConstraints(PxConstraint **buffer, PxU32 size, PxU32 start = 0) const;

    // Layer internals.
    btCollisionObject *bulletObject() const { return object_; }
    PxU32 id() const { return id_; }
    void addConstraint(PxConstraint *c);
    void removeConstraint(PxConstraint *c);
    void rebuildCollisionShape();
    // Needed to convert between the two poses: the actor pose is the object transform times the
    // inverse of this. For an unrotated actor at (5, 0, 0) whose offset is (0, 1, 0), the Bullet
    // object sits at (5, 1, 0).
    PxTransform objectFromActor() const { return objectFromActor_; }
    PxU32 sceneIndex = 0xFFFFFFFF;
    bool reportedSleeping = false;
    bool outOfBounds = false;

    void destroyRigidActor();

protected:
    friend class PxPhysics;
    PxRigidActor(PxU32 type, const PxTransform &pose);
    PxTransform pose_;
    // Stored here rather than in PxRigidBody, whose accessors expose it, because the object offset
    // below depends on it for any rigid actor.
    PxTransform cmass_;
    // An array of pointers with a separate capacity. Only the first nbShapes_ entries are valid,
    // and constraints_ below follows the same scheme.
    PxShape **shapes_ = nullptr;
    PxU32 nbShapes_ = 0, shapeCapacity_ = 0;
    PxConstraint **constraints_ = nullptr;
    PxU32 nbConstraints_ = 0, constraintCapacity_ = 0;
    btCollisionObject *object_ = nullptr;
    btCompoundShape *compound_ = nullptr;
    btCollisionShape *empty_ = nullptr;
    // Object transform = actor pose * objectFromActor_: the centre of mass, and the shape's own frame
    // when the only shape is the collision shape itself.
    PxTransform objectFromActor_;
    bool direct_ = false;
    PxU32 id_ = 0;
};

// Adds mass, damping and velocity to an actor. It has no kConcreteType of its own, so
// is<PxRigidBody>() does not compile; test for PxRigidDynamic instead.
class PxRigidBody : public PxRigidActor {
public:
    void setMass(PxReal mass);
    PxReal getMass() const { return mass_; }
    // A mass of zero or less gives 0 instead of a division by zero, which is also Bullet's
    // convention for a body that forces cannot move. A mass of 4 gives 0.25.
    PxReal getInvMass() const { return mass_ > 0 ? 1.0f / mass_ : 0.0f; }
    void setMassSpaceInertiaTensor(const PxVec3 &m);
    PxVec3 getMassSpaceInertiaTensor() const { return inertia_; }
    void setCMassLocalPose(const PxTransform &pose);
    PxTransform getCMassLocalPose() const { return cmass_; }
    void setLinearDamping(PxReal d);
    PxReal getLinearDamping() const { return linearDamping_; }
    void setAngularDamping(PxReal d);
    PxReal getAngularDamping() const { return angularDamping_; }
    PxVec3 getLinearVelocity() const;
    void setLinearVelocity(const PxVec3 &v, bool autowake = true);
    PxVec3 getAngularVelocity() const;
    void setAngularVelocity(const PxVec3 &v, bool autowake = true);
    void addForce(const PxVec3 &force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void addTorque(const PxVec3 &torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    void setRigidBodyFlags(PxRigidBodyFlags flags);
    PxRigidBodyFlags getRigidBodyFlags() const { return bodyFlags_; }

    btRigidBody *bulletBody() const;

protected:
    PxRigidBody(PxU32 type, const PxTransform &pose) : PxRigidActor(type, pose) {}
    void applyMassProperties();
    PxReal mass_ = 1.0f;
    // The diagonal of the inertia tensor, expressed in the frame of cmass_ rather than the actor's
    // frame.
    PxVec3 inertia_{1, 1, 1};
    PxReal linearDamping_ = 0.0f, angularDamping_ = 0.05f;
    PxRigidBodyFlags bodyFlags_;
};

class PxRigidDynamic : public PxRigidBody {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eRIGID_DYNAMIC;
    // The body reaches `target` at the end of the next step.
    void setKinematicTarget(const PxTransform &target);
    bool getKinematicTarget(PxTransform &target) const;
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();
    void setSleepThreshold(PxReal threshold);
    PxReal getSleepThreshold() const { return sleepThreshold_; }

    // Tells whether kinematicTarget holds a requested pose. It starts false, so check it before
    // reading the pose.
    bool hasKinematicTarget = false;
    PxTransform kinematicTarget;

    explicit PxRigidDynamic(const PxTransform &pose); // made by the physics object only

private:
    PxReal sleepThreshold_ = 0.005f;
};

class PxRigidStatic : public PxRigidActor {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eRIGID_STATIC;

    // Passing kConcreteType down is what makes getType() report this actor as static.
    explicit PxRigidStatic(const PxTransform &pose)
        : PxRigidActor(kConcreteType, pose) {} // physics object only
};

struct PxConstraintFlag {
    enum Enum { eBROKEN = 1 };
};
using PxConstraintFlags = PxFlags<PxConstraintFlag::Enum, PxU16>;

// The solver-side part of a joint: the two actors and the break thresholds.
class PxConstraint : public PxBase {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eCONSTRAINT;
    // Both pointers are overwritten, in the order given at construction.
    void getActors(PxRigidActor *&actor0, PxRigidActor *&actor1) const {
        actor0 = actors_[0], actor1 = actors_[1];
    }
    void setBreakForce(PxReal linear, PxReal angular);
    void getBreakForce(PxReal &linear, PxReal &angular) const {
        linear = breakForce_, angular = breakTorque_;
    }
    PxConstraintFlags getFlags() const { return flags_; }
    // The joint that owns this constraint.
    void *externalReference() const { return owner_; }

    // Layer internals.
    PxConstraint(void *owner, PxRigidActor *a0, PxRigidActor *a1)
        : PxBase(kConcreteType), owner_(owner), actors_{a0, a1} {}
    // Starts null, so a constraint can exist before its Bullet joint does; code using it has to
    // allow for that.
    btTypedConstraint *bullet = nullptr;
    PxConstraintFlags flags_;
    // Just below the largest float, so in practice the joint does not break until setBreakForce()
    // lowers the thresholds.
    PxReal breakForce_ = 3.4e38f, breakTorque_ = 3.4e38f;
    // Untyped, so whoever reads it through externalReference() must already know the type of the
    // joint to cast to.
    void *owner_;
    PxRigidActor *actors_[2];
};

} // namespace physx
