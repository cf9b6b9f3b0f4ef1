#include "window/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QSysInfo>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QMetaType>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTime>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

#include <functional>

#include "core/document/actiondocument.h"
#include "core/document/framedocument.h"
#include "core/i18n/languageTool.h"
#include "engine/linktrace.h"
#include "engine/robotsession.h"
#include "ui_Strider.h"
#include "window/components.h"
#include "window/dialogs.h"
#include "window/documentsession.h"
#include "window/drive/drivetools.h"
#include "window/drive/takerecorder.h"
#include "window/framecommands.h"
#include "window/frameeditor.h"
#include "window/frametablemodel.h"
#include "window/gettingstarted.h"
#include "window/languagecontroller.h"
#include "window/motiontools.h"
#include "window/notifier.h"
#include "window/portpanel.h"
#include "window/posepreview.h"
#include "window/poseview.h"
#include "window/physics/physicspreview.h"
#include "window/previewwindow.h"
#include "window/robotactions.h"
#include "window/scaleddrawing.h"
#include "window/robotlistpanel.h"
#include "window/servopanel.h"
#include "window/slotpanel.h"
#include "window/timeline/timelinecontroller.h"
#include "window/usersettings.h"

const QString MainWindow::version = QStringLiteral("1.1");

namespace {

// startSession() reads these keys and closeEvent() writes them; under a new name the stored layout
// would no longer be found.
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kStateKey = QStringLiteral("window/state");
// Shown for a few seconds in the status bar; the log keeps it.
constexpr int noteTimeoutMs = 8000;

QIcon themeIcon(const char *name, const char *fallback)
{
    // The picture from the resources is used only where the desktop's icon theme has none of that
    // name.
    return QIcon::fromTheme(QLatin1String(name), QIcon(QStringLiteral(":/images/") + QLatin1String(fallback)));
}

QString plainText(const QAction *action)
{
    QString text = action->text();
    // The '&' marks the mnemonic letter and is not part of the words: "&Open" becomes "Open".
    text.remove(QLatin1Char('&'));
    return text;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::Form>())
{
    // Queued connections look argument types up by name, so the type is registered before any
    // signal carrying such a list can be queued.
    qRegisterMetaType<QList<int>>("QList<int>");
    m_ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/images/icon.ico")));
    // Every panel is a dock that can be moved, resized or hidden; nothing stands between them.
    m_ui->centralwidget->hide();

    // Both exist before buildAreas(), which hands out references to them.
    m_session = std::make_unique<RobotSession>();
    m_document = std::make_unique<FrameDocument>();
    // The order counts: the toolbar comes before the menus because the View menu takes its toggle
    // action, and the status bar comes before the language is applied because retranslate() ends
    // up writing to its labels.
    buildAreas();
    wireAreas();
    buildDocks();
    buildToolBar();
    buildMenus();
    buildStatusBar();
    // Captions, headers, tooltips and Qt's own texts follow the language chosen at start.
    m_language->setLanguage(m_language->language());
    setWindowTitle(m_documents->title());
    // Measured after the texts are set, since the size hints depend on the captions.
    resetLayout();
}

MainWindow::~MainWindow()
{
    // Hidden while everything it shows still exists: a window destroyed while shown is
    // closed by QWidget's destructor, after the document its table shows has gone.
    hide();
    // The areas hold the form's widgets and the engine: they go first, in the reverse
    // order of their making, while all of it still exists.
    delete m_drive;
    delete m_timeline;
    delete m_physics;
    delete m_preview;
    delete m_motion;
    // The other robots' sessions end with their panel, before the window's own.
    delete m_robots;
    delete m_slots;
    delete m_robot;
    delete m_port;
    delete m_frames;
    delete m_servos;
    delete m_documents;
    delete m_language;
    shutdown();
    // The tasks use the link: they go first.
    m_session.reset();
    delete m_notifier;
}

FrameTableModel &MainWindow::frameModel() const
{
    return m_frames->model();
}

QString MainWindow::language() const
{
    return m_language->language();
}

QString MainWindow::message(const QString &key, const QString &value) const
{
    return m_language->message(key, value);
}

// ---- the areas ----

void MainWindow::buildAreas()
{
    Ui::Form &ui = *m_ui;
    m_notifier = new Notifier(this, this);
    m_language = new LanguageController(ui.lanComboBox, ui.servoPanel, this);
    m_language->addForm(ui.framesPanel);
    m_language->addForm(ui.slotPanel);
    m_documents = new DocumentSession(*m_document, ui.filePathLabel, *m_session, *m_notifier, *m_language, this);
    bindButton(ui.Button_OpenActionGroup, m_documents->openAction());
    bindButton(ui.Button_SaveActionGroup, m_documents->saveAction());
    bindButton(ui.Button_TandemActionGroup, m_documents->appendAction());
    // Their style sheet leaves no padding: the texts, in either language, would touch the edges.
    for (QPushButton *button : {ui.Button_OpenActionGroup, ui.Button_SaveActionGroup, ui.Button_TandemActionGroup})
        button->setStyleSheet(button->styleSheet() + QStringLiteral("\nQPushButton{padding: 2px 8px;}"));

    ServoPanel::Widgets servo;
    for (int n = 1; n <= ServoPanel::servoCount; ++n) {
        const QString number = QString::number(n);
        const auto at = std::size_t(n - 1);
        servo.sliders[at] = findChild<QSlider *>(QStringLiteral("slider_servo") + number);
        servo.boxes[at] = findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBox_servo") + number);
        servo.deviations[at] = findChild<QSlider *>(QStringLiteral("slider_deviation") + number);
        servo.deviationLabels[at] = findChild<QLabel *>(QStringLiteral("label_d") + number);
    }
    servo.angleOffset = ui.SpinBox_angleoffset;
    servo.mirror = ui.groupBtn;
    servo.legs = {{{{ui.doubleSpinBox_legFL_X, ui.doubleSpinBox_legFL_Z}},
                   {{ui.doubleSpinBox_legBL_X, ui.doubleSpinBox_legBL_Z}},
                   {{ui.doubleSpinBox_legFR_X, ui.doubleSpinBox_legFR_Z}},
                   {{ui.doubleSpinBox_legBR_X, ui.doubleSpinBox_legBR_Z}}}};
    servo.modes = ui.tabWidget;
    servo.resetButton = ui.Button_ReSetServos;
    servo.readOffsetsButton = ui.Button_ReadDeviation;
    servo.saveOffsetsButton = ui.Button_DownloadDeviation;
    servo.readPositionsButton = ui.Button_AddAction_2;
    m_servos = new ServoPanel(servo, *m_session, *m_notifier, *m_language, this);

    FrameEditor::Widgets frames;
    frames.table = ui.tableWidget;
    frames.durationEdit = ui.lineEdit_time;
    frames.totalTime = ui.label_TotalTime;
    frames.addButton = ui.Button_AddAction;
    frames.updateButton = ui.Button_UpdateAction;
    frames.insertButton = ui.Button_InsertAction;
    frames.deleteButton = ui.Button_DelectAction;
    frames.deleteAllButton = ui.Button_DelectAllAction;
    frames.moveUpButton = ui.Button_MoveUpAction;
    frames.moveDownButton = ui.Button_MoveDownAction;
    m_frames = new FrameEditor(
        frames, *m_document, m_documents->undoStack(), *m_session, *m_notifier, *m_language,
        [this] { return m_servos->pose(); }, this);

    m_port = new PortPanel(ui.serialComboBox, ui.connectImg, *m_session, *m_notifier, *m_language, this);

    RobotActions::Widgets robot;
    robot.slotBox = ui.comboBox_action;
    robot.downloadButton = ui.Button_Download;
    robot.eraseButton = ui.Button_DelectSingle;
    robot.eraseAllButton = ui.Button_AllDelect;
    robot.runButton = ui.Button_RunAction;
    robot.stopButton = ui.Button_StopAction;
    robot.runOnlineButton = ui.Button_Run;
    robot.loopBox = ui.checkBox;
    robot.table = ui.tableWidget;
    m_robot = new RobotActions(robot, *m_session, *m_document, *m_documents, *m_notifier, *m_language, this);

    SlotPanel::Widgets slotWidgets;
    slotWidgets.list = ui.slotList;
    slotWidgets.runButton = ui.slotRunButton;
    slotWidgets.eraseButton = ui.slotEraseButton;
    slotWidgets.fetchButton = ui.slotFetchButton;
    m_slots = new SlotPanel(slotWidgets, *m_robot, *m_language, this);
    m_robots = new RobotListPanel(*m_session, *m_document, *m_robot, *m_notifier, *m_language, this);

    MotionTools::Context motion;
    motion.document = m_document.get();
    motion.table = ui.tableWidget;
    motion.push = [this](FrameCommand *command) { m_frames->pushEdit(command); };
    motion.currentPose = [this] { return m_servos->pose(); };
    motion.refuse = [this] { return m_frames->refusesEdits(); };
    motion.message = [this](const QString &key) { return m_language->message(key); };
    motion.language = [this] { return m_language->language(); };
    motion.dialogParent = this;
    motion.tempo = [this] { return m_timeline ? m_timeline->tempo() : 0.0; };
    motion.speedLimit = [this] {
        return m_preview ? m_preview->previewWindow()->speedLimit() : PoseMath::ProblemLimits{}.maxDegreesPerSecond;
    };
    m_motion = new MotionTools(motion, this);

    m_preview = new PosePreview(this, *m_document, m_frames->model(), this);
    ui.poseView->setPreferredSize(QSize(260, 240));
    // Beside the panels the robot may be drawn small; a low screen needs the room.
    ui.poseView->setMinimumSize(160, 120);
    m_preview->setLiveView(ui.poseView);

    DriveTools::Context drive;
    drive.session = m_session.get();
    drive.notifier = m_notifier;
    drive.language = m_language;
    drive.window = this;
    drive.servoTabs = ui.tabWidget;
    drive.addFrame = [this](const ServoPose &pose) { m_frames->appendFrame(pose); };
    drive.insertFrames = [this](const QList<ActionInfo> &frames) {
        if (frames.isEmpty() || m_frames->refusesEdits())
            return;
        const int current = m_frames->currentRow();
        const int row = current < 0 ? m_document->count() : current + 1;
        auto *command = new InsertRowsCommand(*m_document, FrameCommand::Kind::Insert, row, frames);
        command->setRows(current, row);
        m_frames->pushEdit(command);
    };
    m_drive = new DriveTools(drive, this);
    TimelineController::Context timeline;
    timeline.window = this;
    timeline.document = m_document.get();
    timeline.frames = m_frames;
    timeline.documents = m_documents;
    timeline.preview = m_preview;
    timeline.session = m_session.get();
    timeline.fleet = &m_robots->fleet();
    timeline.notifier = m_notifier;
    timeline.language = m_language;
    m_timeline = new TimelineController(timeline, this);
    m_physics = new PhysicsPreview(*m_document, *m_notifier, *m_language, this, this);
    // A group that would tip the robot over is questioned before it is sent.
    m_robot->setSendCheck([this](const QString &title) { return m_physics->confirmSend(title); });

    // The table's menu holds what acts on its rows and on the document.
    auto *tableMenu = new QMenu(this);
    tableMenu->setObjectName(QStringLiteral("tableMenu"));
    tableMenu->addActions({m_documents->undoAction(), m_documents->redoAction()});
    tableMenu->addSeparator();
    tableMenu->addActions({m_frames->cutAction(), m_frames->copyAction(), m_frames->pasteAction(),
                           m_frames->duplicateAction(), m_frames->mirrorAction()});
    tableMenu->addSeparator();
    tableMenu->addActions({m_frames->deleteAction(), m_frames->moveUpAction(), m_frames->moveDownAction()});
    tableMenu->addSeparator();
    tableMenu->addAction(m_documents->openAction());
    tableMenu->addMenu(m_documents->recentMenu());
    tableMenu->addActions({m_documents->appendAction(), m_documents->saveAction(), m_documents->saveAsAction()});
    tableMenu->addSeparator();
    tableMenu->addActions(m_motion->actions());
    // The recent files are listed before the menu opens, so the list is right at once.
    connect(tableMenu, &QMenu::aboutToShow, m_documents, &DocumentSession::fillRecentMenu);
    m_frames->setContextMenu(tableMenu);
    ui.tableWidget->addAction(m_preview->previewAction());
}

void MainWindow::wireAreas()
{
    // A console that says nothing, or too much, is told at once.
    connect(m_session.get(), &RobotSession::unanswered, this, [this](const QString &port) {
        m_notifier->toast(Notifier::Kind::Error, message(QStringLiteral("robot_not_answering"), port));
    });
    connect(m_session.get(), &RobotSession::replyTooLong, this, [this](const QString &port) {
        m_notifier->toast(Notifier::Kind::Error, port + QStringLiteral(": ") + message(QStringLiteral("reply_too_long")));
    });
    connect(m_documents, &DocumentSession::rowToShow, m_frames, &FrameEditor::showRow);
    connect(m_documents, &DocumentSession::titleChanged, this, [this](const QString &title, bool modified) {
        setWindowTitle(title);
        setWindowModified(modified);
    });
    connect(m_servos, &ServoPanel::positionsRead, m_frames, &FrameEditor::appendFrame);
    connect(m_servos, &ServoPanel::poseChanged, m_preview, &PosePreview::setLivePose);
    connect(m_servos, &ServoPanel::deviationsChanged, m_preview, &PosePreview::setDeviations);
    connect(m_servos, &ServoPanel::poseChanged, m_drive, &DriveTools::sliderPoseSent);
    connect(m_drive, &DriveTools::livePose, m_preview, &PosePreview::setLivePose);
    // The robot stands before the user's disconnect closes the port.
    connect(m_port, &PortPanel::aboutToDisconnect, m_drive, &DriveTools::close);
    connect(m_servos, &ServoPanel::robotAnswered, m_port, &PortPanel::robotAnswered);
    connect(m_frames, &FrameEditor::frameLoaded, m_servos, &ServoPanel::setPose);
    connect(m_frames, &FrameEditor::currentFrameChanged, m_preview, &PosePreview::setCurrentRow);
    connect(m_port, &PortPanel::positionsReceived, m_servos, &ServoPanel::showPositions);
    connect(m_port, &PortPanel::stateChanged, m_robot, [this](PortPanel::State state) {
        if (state == PortPanel::State::Connected)
            m_robot->robotConnected();
    });
    connect(m_port, &PortPanel::disconnected, m_robot, &RobotActions::robotDisconnected);
    connect(m_robot, &RobotActions::runRow, m_frames, &FrameEditor::setCurrentRow);
    connect(m_robot, &RobotActions::onlineRunChanged, m_frames, &FrameEditor::updateActions);
    // Only the highlight: loading a frame into the sliders would move the robot.
    connect(m_preview, &PosePreview::rowPlaying, m_frames, &FrameEditor::setCurrentRow);
    connect(m_ui->checkBox, &QCheckBox::toggled, m_preview, &PosePreview::setLoop);
    m_preview->setLoop(m_ui->checkBox->isChecked());
    m_preview->setLivePose(m_servos->pose());
    m_preview->setDeviations(m_servos->deviations());
    // A download to another robot shows its progress and verdict in that robot's row.
    m_robot->setOtherDownload([this](RobotSession &robot, int slot, const QString &document) {
        RobotFleet &fleet = m_robots->fleet();
        if (fleet.isBusy() || fleet.session(robot.portName()) != &robot)
            return false;
        fleet.downloadAll(slot, document, {robot.portName()});
        return true;
    });
    m_robot->setOtherRun([this](RobotSession &robot, int slot) {
        RobotFleet &fleet = m_robots->fleet();
        if (fleet.isBusy() || fleet.session(robot.portName()) != &robot)
            return false;
        fleet.runAll(slot, {robot.portName()});
        return true;
    });
    // The current one of several robots is the one the sliders pose.
    connect(m_robots, &RobotListPanel::currentRobotChanged, m_servos, [this](const QString &port) {
        RobotSession *current = m_robots->fleet().session(port);
        m_servos->setSession(current ? *current : *m_session);
        // The slot panel lists the current robot's slots, and its commands act on it.
        m_slots->setSession(current == m_session.get() ? nullptr : current);
        m_robot->setCurrentRobot(current == m_session.get() ? nullptr : current);
    });
    connect(m_language, &LanguageController::languageChanged, this, &MainWindow::retranslate);
    connect(m_port, &PortPanel::stateChanged, this, &MainWindow::updateStatus);
    connect(m_document.get(), &FrameDocument::changed, this, &MainWindow::updateStatus);
}

// ---- docks, toolbar, menus, status bar ----

void MainWindow::buildDocks()
{
    Ui::Form &ui = *m_ui;
    // The servo drawings (both modes) scale with their panel; the panel scrolls only in a
    // window too small even for the smallest drawing. The frames and the slots scroll in
    // their own lists, never in a second scroll area around them.
    new ScaledDrawing(ui.widget);
    new ScaledDrawing(ui.widget_6);
    ui.servoDock->setWidget(new PanelScrollArea(ui.servoDock->widget()));
    // On a low screen the frames and the slots share the height under the title bar: their
    // lists give way first, and their buttons may be lower than the form draws them.
    const int row = fontMetrics().height();
    ui.tableWidget->setMinimumHeight(2 * row);
    ui.slotList->setMinimumHeight(2 * row);
    for (QWidget *panel : {ui.framesPanel, ui.slotPanel}) {
        for (QPushButton *button : panel->findChildren<QPushButton *>(QString(), Qt::FindChildrenRecursively)) {
            if (button->minimumHeight() > 2 * row)
                button->setMinimumHeight(2 * row);
        }
    }
    const std::pair<QDockWidget *, const char *> toggles[] = {{ui.servoDock, "actionShowServoPanel"},
                                                              {ui.framesDock, "actionShowFramePanel"},
                                                              {ui.poseDock, "actionShowPoseView"},
                                                              {ui.slotDock, "actionShowSlotPanel"},
                                                              {ui.messageLogDock, "actionShowMessageLog"}};
    for (const auto &[dock, name] : toggles) {
        dock->toggleViewAction()->setObjectName(QLatin1String(name));
        dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
    }
    setDockNestingEnabled(true);
    // The servo panel stands the window's whole height; the log lies under the others.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);

    // The robots panel and its toolbar come into view with a second robot.
    addDockWidget(Qt::BottomDockWidgetArea, m_robots->dock());
    m_robots->dock()->hide();
    keepShortcutToolTip(m_robots->dock()->toggleViewAction());

    connect(m_notifier, &Notifier::logged, this, [this](const Notifier::Entry &entry) {
        QString picture;
        if (entry.kind == Notifier::Kind::Error)
            picture = QStringLiteral(":/images/error.png");
        else if (entry.kind == Notifier::Kind::Success)
            picture = QStringLiteral(":/images/success.png");
        else
            picture = QStringLiteral(":/images/info.png");
        auto *item = new QListWidgetItem(QIcon(picture), logLine(entry), m_ui->messageLog);
        item->setData(Qt::UserRole, Notifier::kindName(entry.kind));
        item->setToolTip(entry.text);
        m_ui->messageLog->scrollToItem(item);
    });
}

QString MainWindow::logLine(const Notifier::Entry &entry) const
{
    QString kind;
    if (entry.kind == Notifier::Kind::Error)
        kind = message(QStringLiteral("log_error"));
    else if (entry.kind == Notifier::Kind::Success)
        kind = message(QStringLiteral("log_success"));
    else
        kind = message(QStringLiteral("log_info"));
    // A message said in the other language reads in this one; one that names a value (a
    // slot, a file) stays as it was said.
    const std::optional<QString> key = LanguageTool::findKeyByStr(language(), entry.text);
    const QString text = key ? message(*key) : entry.text;
    return entry.time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + kind + QStringLiteral("  ") + text;
}

void MainWindow::buildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_toolBar->toggleViewAction()->setObjectName(QStringLiteral("actionShowToolBar"));
    m_toolBar->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_documents->newAction()->setIcon(themeIcon("document-new", "new.png"));
    m_documents->openAction()->setIcon(themeIcon("document-open", "open.png"));
    m_documents->saveAction()->setIcon(themeIcon("document-save", "save.png"));
    m_documents->saveAsAction()->setIcon(themeIcon("document-save-as", "save.png"));
    m_documents->undoAction()->setIcon(themeIcon("edit-undo", "undo.png"));
    m_documents->redoAction()->setIcon(themeIcon("edit-redo", "redo.png"));
    m_preview->previewAction()->setIcon(themeIcon("document-print-preview", "preview.png"));
    m_robot->downloadAction()->setIcon(themeIcon("go-down", "download.png"));
    m_robot->runSlotAction()->setIcon(themeIcon("media-playback-start", "run.png"));
    m_robot->stopAction()->setIcon(themeIcon("media-playback-stop", "stop.png"));

