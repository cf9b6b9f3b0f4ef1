#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>

#include "core/document/actioninfo.h"
#include "engine/seriallink.h"
#include "engine/robotsession.h"
#include "ui_Strider.h"

class AutosaveStore;
class FrameCommand;
class FrameDocument;
class FrameTableModel;
class MotionTools;
class QAction;
class QMenu;
class QTimer;
class QUndoStack;
class QCloseEvent;
class QDoubleSpinBox;
class QLabel;
class QModelIndex;
class QProgressBar;
class QToolButton;
class QSlider;
class PreviewWindow;
class QtTranslations;
class QAction;
class RobotLink;
class ToastTip;

// The one window: it builds the form, owns the engine (the robot link, the robot tasks
// and the frame document), forwards what the user does to it and shows the results.
// Handlers of each subsystem live in that subsystem's folder (link/, tasks/, editor/,
// controls/, i18n/); construction, wiring and closing live in app/mainwindow.cpp.
class MainWindow : public QWidget, public Ui_Form
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static const QString version;

    // ---- the engine ----
    RobotSession &session() { return *m_session; }
    RobotLink &link() { return m_session->link(); }
    FrameDocument &document() { return *m_document; }
    FrameTableModel &frameModel() { return *m_frameModel; }
    const RobotSession &session() const { return *m_session; }
    const FrameDocument &document() const { return *m_document; }

    // ---- state (set up by initVaries) ----
    QStringList serialComList; // device names offered by the port box at its last refresh
    bool isComUpdating = false;
    QList<QSlider *> sliderServos;
    QList<QDoubleSpinBox *> textServos;
    QList<QSlider *> sliderDev;
    QList<QLabel *> textDev;
    QString lan = QStringLiteral("en");
    ToastTip *toolTip = nullptr;
    QString send_data_old;
    int angleoffset_last = 0;

    // ---- language (i18n/) ----
    // The message of key in the current language, with its "{}" filled by value.
    QString message(const QString &key, const QString &value = QString()) const;

    // ---- link (link/) ----

    // ---- editor (editor/) ----
    QString generateActionsJson() const; // the action document text of the frames
    bool openActionFileUpdate(const QString &text, bool append, QString *error = nullptr);
    void appendFrame(const std::array<int, ActionInfo::servoCount> &servoPos);

public Q_SLOTS:
    // language
    void lanComboBoxChange(int index);
    void changeLanguage();
    // link
    void showSerialPort();
    void serialComboBoxChange(int index);
    // Shows the connection state; the handshake itself runs in the link.
    void connectStatusImgShow(bool connected);
    void handleDisconnect();
    void portOpened(const QString &port, const SerialLink::OpenResult &opened);
    void handshakeShow(const QString &port, bool answered, const QList<int> &positions);
    // tasks
    void readAction();
    void readDeviation();
    void downloadDeviation();
    void downloadClick();
    void eraseSingle();
    void eraseAll();
    void runAction();
    void stopRunAction();
    void runOnlineClick();
    void handleRunonlineOver(RobotSession::RunEnd reason);
    void runonlineSetIndex(int row);
    void downloadStatusShow(int slot, RobotSession::TransferOutcome outcome);
    void read_offset_state_Show(const QList<int> &values);
    void download_offset_state_Show(bool sent);
    void eraseStatusShow(int slot, RobotSession::EraseOutcome outcome);
    void readFailedShow(RobotSession::ReadKind kind);
    // editor
    void addAction();
    void insertAction();
    void updateAction();
    void deleteAction();
    void deleteAllAction();
    void moveUpAction();
    void moveDownAction();
    void actionSelect(const QModelIndex &index); // a click in the table
    void setSelectCurrentRow(int row);
    void updateTotalDuration();
    void updateSlidersByValue(int row);
    void openFileClick();
    void integFileClick();
    void saveFileClick();
    // controls
    void sliderServoValuechange(const QString &name);
    void resetServos();
    void sliderDevValuechange(const QString &name);
    void set_angleoffset(int value);
    void read_change_ui(const QList<int> &positions); // positions read: into the sliders and a new frame
    void doubleSpinBoxValuechange(const QString &name);
    void modeChanged(int index);

    // ---- slot inventory, read-back and erase questions (tasks/mainwindow_transfer.cpp) ----
public:
    // Slot number to size of the groups the robot holds, as last read; empty when unknown.
    QMap<int, qint64> slotSizes() const { return m_slotSizes; }
    // Replaces the frames by those of a document read back from the robot; false with the
    // reason in *error when the text is no action document.
    bool loadFetchedDocument(const QString &document, QString *error = nullptr);
    QAction *actionFetchSlot = nullptr; // in the slot box's context menu
public Q_SLOTS:
    void fetchSlotClick();
    void showSlots(const QMap<int, qint64> &sizes);
    void clearSlotMarks();
    void eraseAllAsk(const QStringList &files);
    void fetchedShow(int slot, const QString &document);
    void fetchFailedShow(int slot, RobotSession::FetchFailure reason);
    void retranslateTransfer();

private:
    void initTransfer();
    QMap<int, qint64> m_slotSizes;
    // ---- end of slot inventory ----

    // ---- preview (app/mainwindow_preview.cpp) ----
public:
    QAction *actionPreview = nullptr; // F5: the on-screen preview of the group
    PreviewWindow *preview() const { return m_preview; }
public Q_SLOTS:
    void showPreview();

Q_SIGNALS:
    void tooltipShowSignal(const QString &kind, const QString &message);

    // ---- undo, clipboard and keeping work (editor/mainwindow_clipboard.cpp, mainwindow_savework.cpp) ----
