#include "window/posepreview.h"

#include <QAction>
#include <QKeySequence>
#include <QScreen>
#include <QWidget>

#include "core/document/framedocument.h"
#include "window/components.h"
#include "window/languagecontroller.h"
#include "window/frametablemodel.h"
#include "window/poseview.h"
#include "window/previewwindow.h"

PosePreview::PosePreview(QWidget *window, FrameDocument &document, FrameTableModel &model, QObject *parent)
    : QObject(parent), m_document(document), m_model(model)
{
    setObjectName(QStringLiteral("posePreview"));
    m_preview = new PreviewWindow(window);
    m_action = new QAction(this);
    m_action->setObjectName(QStringLiteral("actionPreview"));
    m_action->setShortcut(QKeySequence(Qt::Key_F5));
    m_action->setShortcutContext(Qt::WindowShortcut);
    keepShortcutToolTip(m_action);
    connect(m_action, &QAction::triggered, this, &PosePreview::showPreview);

    // Frames are handed over only while the preview is on screen: a long group costs
    // milliseconds to check, which an edit should not pay for nothing. The table's flags
    // name rows; once the frames change unchecked, those rows may be others.
    connect(&m_document, &FrameDocument::changed, this, [this] {
        if (m_preview->isVisible())
            m_preview->setFrames(m_document.frames());
        else
            m_model.setFlaggedRows({});
    });
    connect(m_preview, &PreviewWindow::rowPlaying, this, &PosePreview::rowPlaying);
    keepShortcutToolTip(m_preview->playAction());
    // Chosen from the main window's menu, playing shows the preview it plays in.
    connect(m_preview->playAction(), &QAction::triggered, this, [this] {
        if (m_preview->isVisible())
            return;
        // Handing over the frames and the start row stops a playback: it starts again here.
        showPreview();
        if (m_preview->playback()->state() != GroupPlayback::Playing)
            m_preview->playback()->play();
    });
    connect(m_preview, &PreviewWindow::problemRowsChanged, &m_model, &FrameTableModel::setFlaggedRows);
    m_preview->setLivePose(m_livePose);
}

void PosePreview::setLiveView(PoseView *view)
{
    m_live = view;
    if (!m_live)
        return;
    m_live->setLanguage(m_language);
    m_live->setDeviations(m_deviations);
    m_live->setPose(PoseMath::toPoseF(m_livePose));
}

void PosePreview::showPreview()
{
    m_preview->setFrames(m_document.frames());
    m_preview->setStartRow(std::max(m_currentRow, 0));
    m_preview->setLanguage(m_language);
    // It stays within the screen, however small.
    if (const QScreen *screen = m_preview->screen()) {
        const QSize room = screen->availableGeometry().size() - QSize(16, 40);
        if (m_preview->width() > room.width() || m_preview->height() > room.height())
            m_preview->resize(m_preview->size().boundedTo(room).expandedTo(m_preview->minimumSizeHint()));
    }
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
}

void PosePreview::setLivePose(const ServoPose &pose)
{
    m_livePose = pose;
    m_preview->setLivePose(pose);
    if (m_live)
        m_live->setPose(PoseMath::toPoseF(pose));
}

void PosePreview::setDeviations(const ServoPose &deviations)
{
    m_deviations = deviations;
    m_preview->setDeviations(deviations);
    if (m_live)
        m_live->setDeviations(deviations);
}

void PosePreview::setLoop(bool loop)
{
    m_preview->setLoop(loop);
}

void PosePreview::setLanguage(const QString &code)
{
    m_language = code;
    const auto message = [&code](const char *key) { return LanguageController::message(code, QLatin1String(key), {}); };
    const QString previewText = message("action_preview");
    const QString previewTip = message("status_actionPreview");
    const QString playTip = message("status_actionPreviewPlay");
    setActionTexts(m_action, previewText, previewTip);
    setActionTexts(m_preview->playAction(), QString(), playTip);
    m_preview->setLanguage(code);
    if (m_live)
        m_live->setLanguage(code);
}

void PosePreview::setCurrentRow(int row)
{
    m_currentRow = row;
    if (m_live && m_document.isRow(row))
        m_live->setPose(PoseMath::toPoseF(m_document.frame(row).servoPos));
}
