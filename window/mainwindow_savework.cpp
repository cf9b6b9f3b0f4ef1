// Never losing work: the modified state and the title, the question before a modified
// document is closed or replaced, the autosave and its restore, the recent files.

#include "window/mainwindow.h"

#include "core/i18n/languagechoice.h"
#include "core/i18n/languagechoice.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QTimer>
#include <QUndoStack>

#include "window/dialogs.h"
#include "core/document/autosavestore.h"
#include "core/document/recentfiles.h"
#include "window/framecommands.h"
#include "engine/framedocument.h"
#include "window/components.h"

namespace {
Q_LOGGING_CATEGORY(lcAutosave, "strider.autosave", QtWarningMsg)
} // namespace

bool MainWindow::isDocumentModified() const
{
    return !m_undoStack->isClean();
}

void MainWindow::updateWindowTitle()
{
    QString title = QStringLiteral("Strider V") + version;
    if (!m_filePath.isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(m_filePath).fileName();
    setWindowTitle(title + QStringLiteral("[*]"));
    setWindowModified(isDocumentModified());
}

void MainWindow::setDocumentFile(const QString &path)
{
    m_filePath = path;
    updateWindowTitle();
}

bool MainWindow::maybeSave()
{
    if (!isDocumentModified())
        return true;
    const QString name = m_filePath.isEmpty() ? message(QStringLiteral("untitled")) : QFileInfo(m_filePath).fileName();
    switch (Dialogs::saveChanges(this, message(QStringLiteral("save_changes")),
                                 message(QStringLiteral("save_changes_tip"), name))) {
    case QMessageBox::Save:
        return saveDocument();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

// ---- autosave ----

void MainWindow::setAutosaveDelay(int milliseconds)
{
    m_autosaveTimer->setInterval(milliseconds);
}

QString MainWindow::autosavePath() const
{
    return m_autosave->path();
}

void MainWindow::documentStepsChanged()
{
    if (!isDocumentModified()) {
        // The document equals its file (or the empty start): nothing to restore.
        m_autosaveTimer->stop();
        m_autosave->remove();
        return;
    }
    // Not restarted by later changes: every change reaches the autosave within the delay.
    if (m_sessionStarted && !m_autosaveTimer->isActive() && !m_closeAccepted)
        m_autosaveTimer->start();
}

void MainWindow::writeAutosave()
{
    if (!m_sessionStarted || m_closeAccepted || !isDocumentModified())
        return;
    QString reason;
    if (m_autosave->write(generateActionsJson(), m_filePath, &reason)) {
        m_autosaveFailureShown = false;
        return;
    }
    qCWarning(lcAutosave).noquote() << "autosave to" << m_autosave->folder() << "failed:" << reason;
    // Once until it works again: a full disk must not bring a toast every few seconds.
    if (!m_autosaveFailureShown) {
        m_autosaveFailureShown = true;
        toolTip->showText(QStringLiteral("error"), message(QStringLiteral("autosave_fail"), reason));
    }
}

void MainWindow::removeAutosave()
{
    m_autosaveTimer->stop();
    m_autosave->remove();
}

void MainWindow::startSession()
{
    m_sessionStarted = true;
    // The language chosen last time comes before the system's.
    const QString remembered = startLanguage();
    if (remembered != lan)
        lanComboBox->setCurrentIndex(remembered == QLatin1String("cn") ? 0 : 1);
    documentStepsChanged();
    while (auto orphan = m_autosave->takeOrphan()) {
        QList<ActionInfo> frames;
        if (!readDocumentFrames(orphan->documentText, &frames, nullptr)) {
            // An emptied document, or one no longer readable: nothing to give back.
            AutosaveStore::discard(*orphan);
            continue;
        }
        const QString name =
            orphan->filePath.isEmpty() ? message(QStringLiteral("untitled")) : QFileInfo(orphan->filePath).fileName();
        if (Dialogs::question(this, message(QStringLiteral("restore_title")),
                              message(QStringLiteral("restore_tip"), name)) != QMessageBox::Yes) {
            AutosaveStore::discard(*orphan);
            continue;
        }
        const QString fileBefore = m_filePath;
        const QString fileAfter = orphan->filePath;
        const QString labelBefore = filePathLabel->text();
        auto *command = new ResetFramesCommand(*m_document, FrameCommand::Kind::Restore, frames, {},
                                               [this, fileBefore, fileAfter, labelBefore](bool redone) {
                                                   setDocumentFile(redone ? fileAfter : fileBefore);
                                                   filePathLabel->setText(redone ? fileAfter : labelBefore);
                                               });
        command->setRows(currentRow(), 0);
        pushEdit(command);
        // Differs from its file until saved, whatever is undone.
        m_undoStack->resetClean();
        m_autosave->adopt(std::move(*orphan));
        return;
    }
}

// ---- recent files ----

void MainWindow::fillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList files = RecentFiles::load();
    for (const QString &path : files) {
        QAction *action = m_recentMenu->addAction(QDir::toNativeSeparators(path));
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path] { openFilePath(path); });
    }
    if (files.isEmpty())
        m_recentMenu->addAction(message(QStringLiteral("recent_none")))->setEnabled(false);
}
