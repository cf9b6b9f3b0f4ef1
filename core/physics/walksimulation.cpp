#include "core/physics/walksimulation.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/document/playback.h"
#include "core/document/posemath.h"

namespace Physics {

namespace {

constexpr double pi = 3.14159265358979323846;
// Centimetres, kilograms and seconds: gravity in cm/s^2. At this scale Bullet's default
// collision margin (0.04) is 0.4 mm, small beside a 5 mm foot.
constexpr double gravity = 980.665;
// Steps of 2 ms keep the light legs on their stiff servos stable.
constexpr std::int64_t stepUs = 2000;
constexpr double stepSeconds = double(stepUs) / 1e6;
// How close to the ground a point counts as touching it.
constexpr double touchCm = 0.05;
// A servo lagging its own rated motion by more than this at a frame's end is held back by
// the load, at its torque limit.
constexpr double torqueLagDegrees = 5.0;
// How quickly a servo closes the gap to where it wants to be.
constexpr double servoTimeConstant = 0.01;

constexpr int groundGroup = 1;
constexpr int robotGroup = 2;

double radians(double degrees)
{
    return degrees * pi / 180.0;
}

double degrees(double radians)
{
    return radians * 180.0 / pi;
}

Vec3 toVec(const btVector3 &v)
{
    return {double(v.x()), double(v.y()), double(v.z())};
}

btVector3 toBt(const PoseMath::Point3 &p, double scale)
{
    return btVector3(btScalar(p.x * scale), btScalar(p.y * scale), btScalar(p.z * scale));
}

std::size_t index(int servo)
{
    return std::size_t(servo - 1);
}

// A leg's angles as its servos can turn: no further than 90 degrees either way (500 to 2500
// microseconds), and the lift short of straight up or down, where the joint's angles would
// lose a degree of freedom.
PoseMath::LegAngles reachable(int leg, const ServoPoseF &pose)
{
    PoseMath::LegAngles angles = PoseMath::legAngles(leg, pose, ServoPose{});
    angles.swing = std::clamp(angles.swing, -90.0, 90.0);
    angles.lift = std::clamp(angles.lift, -85.0, 85.0);
    return angles;
}

// One joint driven by one servo: the servo's own position moves towards the commanded
// angle at the rated speed; the motor makes the joint follow it with no more than the
// rated torque.
struct Servo
{
    btGeneric6DofSpring2Constraint *joint = nullptr;
    int axis = 0;          // the joint's angular axis: 2 the swing, 1 the lift
    double sign = 1.0;     // joint angle = sign x the leg angle it makes
    double position = 0.0; // degrees: where the servo itself is, torque permitting
    double angle() const
    {
        joint->calculateTransforms();
        return sign * degrees(double(joint->getAngle(axis)));
    }
};

struct Leg
{
    btVector3 hipInBody;
    btRigidBody *leg = nullptr;
    Servo swing;         // the hip servo
    Servo lift;          // the linkage servo
    btVector3 footInLeg; // the centre of the foot in the leg body's frame
};

class World
{
public:
    World(const RobotModel &model, const ServoPoseF &startPose);
    ~World();
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    // Drives every servo towards the pose and takes one step.
    void step(const ServoPoseF &pose, double maxDegreesPerSecond);
    Sample sample(std::int64_t ms) const;
    // Servos whose joints lag their own rated motion (by servo number).
    QVector<int> torqueLimited() const;
    btTransform bodyTransform() const { return m_body->getWorldTransform(); }

private:
    btRigidBody *addBody(btCollisionShape *shape, double massKg, const btTransform &at, double friction);
    void placeLegs(const ServoPoseF &pose, const btTransform &body);
    // Where a leg's body is with its joints at angles, the robot's body at body.
    btTransform legPlacement(int legIndex, const PoseMath::LegAngles &angles, const btTransform &body) const;