    m_robotsToolBar = new QToolBar(this);
    m_robotsToolBar->setObjectName(QStringLiteral("robotsToolBar"));
    m_robotsToolBar->setIconSize(QSize(24, 24));
    m_robotsToolBar->addActions({m_robots->downloadAllAction(), m_robots->runAllAction(), m_robots->playAllAction(),
                                 m_robots->stopAllAction()});
    addToolBar(Qt::TopToolBarArea, m_robotsToolBar);
    m_robotsToolBar->hide();
    const auto showRobotsBar = [this] {
        if (m_robots->fleet().ports().size() > 1)
            m_robotsToolBar->show();
    };
    connect(&m_robots->fleet(), &RobotFleet::robotAdded, m_robotsToolBar, showRobotsBar);

    m_toolBar->addActions({m_documents->openAction(), m_documents->saveAction()});
    m_toolBar->addSeparator();
    m_toolBar->addActions({m_documents->undoAction(), m_documents->redoAction()});
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_preview->previewAction());
    m_toolBar->addSeparator();
    m_toolBar->addActions({m_robot->downloadAction(), m_robot->runSlotAction(), m_robot->stopAction()});
    m_toolBar->addSeparator();
    m_toolBar->addActions({m_drive->driveAction(), m_drive->recordTakeAction()});
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    const auto menu = [this](QMenu *parentMenu, const char *name) {
        auto *created = parentMenu ? parentMenu->addMenu(QString()) : menuBar()->addMenu(QString());
        created->setObjectName(QLatin1String(name));
        return created;
    };

    auto *quit = new QAction(this);
    quit->setObjectName(QStringLiteral("actionQuit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    quit->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));
    keepShortcutToolTip(quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    m_fileMenu = menu(nullptr, "menuFile");
    m_fileMenu->addActions({m_documents->newAction(), m_documents->openAction()});
    m_fileMenu->addMenu(m_documents->recentMenu());
    m_fileMenu->addAction(m_documents->appendAction());
    m_fileMenu->addSeparator();
    m_fileMenu->addActions({m_timeline->openAudioAction(), m_timeline->removeAudioAction()});
    m_fileMenu->addSeparator();
    m_fileMenu->addActions({m_documents->saveAction(), m_documents->saveAsAction()});
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(quit);

    m_editMenu = menu(nullptr, "menuEdit");
    m_editMenu->addActions({m_documents->undoAction(), m_documents->redoAction()});
    m_editMenu->addSeparator();
    m_editMenu->addActions({m_frames->addFrameAction(), m_frames->insertFrameAction(), m_frames->updateFrameAction(),
                            m_frames->deleteAllFramesAction()});
    m_editMenu->addSeparator();
    m_editMenu->addActions({m_frames->cutAction(), m_frames->copyAction(), m_frames->pasteAction(),
                            m_frames->duplicateAction(), m_frames->mirrorAction(), m_frames->deleteAction()});
    m_editMenu->addSeparator();
    m_editMenu->addActions({m_frames->moveUpAction(), m_frames->moveDownAction()});
    m_editMenu->addSeparator();
    m_editMenu->addAction(m_frames->selectAllAction());
    m_editMenu->addSeparator();
    m_motionMenu = menu(m_editMenu, "menuMotion");
    m_motionMenu->addActions(m_motion->actions());
    m_motionMenu->addActions(m_timeline->motionActions());

    m_robotMenu = menu(nullptr, "menuRobot");
    m_robotMenu->addActions({m_port->connectAction(), m_port->reconnectAction()});
    m_robotMenu->addSeparator();
    m_robotMenu->addActions({m_servos->readPositionsAction(), m_servos->resetServosAction(),
                             m_servos->readOffsetsAction(), m_servos->saveOffsetsAction()});
    m_robotMenu->addActions({m_drive->calibrateAction(), m_drive->restoreCalibrationAction()});
    m_robotMenu->addSeparator();
    m_robotMenu->addActions(
        {m_robot->downloadAction(), m_robot->runSlotAction(), m_robot->stopAction(), m_robot->runOnlineAction()});
    m_robotMenu->addSeparator();
    m_robotMenu->addActions({m_robot->eraseSlotAction(), m_robot->eraseAllAction()});
    m_robotMenu->addSeparator();
    m_robotMenu->addActions({m_robot->fetchSlotAction(), m_robot->refreshSlotsAction()});
    m_robotMenu->addSeparator();
    m_robotMenu->addActions({m_drive->driveAction(), m_drive->recordTakeAction()});
    m_robotMenu->addActions(m_robots->actions());

    m_viewMenu = menu(nullptr, "menuView");
    m_viewMenu->addActions({m_preview->previewAction(), m_preview->previewWindow()->playAction()});
    m_viewMenu->addActions({m_physics->simulateAction(), m_physics->modelAction(), m_physics->warnAction()});
    m_viewMenu->addSeparator();
    for (QDockWidget *dock :
         {m_ui->servoDock, m_ui->framesDock, m_ui->poseDock, m_physics->dock(), m_ui->slotDock, m_ui->messageLogDock,
          m_robots->dock()})
        m_viewMenu->addAction(dock->toggleViewAction());
    m_viewMenu->addAction(m_timeline->dock()->toggleViewAction());
    m_viewMenu->addAction(m_toolBar->toggleViewAction());
    m_viewMenu->addSeparator();
    m_viewMenu->addActions({m_timeline->zoomInAction(), m_timeline->zoomOutAction(), m_timeline->zoomFitAction()});
    m_viewMenu->addSeparator();
    auto *reset = new QAction(this);
    reset->setObjectName(QStringLiteral("actionResetLayout"));
    connect(reset, &QAction::triggered, this, &MainWindow::resetLayout);
    m_viewMenu->addAction(reset);

    m_helpMenu = menu(nullptr, "menuHelp");
    auto *shortcuts = new QAction(this);
    shortcuts->setObjectName(QStringLiteral("actionShortcuts"));
    shortcuts->setShortcut(QKeySequence(Qt::Key_F1));
    connect(shortcuts, &QAction::triggered, this, &MainWindow::showShortcuts);
    auto *about = new QAction(this);
    about->setObjectName(QStringLiteral("actionAbout"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    // What was said to the robot, for a bug report.
    auto *diagnostics = new QAction(this);
    diagnostics->setObjectName(QStringLiteral("actionCopyDiagnostics"));
    connect(diagnostics, &QAction::triggered, this, [this] {
        QStringList lines{QStringLiteral("Strider %1, Qt %2 (built with %3), %4")
                              .arg(QCoreApplication::applicationVersion(), QString::fromLatin1(qVersion()),
                                   QStringLiteral(QT_VERSION_STR), QSysInfo::prettyProductName())};
        lines << LinkTrace::lastLines();
        QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        m_notifier->toast(Notifier::Kind::Info, message(QStringLiteral("diagnostics_copied")));
    });
    QAction *gettingStarted = GettingStarted::makeAction(this, [this] { return m_language->language(); });
    m_helpMenu->addActions({gettingStarted, shortcuts, diagnostics, about});
    for (QAction *action : {reset, gettingStarted, shortcuts, diagnostics, about})
        keepShortcutToolTip(action);
    for (QDockWidget *dock : {m_ui->servoDock, m_ui->framesDock, m_ui->poseDock, m_ui->slotDock, m_ui->messageLogDock})
        keepShortcutToolTip(dock->toggleViewAction());
    keepShortcutToolTip(m_toolBar->toggleViewAction());
    for (QAction *action : {m_physics->simulateAction(), m_physics->modelAction(), m_physics->warnAction(),
                            m_physics->dock()->toggleViewAction()})
        keepShortcutToolTip(action);
}

void MainWindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    m_connectionStatus = new QLabel(bar);
    m_connectionStatus->setObjectName(QStringLiteral("connectionStatus"));
    m_frameCount = new QLabel(bar);
    m_frameCount->setObjectName(QStringLiteral("frameCountStatus"));
    m_totalTime = new QLabel(bar);
    m_totalTime->setObjectName(QStringLiteral("totalTimeStatus"));
    bar->addWidget(m_robot->runStatus());
    bar->addPermanentWidget(m_robot->statusProgress());
    m_ui->slotPanelLayout->addWidget(m_robot->progressStrip());
    bar->addPermanentWidget(m_connectionStatus);
    bar->addPermanentWidget(m_frameCount);
    bar->addPermanentWidget(m_totalTime);
    connect(m_notifier, &Notifier::statusMessage, bar,
            [bar](const QString &text) { bar->showMessage(text, noteTimeoutMs); });
}

// Writes all three labels anew whatever the cause, so the port, the document and a change of
// language can share it. It needs the labels from buildStatusBar().
void MainWindow::updateStatus()
{
    m_connectionStatus->setText(m_port->stateText());
    const int count = m_document->count();
    // One frame has a text of its own. With 0 or 2 frames the count fills the "{}" of
    // "status_frames" instead.
    m_frameCount->setText(count == 1 ? message(QStringLiteral("status_one_frame"))
                                     : message(QStringLiteral("status_frames"), QString::number(count)));
    m_totalTime->setText(message(QStringLiteral("status_total"), totalDurationText(m_document->frames())));
}

void MainWindow::retranslate()
{
    const QString code = m_language->language();
    m_ui->checkBox->setText(message(QStringLiteral("loop")));
    m_ui->servoDock->setWindowTitle(message(QStringLiteral("panel_servos")));
    m_ui->framesDock->setWindowTitle(message(QStringLiteral("panel_frames")));
    m_ui->poseDock->setWindowTitle(message(QStringLiteral("panel_pose")));
    m_ui->slotDock->setWindowTitle(message(QStringLiteral("panel_slots")));
    m_ui->messageLogDock->setWindowTitle(message(QStringLiteral("panel_log")));
    m_physics->retranslate();
    m_toolBar->setWindowTitle(message(QStringLiteral("action_show_toolbar")));
    m_fileMenu->setTitle(message(QStringLiteral("menu_file")));
    m_editMenu->setTitle(message(QStringLiteral("menu_edit")));
    m_motionMenu->setTitle(message(QStringLiteral("menu_motion")));
    m_robotMenu->setTitle(message(QStringLiteral("menu_robot")));
    m_viewMenu->setTitle(message(QStringLiteral("menu_view")));
    m_helpMenu->setTitle(message(QStringLiteral("menu_help")));
    m_servos->retranslate();
    m_frames->retranslate();
    m_documents->retranslate();
    m_port->retranslate();
    m_robot->retranslate();
    m_slots->retranslate();
    m_robots->retranslate();
    m_robotsToolBar->setWindowTitle(message(QStringLiteral("robots_toolbar")));
    m_motion->retranslate();
    m_drive->retranslate();
    m_timeline->retranslate();
    m_preview->setLanguage(code);
    // The window's own actions; each area sets those of its own.
    const auto own = [this](const char *name, const QString &text, const QString &statusTip) {
        setActionTexts(findChild<QAction *>(QLatin1String(name)), text, statusTip);
    };
    own("actionQuit", message(QStringLiteral("action_quit")), message(QStringLiteral("status_actionQuit")));
    own("actionShowToolBar", message(QStringLiteral("action_show_toolbar")),
        message(QStringLiteral("status_actionShowToolBar")));
    own("actionResetLayout", message(QStringLiteral("action_reset_layout")),
        message(QStringLiteral("status_actionResetLayout")));
    own("actionGettingStarted", message(QStringLiteral("action_getting_started")),
        message(QStringLiteral("status_actionGettingStarted")));
    own("actionShortcuts", message(QStringLiteral("action_shortcuts")), message(QStringLiteral("status_actionShortcuts")));
    own("actionCopyDiagnostics", message(QStringLiteral("action_copy_diagnostics")),
        message(QStringLiteral("status_actionCopyDiagnostics")));
    own("actionAbout", message(QStringLiteral("action_about")), message(QStringLiteral("status_actionAbout")));
    own("actionShowServoPanel", QString(), message(QStringLiteral("status_actionShowServoPanel")));
    own("actionShowFramePanel", QString(), message(QStringLiteral("status_actionShowFramePanel")));
    own("actionShowPoseView", QString(), message(QStringLiteral("status_actionShowPoseView")));
    own("actionShowSlotPanel", QString(), message(QStringLiteral("status_actionShowSlotPanel")));
    own("actionShowMessageLog", QString(), message(QStringLiteral("status_actionShowMessageLog")));
    updateStatus();
    const QList<Notifier::Entry> entries = m_notifier->entries();
    for (int row = 0; row < m_ui->messageLog->count() && row < entries.size(); ++row)
        m_ui->messageLog->item(row)->setText(logLine(entries.at(row)));
    if (auto *dialog = findChild<QDialog *>(QStringLiteral("shortcutsDialog")); dialog && dialog->isVisible())
        showShortcuts();
    GettingStarted::retranslate(this, code);
}

// ---- the layout ----

void MainWindow::resetLayout()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The available geometry leaves out task bars and the like. With no screen at all, 1920 by
    // 1080 is assumed.
    arrangeFor(screen ? screen->availableGeometry().size() : QSize(1920, 1080));
}

void MainWindow::arrangeFor(const QSize &room)
{
    Ui::Form &ui = *m_ui;
    QDockWidget *timelineDock = m_timeline->dock();
    const QList<QDockWidget *> docks{ui.servoDock, ui.framesDock,     ui.poseDock,   m_physics->dock(),
                                     ui.slotDock,  ui.messageLogDock, timelineDock};
    for (QDockWidget *dock : docks) {
        dock->setFloating(false);
        removeDockWidget(dock);
    }
    // The panels' wishes count as drawn, in their fonts and style sheets.
    ensurePolished();
    // What the window manager adds around the window is known once it is shown; until then
    // a title bar and a border are allowed for.
    const QSize frame = isVisible() && frameGeometry().size() != size()
                            ? frameGeometry().size() - size()
                            : QSize(8, std::max(30, style()->pixelMetric(QStyle::PM_TitleBarHeight)) + 4);
    // The servo drawings take the height the servo panel leaves them: smaller on a low
    // screen, larger on a high one.
    const QList<ScaledDrawing *> drawings = findChildren<ScaledDrawing *>();
    for (ScaledDrawing *drawing : drawings)
        drawing->setPreferredScale(1.0);
    const int chrome = frame.height() + menuBar()->sizeHint().height() + m_toolBar->sizeHint().height() +
                       statusBar()->sizeHint().height() + ui.servoDock->widget()->sizeHint().height() -
                       ui.servoPanel->sizeHint().height() + fontMetrics().height() + 16;
    const int panelOverhead = ui.servoPanel->sizeHint().height() - ui.widget->minimumHeight();
    const double scale = double(room.height() - chrome - panelOverhead) / drawings.first()->baseSize().height();
    for (ScaledDrawing *drawing : drawings)
        drawing->setPreferredScale(scale);
    // A little more than the servo panel asks for: its frame is drawn inside the dock. A
    // wider window widens the frames. (The dock's own hint lags behind a rescaled drawing.)
    const int servoWidth = ui.servoDock->widget()->sizeHint().width() +
                           2 * style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, ui.servoDock) + 8;
    ui.servoDock->setMaximumWidth(servoWidth);
    const int framesWidth = ui.framesDock->sizeHint().width();
    const int sideWidth = std::max(ui.poseDock->sizeHint().width(), ui.slotDock->sizeHint().width());
    const int separators = 3 * style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    // Three columns where the screen is wide enough; else the pose view, the slots and the
    // log share a row of tabs under the frames.
    const bool wide = servoWidth + framesWidth + sideWidth + separators <= room.width();

    addDockWidget(Qt::LeftDockWidgetArea, ui.servoDock);
    addDockWidget(Qt::RightDockWidgetArea, ui.framesDock);
    if (wide) {
        addDockWidget(Qt::RightDockWidgetArea, ui.poseDock);
        splitDockWidget(ui.framesDock, ui.poseDock, Qt::Horizontal);
        splitDockWidget(ui.poseDock, ui.slotDock, Qt::Vertical);
        addDockWidget(Qt::BottomDockWidgetArea, ui.messageLogDock);
    } else {
        // Under the frames: the pose view (the log in a tab with it) beside the slots, so
        // that the slots' buttons are in view.
        addDockWidget(Qt::BottomDockWidgetArea, ui.poseDock);
        splitDockWidget(ui.poseDock, ui.slotDock, Qt::Horizontal);
        tabifyDockWidget(ui.poseDock, ui.messageLogDock);
        // A screen lower than the frames and the slots together gets the slots in a tab.
        if (minimumSizeHint().height() > room.height() - frame.height())
            tabifyDockWidget(ui.poseDock, ui.slotDock);
    }
    // The timeline lies under the frame table, the same frames along time; where the screen
    // is too low for both and the slots, it is a tab of the row under the frames.
    if (wide)
        splitDockWidget(ui.framesDock, timelineDock, Qt::Vertical);
    else
        tabifyDockWidget(ui.poseDock, timelineDock);
    // The physics view is a tab beside the pose view.
    tabifyDockWidget(ui.poseDock, m_physics->dock());
    for (QDockWidget *dock : docks)
        dock->show();
    ui.poseDock->raise();
    m_toolBar->show();
    // The size the laid-out panels want, no larger than the room; the frame is taken off
    // once it is known (showEvent(), moveEvent()).
    m_room = room;
    resize(sizeHint().boundedTo(room));
    // Where the panels do not fit side by side, the frames take all the width there is.
    if (!wide && width() < room.width())
        resize(room.width(), this->height());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        if (!screen->availableGeometry().contains(frameGeometry()))
            move(screen->availableGeometry().topLeft());
    }

    const int height = this->height();
    if (wide) {
        resizeDocks({ui.servoDock, ui.framesDock, ui.poseDock}, {servoWidth, framesWidth, sideWidth}, Qt::Horizontal);
        resizeDocks({ui.poseDock, ui.slotDock}, {height * 2 / 5, height * 3 / 5}, Qt::Vertical);
        resizeDocks({ui.framesDock, timelineDock}, {height * 3 / 5, height * 2 / 5}, Qt::Vertical);
        resizeDocks({ui.messageLogDock}, {std::max(90, height / 8)}, Qt::Vertical);
    } else {
        resizeDocks({ui.servoDock, ui.framesDock}, {servoWidth, width() - servoWidth}, Qt::Horizontal);
        // The frames keep the height; the drawing, the slots and the log make do with a strip.
        const int strip = std::max(ui.slotDock->minimumSizeHint().height(), height / 3);
        resizeDocks({ui.framesDock, ui.poseDock}, {height - strip, strip}, Qt::Vertical);
        const int sideWidth = width() - servoWidth;
        resizeDocks({ui.poseDock, ui.slotDock}, {sideWidth / 2, sideWidth - sideWidth / 2}, Qt::Horizontal);
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    fitFrame();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // A window manager adds its frame after the window is shown, and moves it then.
    fitFrame();
}

void MainWindow::fitFrame()
{
    if (m_fitted || !isVisible() || m_room.isEmpty())
        return;
    // Only a shown window knows the frame its window manager adds: the frame must fit too.
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.isEmpty())
        return;
    m_fitted = true;
    if (frameGeometry().width() > m_room.width() || frameGeometry().height() > m_room.height())
        resize(size().boundedTo(m_room - frame));
    if (const QScreen *screen = this->screen(); screen && !screen->availableGeometry().contains(frameGeometry()))
        move(screen->availableGeometry().topLeft());
}

