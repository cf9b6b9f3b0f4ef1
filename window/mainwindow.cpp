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
#include "engine/linktrace.h"
#include "engine/robotsession.h"
#include "ui_Strider.h"
#include "window/actiontexts.h"
#include "window/components.h"
#include "window/documentsession.h"
#include "window/frameeditor.h"
#include "window/frametablemodel.h"
#include "window/languagecontroller.h"
#include "window/motiontools.h"
#include "window/notifier.h"
#include "window/portpanel.h"
#include "window/posepreview.h"
#include "window/poseview.h"
#include "window/previewwindow.h"
#include "window/robotactions.h"
#include "window/servopanel.h"
#include "window/slotpanel.h"
#include "window/usersettings.h"

const QString MainWindow::version = QStringLiteral("1.1");

namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kStateKey = QStringLiteral("window/state");
// Shown for a few seconds in the status bar; the log keeps it.
constexpr int noteTimeoutMs = 8000;

QIcon themeIcon(const char *name, const char *fallback)
{
    return QIcon::fromTheme(QLatin1String(name), QIcon(QStringLiteral(":/images/") + QLatin1String(fallback)));
}

QString plainText(const QAction *action)
{
    QString text = action->text();
    text.remove(QLatin1Char('&'));
    return text;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::Form>())
{
    qRegisterMetaType<QList<int>>("QList<int>");
    m_ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/images/icon.ico")));
    // Every panel is a dock that can be moved, resized or hidden; nothing stands between them.
    m_ui->centralwidget->hide();

    m_session = std::make_unique<RobotSession>();
    m_document = std::make_unique<FrameDocument>();
    buildAreas();
    wireAreas();
    buildDocks();
    buildToolBar();
    buildMenus();
    buildStatusBar();
    // Captions, headers, tooltips and Qt's own texts follow the language chosen at start.
    m_language->setLanguage(m_language->language());
    setWindowTitle(m_documents->title());
    resetLayout();
}

MainWindow::~MainWindow()
{
    // The areas hold the form's widgets and the engine: they go first, in the reverse
    // order of their making, while all of it still exists.
    delete m_preview;
    delete m_motion;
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

    MotionTools::Context motion;
    motion.document = m_document.get();
    motion.table = ui.tableWidget;
    motion.push = [this](FrameCommand *command) { m_frames->pushEdit(command); };
    motion.currentPose = [this] { return m_servos->pose(); };
    motion.refuse = [this] { return m_frames->refusesEdits(); };
    motion.message = [this](const QString &key) { return m_language->message(key); };
    motion.language = [this] { return m_language->language(); };
    motion.dialogParent = this;
    m_motion = new MotionTools(motion, this);

    m_preview = new PosePreview(this, *m_document, m_frames->model(), this);
    ui.poseView->setPreferredSize(QSize(260, 240));
    // Beside the panels the robot may be drawn small; a low screen needs the room.
    ui.poseView->setMinimumSize(160, 120);
    m_preview->setLiveView(ui.poseView);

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
        m_notifier->toast(QStringLiteral("error"), message(QStringLiteral("robot_not_answering"), port));
    });
    connect(m_session.get(), &RobotSession::replyTooLong, this, [this](const QString &port) {
        m_notifier->toast(QStringLiteral("error"), port + QStringLiteral(": ") + message(QStringLiteral("reply_too_long")));
    });
    connect(m_documents, &DocumentSession::rowToShow, m_frames, &FrameEditor::showRow);
    connect(m_documents, &DocumentSession::titleChanged, this, [this](const QString &title, bool modified) {
        setWindowTitle(title);
        setWindowModified(modified);
    });
    connect(m_servos, &ServoPanel::positionsRead, m_frames, &FrameEditor::appendFrame);
    connect(m_servos, &ServoPanel::modeChanged, m_frames, &FrameEditor::setSliderFramesEnabled);
    connect(m_servos, &ServoPanel::poseChanged, m_preview, &PosePreview::setLivePose);
    connect(m_servos, &ServoPanel::deviationsChanged, m_preview, &PosePreview::setDeviations);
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
    // Only the highlight: loading a frame into the sliders would move the robot.
    connect(m_preview, &PosePreview::rowPlaying, m_frames, &FrameEditor::setCurrentRow);
    connect(m_ui->checkBox, &QCheckBox::toggled, m_preview, &PosePreview::setLoop);
    m_preview->setLoop(m_ui->checkBox->isChecked());
    m_preview->setLivePose(m_servos->pose());
    m_preview->setDeviations(m_servos->deviations());
    connect(m_language, &LanguageController::languageChanged, this, &MainWindow::retranslate);
    connect(m_port, &PortPanel::stateChanged, this, &MainWindow::updateStatus);
    connect(m_document.get(), &FrameDocument::changed, this, &MainWindow::updateStatus);
}