    RobotModel m_model;
    double m_scale = 0.0; // centimetres per leg length
    btDefaultCollisionConfiguration m_configuration;
    btCollisionDispatcher m_dispatcher{&m_configuration};
    btDbvtBroadphase m_broadphase;
    btSequentialImpulseConstraintSolver m_solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_world;
    std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
    std::vector<std::unique_ptr<btMotionState>> m_motionStates;
    std::vector<std::unique_ptr<btRigidBody>> m_bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> m_constraints;
    btRigidBody *m_ground = nullptr;
    btRigidBody *m_body = nullptr;
    std::array<Leg, PoseMath::legCount> m_legs;
    double m_liftAtRest = 0.0;
};

World::World(const RobotModel &model, const ServoPoseF &startPose) : m_model(model)
{
    m_world = std::make_unique<btDiscreteDynamicsWorld>(&m_dispatcher, &m_broadphase, &m_solver, &m_configuration);
    m_world->setGravity(btVector3(0, 0, btScalar(-gravity)));
    btContactSolverInfo &solver = m_world->getSolverInfo();
    solver.m_numIterations = 20;
    // Friction in two fixed directions per contact: a foot standing still does not creep.
    solver.m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS | SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;

    const double mm = 0.1;
    m_scale = model.legLengthMm * mm;
    const double footRadius = model.footRadiusMm * mm;

    m_shapes.push_back(std::make_unique<btStaticPlaneShape>(btVector3(0, 0, 1), btScalar(0)));
    m_ground = addBody(m_shapes.back().get(), 0.0, btTransform::getIdentity(), 1.0);

    // The body is built at rest (every joint at 0) around the origin, then posed.
    m_shapes.push_back(std::make_unique<btBoxShape>(btVector3(btScalar(model.bodyWidthMm * mm / 2),
                                                              btScalar(model.bodyLengthMm * mm / 2),
                                                              btScalar(model.bodyHeightMm * mm / 2))));
    m_body = addBody(m_shapes.back().get(), model.bodyMassG / 1000.0, btTransform::getIdentity(), 0.5);

    const double torque = model.servoTorqueKgCm * gravity; // kg cm^2/s^2
    const PoseMath::LegAngles rest;
    for (int i = 0; i < PoseMath::legCount; ++i) {
        Leg &leg = m_legs[std::size_t(i)];
        const PoseMath::LegServos servos = PoseMath::legServos(i);
        const double outwards = servos.left ? -1.0 : 1.0;
        const btVector3 hipAt(btScalar(outwards * model.hipOffsetSideMm * mm),
                              btScalar((servos.front ? 1.0 : -1.0) * model.hipOffsetLengthMm * mm), 0);
        // The preview's foot relative to its hip, in leg lengths.
        const PoseMath::Point3 hipUnit = PoseMath::hipPosition(i);
        const PoseMath::Point3 footUnit = PoseMath::footPosition(i, rest);
        const btVector3 toFoot =
            toBt({footUnit.x - hipUnit.x, footUnit.y - hipUnit.y, footUnit.z - hipUnit.z}, m_scale);

        // The leg: a rod from the hip to a ball of a foot, its centre of mass half way.
        auto compound = std::make_unique<btCompoundShape>();
        const btVector3 middle = toFoot * 0.5;
        auto rod = std::make_unique<btCapsuleShapeX>(btScalar(std::min(0.25, footRadius * 0.5)),
                                                     btScalar(std::max(0.01, double(toFoot.length()) - footRadius)));
        const btQuaternion rodTurn = shortestArcQuat(btVector3(1, 0, 0), toFoot.normalized());
        compound->addChildShape(btTransform(rodTurn, btVector3(0, 0, 0)), rod.get());
        auto foot = std::make_unique<btSphereShape>(btScalar(footRadius));
        leg.footInLeg = toFoot - middle;
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), leg.footInLeg), foot.get());
        btCompoundShape *legShape = compound.get();
        m_shapes.push_back(std::move(rod));
        m_shapes.push_back(std::move(foot));
        m_shapes.push_back(std::move(compound));
        leg.hipInBody = hipAt;
        // The hip's bracket swings with the leg.
        leg.leg = addBody(legShape, (model.legMassG + model.hipMassG) / 1000.0,
                          btTransform(btMatrix3x3::getIdentity(), hipAt + middle), model.footFriction);

