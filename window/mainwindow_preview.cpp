// The window's side of the on-screen preview: the pose view follows the sliders, and
// playing a group highlights its rows in the table without ever reaching the robot.
#include "window/mainwindow.h"

#include <QAction>
#include <QKeySequence>
#include <QSlider>

#include "engine/framedocument.h"
#include "window/frametablemodel.h"
#include "window/previewwindow.h"

namespace {

std::array<int, ActionInfo::servoCount> valuesOf(const QList<QSlider *> &sliders)
{
    std::array<int, ActionInfo::servoCount> values{};
    for (int i = 0; i < ActionInfo::servoCount && i < sliders.size(); ++i)
        values[std::size_t(i)] = sliders.at(i)->value();
    return values;
}

} // namespace

void MainWindow::initPreview()
{
    m_preview = new PreviewWindow(this);
    actionPreview = new QAction(this);
    actionPreview->setObjectName(QStringLiteral("actionPreview"));
    actionPreview->setShortcut(QKeySequence(Qt::Key_F5));
    actionPreview->setShortcutContext(Qt::WindowShortcut);
    QWidget::addAction(actionPreview);
    tableWidget->addAction(actionPreview);
    connect(actionPreview, &QAction::triggered, this, &MainWindow::showPreview);

    // Frames are handed over only while the preview is on screen: a long group costs
    // milliseconds to check, which an edit should not pay for nothing.
    // The table's flags name rows; once the frames change unchecked, those rows may be others.
    connect(m_document.get(), &FrameDocument::changed, this, [this] {
        if (m_preview->isVisible())
            m_preview->setFrames(m_document->frames());
        else
            m_frameModel->setFlaggedRows({});
    });
    for (QSlider *slider : qAsConst(sliderServos))
        connect(slider, &QSlider::valueChanged, this, [this] { m_preview->setLivePose(valuesOf(sliderServos)); });
    for (QSlider *slider : qAsConst(sliderDev))
        connect(slider, &QSlider::valueChanged, this, [this] { m_preview->setDeviations(valuesOf(sliderDev)); });
    connect(checkBox, &QCheckBox::toggled, m_preview, &PreviewWindow::setLoop);
    // Only the highlight: loading a frame into the sliders would move the robot.
    connect(m_preview, &PreviewWindow::rowPlaying, this, &MainWindow::setSelectCurrentRow);
    connect(m_preview, &PreviewWindow::problemRowsChanged, m_frameModel, &FrameTableModel::setFlaggedRows);

    m_preview->setLoop(checkBox->isChecked());
    m_preview->setLivePose(valuesOf(sliderServos));
    m_preview->setDeviations(valuesOf(sliderDev));
    m_preview->setLanguage(lan);
}

void MainWindow::showPreview()
{
    m_preview->setFrames(m_document->frames());
    m_preview->setStartRow(std::max(tableWidget->currentIndex().row(), 0));
    m_preview->setLanguage(lan);
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
}