// ---- help ----

QList<QPair<QString, QString>> MainWindow::shortcutList() const
{
    QList<QPair<QString, QString>> list;
    QList<const QAction *> seen;
    const std::function<void(const QMenu *)> walk = [&](const QMenu *menu) {
        for (const QAction *action : menu->actions()) {
            if (action->menu()) {
                walk(action->menu());
                continue;
            }
            if (action->isSeparator() || action->shortcuts().isEmpty() || seen.contains(action))
                continue;
            seen << action;
            QStringList keys;
            for (const QKeySequence &key : action->shortcuts())
                keys << key.toString(QKeySequence::NativeText);
            list.append({plainText(action), keys.join(QStringLiteral(", "))});
        }
    };
    for (const QMenu *menu : {m_fileMenu, m_editMenu, m_robotMenu, m_viewMenu, m_helpMenu})
        walk(menu);
    // The preview window's own keys.
    if (const QAction *play = m_preview->previewWindow()->playAction())
        list.append({plainText(play), play->shortcut().toString(QKeySequence::NativeText)});
    list.append({message(QStringLiteral("shortcut_close_preview")),
                 QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText)});
    // The keys of live drive.
    list.append(m_drive->keyList());
    return list;
}

void MainWindow::showShortcuts()
{
    // The dialog is made at the first call and found by name afterwards. Closing only hides it,
    // and as a child of the window it is deleted with it.
    auto *dialog = findChild<QDialog *>(QStringLiteral("shortcutsDialog"));
    QTableWidget *table = nullptr;
    if (!dialog) {
        dialog = new QDialog(this);
        dialog->setObjectName(QStringLiteral("shortcutsDialog"));
        table = new QTableWidget(0, 2, dialog);
        table->setObjectName(QStringLiteral("shortcutsTable"));
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
        // The Close button has the reject role, so it is reported by rejected().
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
        auto *layout = new QVBoxLayout(dialog);
        layout->addWidget(table);
        layout->addWidget(buttons);
        dialog->resize(460, 560);
    } else {
        table = dialog->findChild<QTableWidget *>(QStringLiteral("shortcutsTable"));
    }
    dialog->setWindowTitle(message(QStringLiteral("action_shortcuts")));
    table->setHorizontalHeaderLabels(
        {message(QStringLiteral("shortcut_command")), message(QStringLiteral("shortcut_keys"))});
    const auto list = shortcutList();
    // The rows must exist before setItem() can fill them. On a later call the new items replace
    // the old ones, which the table deletes, and a shorter list drops the rows left over.
    table->setRowCount(list.size());
    for (int row = 0; row < list.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(list.at(row).first));
        table->setItem(row, 1, new QTableWidgetItem(list.at(row).second));
    }
    // Shown without blocking the main window; raise() brings a list that is already open back to
    // the front.
    dialog->show();
    dialog->raise();
}