        // One joint at the hip: swing about the vertical, then lift about the horizontal
        // across the leg, which turns with the swing (Euler angles z, then y). A single joint
        // rather than a chain through a light bracket keeps the solver converging.
        const btVector3 up(0, 0, 1);
        const btVector3 liftAxis = btVector3(btScalar(outwards), 0, 0).cross(up);
        const btMatrix3x3 axes(liftAxis.cross(up).x(), liftAxis.x(), up.x(), liftAxis.cross(up).y(), liftAxis.y(),
                               up.y(), liftAxis.cross(up).z(), liftAxis.z(), up.z());
        auto joint = std::make_unique<btGeneric6DofSpring2Constraint>(*m_body, *leg.leg, btTransform(axes, hipAt),
                                                                      btTransform(axes, -middle), RO_ZYX);
        joint->setLinearLowerLimit(btVector3(0, 0, 0));
        joint->setLinearUpperLimit(btVector3(0, 0, 0));
        // Free (lower above upper) about the two servo axes, locked about the leg's own.
        joint->setAngularLowerLimit(btVector3(0, 1, 1));
        joint->setAngularUpperLimit(btVector3(0, -1, -1));
        for (int axis : {1, 2}) {
            joint->enableMotor(3 + axis, true);
            joint->setMaxMotorForce(3 + axis, btScalar(torque));
            joint->setTargetVelocity(3 + axis, 0);
        }
        leg.swing.joint = joint.get();
        leg.swing.axis = 2;
        leg.lift.joint = joint.get();
        leg.lift.axis = 1;
        m_world->addConstraint(joint.get(), true);
        m_constraints.push_back(std::move(joint));
    }

    // Which way each joint axis counts: turn the leg a little about both and read the joint.
    for (int i = 0; i < PoseMath::legCount; ++i) {
        Leg &leg = m_legs[std::size_t(i)];
        const btTransform legAt = leg.leg->getWorldTransform();
        PoseMath::LegAngles probe;
        probe.swing = 10.0;
        probe.lift = 10.0;
        const btTransform posed = legPlacement(i, probe, btTransform::getIdentity());
        leg.leg->setWorldTransform(posed);
        leg.swing.sign = 1.0;
        leg.lift.sign = 1.0;
        leg.swing.sign = leg.swing.angle() >= 0 ? 1.0 : -1.0;
        leg.lift.sign = leg.lift.angle() >= 0 ? 1.0 : -1.0;
        leg.leg->setWorldTransform(legAt);
    }

    // Standing on the start pose: the lowest foot (or the body) just above the ground.
    double lowest = -model.bodyHeightMm * mm / 2;
    for (int i = 0; i < PoseMath::legCount; ++i) {
        const PoseMath::LegAngles angles = reachable(i, startPose);
        const btTransform legAt = legPlacement(i, angles, btTransform::getIdentity());
        lowest = std::min(lowest, double((legAt * m_legs[std::size_t(i)].footInLeg).z()) - footRadius);
    }
    const btTransform body(btMatrix3x3::getIdentity(), btVector3(0, 0, btScalar(-lowest + 0.02)));
    m_body->setWorldTransform(body);
    placeLegs(startPose, body);
    for (int i = 0; i < PoseMath::legCount; ++i) {
        const PoseMath::LegAngles angles = reachable(i, startPose);
        m_legs[std::size_t(i)].swing.position = angles.swing;
        m_legs[std::size_t(i)].lift.position = angles.lift;
    }
}

World::~World()
{
    for (auto &constraint : m_constraints)
        m_world->removeConstraint(constraint.get());
    for (auto &body : m_bodies)
        m_world->removeRigidBody(body.get());
}

btRigidBody *World::addBody(btCollisionShape *shape, double massKg, const btTransform &at, double friction)
{
    btVector3 inertia(0, 0, 0);
    if (massKg > 0)
        shape->calculateLocalInertia(btScalar(massKg), inertia);
    m_motionStates.push_back(std::make_unique<btDefaultMotionState>(at));
    btRigidBody::btRigidBodyConstructionInfo info(btScalar(massKg), m_motionStates.back().get(), shape, inertia);
    info.m_friction = btScalar(friction);
    info.m_restitution = 0;
    m_bodies.push_back(std::make_unique<btRigidBody>(info));
    btRigidBody *body = m_bodies.back().get();
    body->setActivationState(DISABLE_DEACTIVATION);
    // Only the ground collides with the robot: its own parts pass through one another.
    if (massKg > 0)
        m_world->addRigidBody(body, robotGroup, groundGroup);
    else
        m_world->addRigidBody(body, groundGroup, robotGroup);
    return body;
}

