#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

#include "core/physics/robotmodel.h"
#include "core/physics/walksimulation.h"

class QPainter;

// The simulated robot in 3D on the ground grid, drawn with QPainter in a plain perspective
// (no GPU needed): the body, the legs, the feet on the ground marked, the support polygon,
// the centre of mass's projection and the path walked so far. Drag turns the camera about
// the robot, the wheel zooms.
class PhysicsView : public QWidget
{
    Q_OBJECT
public:
    explicit PhysicsView(QWidget *parent = nullptr);

    void setSimulation(const Physics::Result &result, const RobotModel &model);
    void clearSimulation();
    bool hasSimulation() const { return !m_result.samples.isEmpty(); }
    const Physics::Result &simulation() const { return m_result; }

    // The moment shown, clamped to the samples.
    void setSampleIndex(int index);
    int sampleIndex() const { return m_index; }
    int sampleCount() const { return int(m_result.samples.size()); }

    // The text shown while there is no simulation.
    void setEmptyText(const QString &text);

    // The camera: degrees about the vertical (0 looks along the robot's start heading),
    // degrees down from the horizontal, and the distance in cm.
    double cameraYaw() const { return m_yaw; }
    double cameraPitch() const { return m_pitch; }
    double cameraDistance() const { return m_distance; }
    void setCamera(double yaw, double pitch, double distance);

    QSize sizeHint() const override { return {360, 300}; }
    QSize minimumSizeHint() const override { return {160, 120}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Camera;
    Camera camera() const;
    std::optional<QPointF> project(const Camera &camera, const Physics::Vec3 &point) const;
    void drawGrid(QPainter &painter, const Camera &camera, const Physics::Vec3 &centre) const;
    void drawRobot(QPainter &painter, const Camera &camera, const Physics::Sample &sample) const;

    Physics::Result m_result;
    RobotModel m_model;
    int m_index = 0;
    QString m_emptyText;
    double m_yaw = -60.0;
    double m_pitch = 35.0;
    double m_distance = 35.0;
    std::optional<QPointF> m_dragFrom;
};