// ---- docks, toolbar, menus, status bar ----

void MainWindow::buildDocks()
{
    Ui::Form &ui = *m_ui;
    // The panels scroll only where the window is smaller than they are.
    for (QDockWidget *dock : {ui.servoDock, ui.framesDock, ui.slotDock}) {
        QWidget *panel = dock->widget();
        dock->setWidget(new PanelScrollArea(panel));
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

    connect(m_notifier, &Notifier::logged, this, [this](const Notifier::Entry &entry) {
        QString kind;
        QString picture;
        if (entry.kind == QLatin1String("error")) {
            kind = message(QStringLiteral("log_error"));
            picture = QStringLiteral(":/images/error.png");
        } else if (entry.kind == QLatin1String("success")) {
            kind = message(QStringLiteral("log_success"));
            picture = QStringLiteral(":/images/success.png");
        } else {
            kind = message(QStringLiteral("log_info"));
            picture = QStringLiteral(":/images/info.png");
        }
        auto *item = new QListWidgetItem(QIcon(picture),
                                         entry.time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + kind +
                                             QStringLiteral("  ") + entry.text,
                                         m_ui->messageLog);
        item->setData(Qt::UserRole, entry.kind);
        item->setToolTip(entry.text);
        m_ui->messageLog->scrollToItem(item);
    });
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

    m_toolBar->addActions({m_documents->openAction(), m_documents->saveAction()});
    m_toolBar->addSeparator();
    m_toolBar->addActions({m_documents->undoAction(), m_documents->redoAction()});
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_preview->previewAction());
    m_toolBar->addSeparator();
    m_toolBar->addActions({m_robot->downloadAction(), m_robot->runSlotAction(), m_robot->stopAction()});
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
    m_fileMenu->addActions({m_documents->saveAction(), m_documents->saveAsAction()});
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(quit);

    m_editMenu = menu(nullptr, "menuEdit");
    m_editMenu->addActions({m_documents->undoAction(), m_documents->redoAction()});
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

    m_robotMenu = menu(nullptr, "menuRobot");
    m_robotMenu->addAction(m_port->connectAction());
    m_robotMenu->addSeparator();
    m_robotMenu->addActions({m_servos->readPositionsAction(), m_servos->resetServosAction(),
                             m_servos->readOffsetsAction(), m_servos->saveOffsetsAction()});
    m_robotMenu->addSeparator();
    m_robotMenu->addActions(
        {m_robot->downloadAction(), m_robot->runSlotAction(), m_robot->stopAction(), m_robot->runOnlineAction()});
    m_robotMenu->addSeparator();
    m_robotMenu->addActions({m_robot->eraseSlotAction(), m_robot->eraseAllAction()});
    m_robotMenu->addSeparator();
    m_robotMenu->addActions({m_robot->fetchSlotAction(), m_robot->refreshSlotsAction()});

    m_viewMenu = menu(nullptr, "menuView");
    m_viewMenu->addActions({m_preview->previewAction(), m_preview->previewWindow()->playAction()});
    m_viewMenu->addSeparator();
    for (QDockWidget *dock : {m_ui->servoDock, m_ui->framesDock, m_ui->poseDock, m_ui->slotDock, m_ui->messageLogDock})
        m_viewMenu->addAction(dock->toggleViewAction());
    m_viewMenu->addAction(m_toolBar->toggleViewAction());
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
        m_notifier->toast(QStringLiteral("info"), message(QStringLiteral("diagnostics_copied")));
    });
    m_helpMenu->addActions({shortcuts, diagnostics, about});
    for (QAction *action : {reset, shortcuts, about})
        keepShortcutToolTip(action);
    for (QDockWidget *dock : {m_ui->servoDock, m_ui->framesDock, m_ui->poseDock, m_ui->slotDock, m_ui->messageLogDock})
        keepShortcutToolTip(dock->toggleViewAction());
    keepShortcutToolTip(m_toolBar->toggleViewAction());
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
    bar->addPermanentWidget(m_connectionStatus);
    bar->addPermanentWidget(m_frameCount);
    bar->addPermanentWidget(m_totalTime);
    connect(m_notifier, &Notifier::statusMessage, bar,
            [bar](const QString &text) { bar->showMessage(text, noteTimeoutMs); });
}