btTransform World::legPlacement(int legIndex, const PoseMath::LegAngles &angles, const btTransform &body) const
{
    const PoseMath::LegServos servos = PoseMath::legServos(legIndex);
    const double outwards = servos.left ? -1.0 : 1.0;
    const double mm = 0.1;
    const btVector3 hipAt(btScalar(outwards * m_model.hipOffsetSideMm * mm),
                          btScalar((servos.front ? 1.0 : -1.0) * m_model.hipOffsetLengthMm * mm), 0);
    const btVector3 swingAxis(0, 0, btScalar(outwards));
    const btVector3 liftAxis = btVector3(btScalar(outwards), 0, 0).cross(btVector3(0, 0, 1));
    const Leg &leg = m_legs[std::size_t(legIndex)];
    // The centre of mass is half way along: as far from the hip as the foot is from it.
    const btVector3 hipToMiddle = leg.footInLeg;
    // Swing turns right legs anticlockwise (towards the front) about +z and left legs
    // clockwise; the lift axis turns with the swing.
    const btQuaternion swing(swingAxis, btScalar(radians(angles.swing)));
    const btQuaternion lift(liftAxis, btScalar(radians(angles.lift)));
    const btTransform hipFrame(swing, hipAt);
    const btTransform legFrame = hipFrame * btTransform(lift) * btTransform(btQuaternion::getIdentity(), hipToMiddle);
    return body * legFrame;
}

void World::placeLegs(const ServoPoseF &pose, const btTransform &body)
{
    for (int i = 0; i < PoseMath::legCount; ++i) {
        const PoseMath::LegAngles angles = reachable(i, pose);
        const btTransform legAt = legPlacement(i, angles, body);
        m_legs[std::size_t(i)].leg->setWorldTransform(legAt);
    }
}

void World::step(const ServoPoseF &pose, double maxDegreesPerSecond)
{
    const double maxStep = maxDegreesPerSecond * stepSeconds;
    for (int i = 0; i < PoseMath::legCount; ++i) {
        Leg &leg = m_legs[std::size_t(i)];
        const PoseMath::LegAngles target = reachable(i, pose);
        const std::array<std::pair<Servo *, double>, 2> servos{{{&leg.swing, target.swing}, {&leg.lift, target.lift}}};
        for (const auto &[servo, wanted] : servos) {
            const double move = std::clamp(wanted - servo->position, -maxStep, maxStep);
            servo->position += move;
            const double velocity = move / stepSeconds + (servo->position - servo->angle()) / servoTimeConstant;
            const double limited = std::clamp(velocity, -2.0 * maxDegreesPerSecond, 2.0 * maxDegreesPerSecond);
            servo->joint->setTargetVelocity(3 + servo->axis, btScalar(servo->sign * radians(limited)));
        }
    }
    m_world->stepSimulation(btScalar(stepSeconds), 1, btScalar(stepSeconds));
}

QVector<int> World::torqueLimited() const
{
    QVector<int> servos;
    for (int i = 0; i < PoseMath::legCount; ++i) {
        const Leg &leg = m_legs[std::size_t(i)];
        const PoseMath::LegServos numbers = PoseMath::legServos(i);
        if (std::abs(leg.swing.position - leg.swing.angle()) > torqueLagDegrees)
            servos << numbers.hip;
        if (std::abs(leg.lift.position - leg.lift.angle()) > torqueLagDegrees)
            servos << numbers.linkage;
    }
    std::sort(servos.begin(), servos.end());
    return servos;
}