void MainWindow::showAbout()
{
    // Not a message of the program's work: the log keeps none of it.
    Dialogs::information(this, message(QStringLiteral("action_about")),
                         message(QStringLiteral("about_text"), version) + QStringLiteral("\n\nQt ") +
                             QLatin1String(qVersion()));
}

// ---- the session ----

void MainWindow::startSession()
{
    m_started = true;
    m_notifier->startRemembering();
    m_language->startSession();
    m_robots->rememberNamesIn(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                          QStringLiteral("Strider"), QStringLiteral("Strider")));
    const QSettings settings = userSettings();
    const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray state = settings.value(kStateKey).toByteArray();
    if (!state.isEmpty())
        restoreState(state);
    m_documents->startSession();
}

void MainWindow::shutdown()
{
    // A unit running on the robot's thread ends at its next read window; the statements
    // asked before (a last stop, the stand of live driving) still go out, and the port
    // closes once they have.
    if (m_session)
        m_session->shutdown();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A take being recorded is offered as frames first (its own box: insert or discard), so
    // that it is in the document the save question asks about.
    if (!m_closeAccepted && m_drive->recorder()->isRecording())
        m_drive->recorder()->finish();
    // A modified document is saved, discarded or the close is called off, before anything ends.
    if (!m_closeAccepted && !m_documents->maybeSave()) {
        event->ignore();
        return;
    }
    m_closeAccepted = true;
    if (m_started) {
        QSettings settings = userSettings();
        settings.setValue(kGeometryKey, saveGeometry());
        settings.setValue(kStateKey, saveState());
    }
    m_documents->close();
    // The robot stands before the link ends.
    m_drive->close();
    shutdown();
    // Results already on their way must not show a toast or a box after the window is
    // gone: one alone on screen would keep the program running with no window.
    QObject::disconnect(m_session.get(), nullptr, nullptr, nullptr);
    m_notifier->silence();
    // Nor may the preview or the list of shortcuts stay behind.
    m_preview->previewWindow()->close();
    if (auto *dialog = findChild<QDialog *>(QStringLiteral("shortcutsDialog")))
        dialog->close();
    if (auto *dialog = findChild<QDialog *>(QStringLiteral("gettingStartedDialog")))
        dialog->close();
    event->accept();
}