void MainWindow::updateStatus()
{
    m_connectionStatus->setText(m_port->stateText());
    const int count = m_document->count();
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
    m_motion->retranslate();
    m_preview->setLanguage(code);
    ActionTexts::apply(this, code);
    updateStatus();
    if (auto *dialog = findChild<QDialog *>(QStringLiteral("shortcutsDialog")); dialog && dialog->isVisible())
        showShortcuts();
}

// ---- the layout ----

void MainWindow::resetLayout()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    arrangeFor(screen ? screen->availableGeometry().size() : QSize(1920, 1080));
}

void MainWindow::arrangeFor(const QSize &room)
{
    Ui::Form &ui = *m_ui;
    const QList<QDockWidget *> docks{ui.servoDock, ui.framesDock, ui.poseDock, ui.slotDock, ui.messageLogDock};
    for (QDockWidget *dock : docks) {
        dock->setFloating(false);
        removeDockWidget(dock);
    }
    // The panels' wishes count as drawn, in their fonts and style sheets.
    ensurePolished();
    // A little more than the servo panel asks for: its frame is drawn inside the dock. Its
    // drawing has one size, so a wider window widens the frames instead.
    const int servoWidth = ui.servoDock->sizeHint().width() + 8;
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
        addDockWidget(Qt::BottomDockWidgetArea, ui.poseDock);
        tabifyDockWidget(ui.poseDock, ui.slotDock);
        tabifyDockWidget(ui.slotDock, ui.messageLogDock);
    }
    for (QDockWidget *dock : docks)
        dock->show();
    ui.poseDock->raise();
    m_toolBar->show();
    // The size the laid-out panels want, no larger than the room.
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
        resizeDocks({ui.messageLogDock}, {std::max(90, height / 8)}, Qt::Vertical);
    } else {
        resizeDocks({ui.servoDock, ui.framesDock}, {servoWidth, width() - servoWidth}, Qt::Horizontal);
        // The frames keep the height; the drawing, the slots and the log make do with a strip.
        const int strip = std::max(240, height / 3);
        resizeDocks({ui.framesDock, ui.poseDock}, {height - strip, strip}, Qt::Vertical);
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_fitted)
        return;
    m_fitted = true;
    // Only a shown window knows the frame its window manager adds: the frame must fit too.
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.isEmpty() || m_room.isEmpty())
        return;
    if (frameGeometry().width() > m_room.width() || frameGeometry().height() > m_room.height())
        resize(size().boundedTo(m_room - frame));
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
    return list;
}

void MainWindow::showShortcuts()
{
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
    table->setRowCount(list.size());
    for (int row = 0; row < list.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(list.at(row).first));
        table->setItem(row, 1, new QTableWidgetItem(list.at(row).second));
    }
    dialog->show();
    dialog->raise();
}

void MainWindow::showAbout()
{
    m_notifier->information(message(QStringLiteral("action_about")), message(QStringLiteral("about_text"), version) +
                                                                         QStringLiteral("\n\nQt ") +
                                                                         QLatin1String(qVersion()));
}

// ---- the session ----

void MainWindow::startSession()
{
    m_started = true;
    m_notifier->startRemembering();
    m_language->startSession();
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
    // The worker's waits end at once, no watch tick starts after this, and a unit
    // running on the link ends at its next read window.
    if (m_session) {
        m_session->shutdown();
        m_session->disconnectFromRobot();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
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
    shutdown();
    // Results already on their way must not show a toast or a box after the window is
    // gone: one alone on screen would keep the program running with no window.
    QObject::disconnect(m_session.get(), nullptr, nullptr, nullptr);
    m_notifier->silence();
    // Nor may the preview or the list of shortcuts stay behind.
    m_preview->previewWindow()->close();
    if (auto *dialog = findChild<QDialog *>(QStringLiteral("shortcutsDialog")))
        dialog->close();
    event->accept();
}