Sample World::sample(std::int64_t ms) const
{
    Sample s;
    s.ms = ms;
    const btTransform body = m_body->getWorldTransform();
    s.bodyCentre = toVec(body.getOrigin());
    const btMatrix3x3 &basis = body.getBasis();
    for (int axis = 0; axis < 3; ++axis)
        s.bodyAxes[std::size_t(axis)] = toVec(basis.getColumn(axis));
    s.tiltDegrees = degrees(std::acos(std::clamp(double(basis.getColumn(2).z()), -1.0, 1.0)));

    double mass = 0.0;
    btVector3 moment(0, 0, 0);
    for (const auto &part : m_bodies) {
        if (part->getInvMass() == 0)
            continue;
        const double m = 1.0 / double(part->getInvMass());
        mass += m;
        moment += part->getCenterOfMassPosition() * btScalar(m);
    }
    s.centreOfMass = toVec(moment / btScalar(mass));

    const double footRadius = m_model.footRadiusMm * 0.1;
    for (int i = 0; i < PoseMath::legCount; ++i) {
        const Leg &leg = m_legs[std::size_t(i)];
        s.hips[std::size_t(i)] = toVec(body * leg.hipInBody);
        s.feet[std::size_t(i)] = toVec(leg.leg->getWorldTransform() * leg.footInLeg);
    }
    const btCollisionDispatcher &dispatcher = m_dispatcher;
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
        const btPersistentManifold *manifold = dispatcher.getManifoldByIndexInternal(m);
        const bool groundFirst = manifold->getBody0() == m_ground;
        if (!groundFirst && manifold->getBody1() != m_ground)
            continue;
        const btCollisionObject *part = groundFirst ? manifold->getBody1() : manifold->getBody0();
        for (int c = 0; c < manifold->getNumContacts(); ++c) {
            const btManifoldPoint &point = manifold->getContactPoint(c);
            if (point.getDistance() > btScalar(touchCm))
                continue;
            const btVector3 at = groundFirst ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
            bool foot = false;
            for (int i = 0; i < PoseMath::legCount; ++i) {
                const Leg &leg = m_legs[std::size_t(i)];
                if (part != leg.leg)
                    continue;
                const btVector3 centre = leg.leg->getWorldTransform() * leg.footInLeg;
                if ((at - centre).length() <= btScalar(footRadius + 2 * touchCm)) {
                    s.footDown[std::size_t(i)] = true;
                    foot = true;
                }
            }
            if (!foot)
                s.otherPartDown = true;
        }
    }
    QVector<Vec2> down;
    for (int i = 0; i < PoseMath::legCount; ++i)
        if (s.footDown[std::size_t(i)])
            down << Vec2{s.feet[std::size_t(i)].x, s.feet[std::size_t(i)].y};
    s.support = convexHull(down);
    s.hasMargin = !s.support.isEmpty();
    if (s.hasMargin)
        s.marginCm = supportMargin(s.support, {s.centreOfMass.x, s.centreOfMass.y});
    return s;
}

// The servo values the robot is commanded at a moment of the group.
ServoPoseF commandedPose(const QList<ActionInfo> &frames, const FrameTimeline &timeline, double ms)
{
    const int row = timeline.rowAt(std::int64_t(std::floor(ms)));
    const ActionInfo &frame = frames.at(std::max(row, 0));
    const ServoPose &to = frame.servoPos;
    const ServoPose &from = row <= 0 ? frames.at(0).servoPos : frames.at(row - 1).servoPos;
    const double start = double(timeline.start(std::max(row, 0)));
    const double length = double(timeline.end(std::max(row, 0))) - start;
    const double fraction = length > 0 ? (ms - start) / length : 1.0;
    return PoseMath::interpolate(PoseMath::toPoseF(from), PoseMath::toPoseF(to), fraction);
}

QVector<int> tooSlowServos(const ServoPose &from, const ServoPose &to, std::int64_t durationMs, double degreesPerSecond)
{
    QVector<int> servos;
    for (int servo = 1; servo <= PoseMath::servoCount; ++servo) {
        // A servo turns only within 500 to 2500 microseconds, whatever it is told.
        const auto reach = [&](const ServoPose &pose) { return std::clamp(double(pose[index(servo)]), 500.0, 2500.0); };
        const double turn = std::abs(reach(to) - reach(from)) * PoseMath::degreesPerMicrosecond;
        if (turn <= 0.0)
            continue;
        // Half a millisecond of slack: durations are whole milliseconds.
        if (durationMs <= 0 || turn / degreesPerSecond * 1000.0 > double(durationMs) + 0.5)
            servos << servo;
    }
    return servos;
}

