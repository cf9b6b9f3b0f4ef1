#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "core/document/actioninfo.h"

class AutosaveWriter;
class FrameCommand;
class FrameDocument;
class LanguageController;
class Notifier;
class QAction;
class QLabel;
class QMenu;
class QTimer;
class QUndoStack;
class RobotSession;

// The document as a file: new, open, append, save and save as, the undo stack with its
// actions, the modified state and the title, the autosave and its restore after a crash,
// and the recent files. Frames change only as undo steps on the stack.
class DocumentSession : public QObject
{
    Q_OBJECT
public:
    // pathLabel: names the file whose frames were loaded or saved last.
    DocumentSession(FrameDocument &document, QLabel *pathLabel, RobotSession &session, Notifier &notifier,
                    const LanguageController &language, QObject *parent = nullptr);
    ~DocumentSession() override;

    QUndoStack &undoStack() const { return *m_undoStack; }
    // The file Save writes to; empty for a new document.
    QString currentFile() const { return m_filePath; }
    bool isModified() const;
    // "Strider V1.1 - walk.rob[*]"
    QString title() const;

    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }
    QAction *newAction() const { return m_new; }
    QAction *openAction() const { return m_open; }
    QAction *appendAction() const { return m_append; }
    QAction *saveAction() const { return m_save; }
    QAction *saveAsAction() const { return m_saveAs; }
    QMenu *recentMenu() const { return m_recentMenu; }

    // With a modified document: asks Save, Discard or Cancel. false when the user cancelled,
    // or the save failed or was cancelled: then nothing may be closed or replaced.
    bool maybeSave();
    bool saveDocument();   // to the current file without a dialog, else as saveDocumentAs()
    bool saveDocumentAs(); // always asks where
    // Opens path as Open does after its dialog (asks first when modified).
    bool openFilePath(const QString &path);
    // Replaces the frames by those of a document that belongs to no file (a group read back
    // from the robot); false with the reason when the text is no action document.
    bool loadDocumentText(const QString &text, QString *error = nullptr);

    // At the program's start: from now on the user's work is kept in the user's folders
    // (the autosave, the recent files), and the work of a window that ended without a
    // clean exit is offered back. A window that is never started writes nothing there.
    void startSession();
    // The longest wait from a change to its autosave (5 s); tests shorten it.
    void setAutosaveDelay(int milliseconds);
    QString autosavePath() const;
    // The window closes: the autosave goes, nothing is written any more.
    void close();

    // The caption of an undo step's kind in the current language.
    QString editCaption(int kind) const;

public Q_SLOTS:
    void newDocument();
    void openFile();   // asks which
    void appendFile(); // asks which
    void save();
    void saveAs();
    void undo();
    void redo();
    // Hands a snapshot of the frames to the autosave's thread.
    void writeAutosave();
    // Lists the recent files in recentMenu().
    void fillRecentMenu();
    void retranslate();

Q_SIGNALS:
    // The title or the modified state changed.
    void titleChanged(const QString &title, bool modified);
    // A step was undone, redone or made by the session: the row to show, or -1.
    void rowToShow(int row);
    // The file the frames belong to is another one now (empty: none).
    void fileChanged(const QString &path);
    // The frames were written to path, which they belong to from now on.
    void savedTo(const QString &path);
    // An autosave handed to its thread has been written, or failed (see autosave_fail).
    void autosaveFinished(bool ok);

private:
    void push(FrameCommand *command);
    bool refuseDuringRun() const;
    bool loadFile(const QString &path, bool append);
    bool writeTo(const QString &path);
    // What runOffThread says when reading or writing a file takes long.
    std::function<void()> slowNote(const QString &note) const;
    void setFile(const QString &path);
    void setPathLabel(const QString &path);
    void stepsChanged();
    void updateTitle();
    void updateUndoRedoTexts();
    void removeAutosave();
    void autosaveWritten(bool ok, const QString &reason, bool noSpace);
    QString message(const QString &key, const QString &value = QString()) const;

    FrameDocument &m_document;
    QLabel *m_pathLabel;
    RobotSession &m_session;
    Notifier &m_notifier;
    const LanguageController &m_language;
    QUndoStack *m_undoStack = nullptr;
    QString m_filePath;
    QTimer *m_autosaveTimer = nullptr;
    std::unique_ptr<AutosaveWriter> m_autosave;
    bool m_started = false;
    bool m_closed = false;
    bool m_autosaveFailureShown = false;
    bool m_busyWithFile = false; // a file is being read or written off the UI thread
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QAction *m_new = nullptr;
    QAction *m_open = nullptr;
    QAction *m_append = nullptr;
    QAction *m_save = nullptr;
    QAction *m_saveAs = nullptr;
    QMenu *m_recentMenu = nullptr;
};
