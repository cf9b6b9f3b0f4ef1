#include "window/scaleddrawing.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

QRect scaled(const QRect &rect, double scale, const QPoint &offset = QPoint())
{
    const int left = int(std::lround(rect.left() * scale));
    const int top = int(std::lround(rect.top() * scale));
    const int right = int(std::lround((rect.left() + rect.width()) * scale));
    const int bottom = int(std::lround((rect.top() + rect.height()) * scale));
    return QRect(offset.x() + left, offset.y() + top, std::max(1, right - left), std::max(1, bottom - top));
}

} // namespace

ScaledDrawing::ScaledDrawing(QWidget *drawing) : QObject(drawing), m_drawing(drawing), m_base(drawing->minimumSize())
{
    setObjectName(QStringLiteral("scaledDrawing"));
    if (m_base.isEmpty())
        m_base = drawing->size();
    // Every control placed by hand, at any depth: those whose parent has no layout.
    const QList<QWidget *> widgets = drawing->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        QWidget *parent = widget->parentWidget();
        if (!parent || parent->layout() || widget->isWindow())
            continue;
        m_placed.append({widget, widget->geometry()});
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    drawing->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    drawing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setPreferredScale(1.0);
    drawing->installEventFilter(this);
}

void ScaledDrawing::setPreferredScale(double scale)
{
    scale = std::clamp(scale, minimumScale(), maximumScale());
    m_drawing->setMinimumSize(scaled(QRect(QPoint(), m_base), scale).size());
    // The panels around it are asked for their size at once, not after the next events.
    for (QWidget *widget = m_drawing; widget; widget = widget->parentWidget()) {
        widget->updateGeometry();
        if (widget->layout())
            widget->layout()->invalidate();
    }
    place();
}

bool ScaledDrawing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_drawing && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

void ScaledDrawing::place()
{
    const QSize room = m_drawing->size();
    m_scale = std::clamp(std::min(double(room.width()) / m_base.width(), double(room.height()) / m_base.height()),
                         minimumScale(), maximumScale());
    const QSize drawn = scaled(QRect(QPoint(), m_base), m_scale).size();
    const QPoint offset(std::max(0, (room.width() - drawn.width()) / 2),
                        std::max(0, (room.height() - drawn.height()) / 2));
    for (const Placed &placed : qAsConst(m_placed)) {
        // Only the drawing's own children move by the centring offset; the rest are placed
        // within their scaled parents.
        const bool top = placed.widget->parentWidget() == m_drawing;
        QRect rect = scaled(placed.geometry, m_scale, top ? offset : QPoint());
        // A control never gets smaller than its text and its style need: it grows about
        // its scaled centre instead.
        QSize need =
            placed.widget->sizeHint().expandedTo(placed.widget->minimumSizeHint()).boundedTo(placed.geometry.size());
        // A single control keeps its height: its style sheet draws it for that height.
        if (placed.widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
            need.setHeight(placed.geometry.height());
        if (rect.width() < need.width() || rect.height() < need.height()) {
            const QPoint centre = rect.center();
            rect.setSize(rect.size().expandedTo(need));
            rect.moveCenter(centre);
        }
        placed.widget->setGeometry(rect);
    }
}
