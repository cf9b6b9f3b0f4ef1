#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// The servo panel's drawing is laid out by hand at one size: the robot's picture and the
// servos' controls around it, each at its place. This keeps that picture whole at any
// size: every control keeps its place and its proportions, scaled with the drawing, which
// is centred in the room it is given. Smaller than minimumScale() it is not drawn: the
// controls would no longer hold their texts.
class ScaledDrawing : public QObject
{
    Q_OBJECT
public:
    explicit ScaledDrawing(QWidget *drawing);

    QSize baseSize() const { return m_base; }
    double scale() const { return m_scale; }
    static constexpr double minimumScale() { return 0.72; }
    static constexpr double maximumScale() { return 1.8; }
    // The drawing asks for this much room: scale (within the bounds) times its base size.
    void setPreferredScale(double scale);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Placed
    {
        QWidget *widget;
        QRect geometry; // at scale 1, in its parent
    };
    void place();

    QWidget *m_drawing;
    QSize m_base;
    double m_scale = 1.0;
    QList<Placed> m_placed;
};
