#pragma once

#include <QString>
#include <QWidget>

#include <array>

#include "core/document/posemath.h"

class QPainter;

// The robot drawn schematically from above and from its right side: each leg with its
// hip servo and its linkage servo, numbered as on the servo panel, the front marked.
class PoseView : public QWidget
{
    Q_OBJECT
public:
    using ServoFlags = std::array<bool, PoseMath::servoCount>;

    explicit PoseView(QWidget *parent = nullptr);

    // Each setter repaints at once when something changed.
    void setPose(const ServoPoseF &pose);
    ServoPoseF pose() const { return m_pose; }
    void setDeviations(const ServoPose &deviations);
    ServoPose deviations() const { return m_deviations; }
    // The legs of these servos are drawn in red, and the servos themselves.
    void setProblemServos(const ServoFlags &servos);
    ServoFlags problemServos() const { return m_problemServos; }
    void setLanguage(const QString &language);
    QString language() const { return m_language; }

    // What sizeHint() says: large in a window of its own, smaller beside the panels.
    void setPreferredSize(const QSize &size);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawTopView(QPainter &painter, const QRectF &area) const;
    void drawSideView(QPainter &painter, const QRectF &area) const;

    ServoPoseF m_pose = PoseMath::toPoseF(PoseMath::straightPose());
    ServoPose m_deviations{};
    ServoFlags m_problemServos{};
    QString m_language = QStringLiteral("en");
    QSize m_preferredSize{760, 440};
};