double heading(const btTransform &body)
{
    const btVector3 front = body.getBasis().getColumn(1);
    return std::atan2(double(front.y()), double(front.x()));
}

} // namespace

QVector<int> FrameReport::servoLimited() const
{
    QVector<int> all = tooSlow + torqueLimited;
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

Result simulate(const QList<ActionInfo> &frames, const RobotModel &model, const Options &options)
{
    Result result;
    Report &report = result.report;
    if (frames.isEmpty())
        return result;
    const FrameTimeline timeline(frames);
    const double speed = model.servoDegreesPerSecond();
    World world(model, PoseMath::toPoseF(frames.first().servoPos));

    const ServoPoseF first = PoseMath::toPoseF(frames.first().servoPos);
    bool fellSettling = false;
    for (std::int64_t t = -std::int64_t(settleMs) * 1000; t < 0; t += stepUs) {
        world.step(first, speed);
        const Sample s = world.sample(0);
        if (!fellSettling && (s.otherPartDown || s.tiltDegrees > fallTiltDegrees)) {
            fellSettling = true;
            report.fell = true;
            report.fellAtFrame = 0;
            report.fellAtMs = 0;
            report.fellFeetDown = int(std::count(s.footDown.begin(), s.footDown.end(), true));
            report.fellHasMargin = s.hasMargin;
            report.fellMarginCm = s.marginCm;
            report.fellByTilt = !s.otherPartDown;
        }
    }

    const btTransform start = world.bodyTransform();
    const double startHeading = heading(start);
    const btVector3 startAt = start.getOrigin();
    const btVector3 front = start.getBasis().getColumn(1);
    btVector3 forward(front.x(), front.y(), 0);
    forward = forward.length() > 1e-6 ? forward.normalized() : btVector3(0, 1, 0);
    const btVector3 left(-forward.y(), forward.x(), 0);

    const std::int64_t limit = options.limitMs > 0 ? std::min(options.limitMs, maxSimulatedMs) : maxSimulatedMs;
    const std::int64_t total = std::min<std::int64_t>(timeline.total(), limit);
    report.complete = total == timeline.total();
    report.simulatedMs = total;
    report.frames.resize(frames.size());
    std::vector<double> worstMargin(std::size_t(frames.size()), std::numeric_limits<double>::infinity());
    std::vector<bool> seen(std::size_t(frames.size()), false);
    for (int row = 0; row < frames.size(); ++row)
        report.frames[row].tooSlow = tooSlowServos(row == 0 ? frames.at(0).servoPos : frames.at(row - 1).servoPos,
                                                   frames.at(row).servoPos, frames.at(row).duration, speed);

    // A frame's worst moment: the lowest margin, and no margin at all worst of everything.
    const auto note = [&](int row, const Sample &s) {
        const double badness = s.hasMargin ? s.marginCm : -std::numeric_limits<double>::infinity();
        const std::size_t r = std::size_t(row);
        if (!seen[r] || badness < worstMargin[r]) {
            seen[r] = true;
            worstMargin[r] = badness;
            FrameReport &frame = report.frames[row];
            frame.feetDown = int(std::count(s.footDown.begin(), s.footDown.end(), true));
            frame.hasMargin = s.hasMargin;
            frame.marginCm = s.hasMargin ? s.marginCm : 0.0;
        }
    };

    double turned = 0.0;
    double lastHeading = startHeading;
    const auto keep = [&](const Sample &s) { result.samples << s; };
    Sample current = world.sample(0);
    keep(current);
    report.maxTiltDegrees = current.tiltDegrees;
    // Rows of no time are passed in an instant: they see the state when they are reached.
    int lastRow = -1;
    const auto reachRow = [&](int row, const Sample &s) {
        for (int r = lastRow + 1; r <= row; ++r)
            note(r, s);
        lastRow = std::max(lastRow, row);
    };
    reachRow(timeline.rowAt(0), current);
    std::int64_t nextSample = options.sampleIntervalMs;
    std::int64_t end = total * 1000;
    for (std::int64_t t = 0; t < end; t += stepUs) {
        if (options.stop && t % 100000 == 0 && options.stop()) {
            end = t;
            report.complete = false;
            break;
        }
        const double ms = double(t) / 1000.0;
        const int row = timeline.rowAt(std::int64_t(std::floor(ms)));
        world.step(commandedPose(frames, timeline, ms + stepSeconds * 1000.0), speed);
        const std::int64_t nowUs = t + stepUs;
        const std::int64_t nowMs = nowUs / 1000;
        current = world.sample(nowMs);
        reachRow(row, current);
        note(row, current);
        // The frame ends with this step: is every servo where it should be?
        if (double(nowUs) >= double(timeline.end(row)) * 1000.0 || nowUs >= end)
            report.frames[row].torqueLimited = world.torqueLimited();

        const double h = heading(world.bodyTransform());
        double change = h - lastHeading;
        while (change > pi)
            change -= 2 * pi;
        while (change < -pi)
            change += 2 * pi;
        turned += change;
        lastHeading = h;
        report.maxTiltDegrees = std::max(report.maxTiltDegrees, current.tiltDegrees);
        if (!report.fell && (current.otherPartDown || current.tiltDegrees > fallTiltDegrees)) {
            report.fell = true;
            report.fellAtFrame = row;
            report.fellAtMs = nowMs;
            report.fellFeetDown = int(std::count(current.footDown.begin(), current.footDown.end(), true));
            report.fellHasMargin = current.hasMargin;
            report.fellMarginCm = current.marginCm;
            report.fellByTilt = !current.otherPartDown;
        }
        if (options.sampleIntervalMs > 0 && nowMs >= nextSample && nowUs % 1000 == 0) {
            keep(current);
            nextSample += options.sampleIntervalMs;
        }
    }
    report.simulatedMs = end / 1000;
    if (result.samples.back().ms != current.ms)
        keep(current);
    // Frames never reached have no report.
    if (report.complete)
        reachRow(frames.size() - 1, current);
    else
        report.frames.resize(lastRow + 1);

    const btVector3 moved = world.bodyTransform().getOrigin() - startAt;
    report.forwardCm = double(moved.dot(forward));
    report.leftCm = double(moved.dot(left));
    report.turnDegrees = degrees(turned);
    return result;
}

QVector<Vec2> convexHull(QVector<Vec2> points)
{
    std::sort(points.begin(), points.end(),
              [](const Vec2 &a, const Vec2 &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto cross = [](const Vec2 &o, const Vec2 &a, const Vec2 &b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    points.erase(std::unique(points.begin(), points.end(),
                             [](const Vec2 &a, const Vec2 &b) { return a.x == b.x && a.y == b.y; }),
                 points.end());
    if (points.size() < 3)
        return points;
    // Andrew's monotone chain.
    QVector<Vec2> hull(points.size() * 2);
    int k = 0;
    for (const Vec2 &p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    for (int i = int(points.size()) - 2, lower = k + 1; i >= 0; --i) {
        const Vec2 &p = points[i];
        while (k >= lower && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    hull.resize(k - 1);
    return hull;
}

double supportMargin(const QVector<Vec2> &polygon, const Vec2 &point)
{
    if (polygon.isEmpty())
        return -std::numeric_limits<double>::infinity();
    const auto segmentDistance = [&](const Vec2 &a, const Vec2 &b) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length2 = dx * dx + dy * dy;
        const double t =
            length2 > 0 ? std::clamp(((point.x - a.x) * dx + (point.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
        return std::hypot(point.x - (a.x + t * dx), point.y - (a.y + t * dy));
    };
    if (polygon.size() == 1)
        return -std::hypot(point.x - polygon[0].x, point.y - polygon[0].y);
    if (polygon.size() == 2)
        return -segmentDistance(polygon[0], polygon[1]);
    double nearest = std::numeric_limits<double>::infinity();
    bool inside = true;
    for (int i = 0; i < polygon.size(); ++i) {
        const Vec2 &a = polygon[i];
        const Vec2 &b = polygon[(i + 1) % polygon.size()];
        nearest = std::min(nearest, segmentDistance(a, b));
        if ((b.x - a.x) * (point.y - a.y) - (b.y - a.y) * (point.x - a.x) < 0)
            inside = false;
    }
    return inside ? nearest : -nearest;
}

} // namespace Physics