public:
    // Every change of the frames is one step here; the online-run highlight and the marker are not.
    QUndoStack &undoStack() { return *m_undoStack; }
    // Makes the change a step of the undo stack (which runs it) and shows its row.
    void pushEdit(FrameCommand *command);
    // The file Save writes to; empty for a new document.
    QString currentFile() const { return m_filePath; }
    bool isDocumentModified() const;
    // With a modified document: asks Save, Discard or Cancel. false when the user cancelled,
    // or the save failed or was cancelled: then nothing may be closed or replaced.
    bool maybeSave();
    bool saveDocument();   // to the current file without a dialog, else as saveDocumentAs()
    bool saveDocumentAs(); // always asks where
    // At the program's start: from now on the window keeps the user's work in the user's
    // folders (the autosave, the recent files), and it offers to restore the work of a
    // window that ended without a clean exit. A window that is never started (a test, a
    // benchmark) writes nothing there.
    void startSession();
    bool sessionStarted() const { return m_sessionStarted; }
    // The longest wait from a change to its autosave (5 s); tests shorten it.
    void setAutosaveDelay(int milliseconds);
    QString autosavePath() const;
    // Opens path as the Open button does after its dialog (asks first when modified).
    bool openFilePath(const QString &path);

public Q_SLOTS:
    void undoEdit();
    void redoEdit();
    void copyFrames();
    void cutFrames();
    void pasteFrames();
    void duplicateFrames();
    void mirrorFrames();
    void saveAsClick();
    void writeAutosave();

private:
    void initEditing();
    // Before the members go: the undo stack and the table's selection, destroyed later as
    // children, must not call back into a half-destroyed window.
    void endEditing();
    void retranslateEditing();
    void updateUndoRedoTexts();
    // Selects the rows first to last, the first one current and marked.
    void selectRows(int first, int last);
    QString editCaption(int kind) const;
    void showRow(int row);
    // The rows selected in the table, sorted; the current row when none is selected.
    QList<int> selectedFrameRows() const;
    bool refuseDuringRun() const;
    void showTableMenu(const QPoint &position);
    void fillRecentMenu();
    void updateWindowTitle();
    void setDocumentFile(const QString &path);
    bool writeDocumentTo(const QString &path);
    bool loadFile(const QString &path, bool append);
    // The frames of a document text; false with the reader's reason (also: no frames at all).
    bool readDocumentFrames(const QString &text, QList<ActionInfo> *frames, QString *error) const;
    void documentStepsChanged();
    void removeAutosave();

    QUndoStack *m_undoStack = nullptr;
    QString m_filePath;
    QTimer *m_autosaveTimer = nullptr;
    std::unique_ptr<AutosaveStore> m_autosave;
    bool m_sessionStarted = false;
    bool m_autosaveFailureShown = false;
    bool m_closeAccepted = false;
    QMenu *m_tableMenu = nullptr;
    QMenu *m_recentMenu = nullptr;
    QAction *m_actionUndo = nullptr;
    QAction *m_actionRedo = nullptr;
    QAction *m_actionCopy = nullptr;
    QAction *m_actionCut = nullptr;
    QAction *m_actionPaste = nullptr;
    QAction *m_actionDuplicate = nullptr;
    QAction *m_actionMirror = nullptr;
    QAction *m_actionDelete = nullptr;
    QAction *m_actionMoveUp = nullptr;
    QAction *m_actionMoveDown = nullptr;
    QAction *m_actionOpen = nullptr;
    QAction *m_actionSave = nullptr;
    QAction *m_actionSaveAs = nullptr;
    QAction *m_actionAppend = nullptr;
    MotionTools *m_motionTools = nullptr; // gait, smoothing, speed, durations, servo cells
    // ---- end of undo, clipboard and keeping work ----

    // ---- progress of long tasks (tasks/mainwindow_progress.cpp) ----
public:
    // The strip over the table's bottom edge: what a download, an online run's upload or a
    // read-back is doing, once it has taken longer than a second, with a cancel button.
    QWidget *progressStrip() const { return m_progressStrip; }
public Q_SLOTS:
    void cancelTransferClick();
    void transferCancelledShow();

private:
    enum class LongTask { None, Download, OnlineUpload, Fetch };
    void initProgress();
    void retranslateProgress();
    // At the click that starts the task: the clock starts, the strip stays hidden.
    void beginProgress(LongTask task, const QString &slot = QString());
    void endProgress();
    void showTransferProgress(int done, int total);
    void placeProgressStrip();
    bool eventFilter(QObject *watched, QEvent *event) override;
    QWidget *m_progressStrip = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QToolButton *m_progressCancel = nullptr;
    QElapsedTimer m_progressClock;
    LongTask m_progressTask = LongTask::None;
    QString m_progressSlot;
    // ---- end of progress ----

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void fitToScreen(const QSize &formSize);
    void initPreview();
    PreviewWindow *m_preview = nullptr;
    std::unique_ptr<QtTranslations> m_qtTranslations; // Qt's own texts in the window's language
    void initVaries();
    void initViews();
    void initSignal();
    // Ends the engine's threads and waits; safe to call twice.
    void shutdown();

    bool requirePort();
    QString openFailureText(const QString &device, const SerialLink::OpenResult &opened) const;
    void setRunButtonLook(bool runningLook);
    int currentRow() const;

    std::unique_ptr<RobotSession> m_session;
    QString m_connectingPort; // the port asked for, open or being opened
    std::unique_ptr<FrameDocument> m_document;
    FrameTableModel *m_frameModel = nullptr;
};
