#include "window/mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMetaType>
#include <QScreen>
#include <QScrollArea>
#include <QUndoStack>
#include <QVBoxLayout>

#include "engine/framedocument.h"
#include "engine/robotlink.h"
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
#include "window/robotactions.h"
#include "window/servopanel.h"

const QString MainWindow::version = QStringLiteral("1.1");

MainWindow::MainWindow(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::Form>())
{
    qRegisterMetaType<QList<int>>("QList<int>");
    // The form keeps its fixed layout inside a scroll area: a screen smaller than the
    // layout scrolls it instead of cutting controls off or squeezing their captions.
    setObjectName(QStringLiteral("Form"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("formContent"));
    m_ui->setupUi(content);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("formScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    fitToScreen(content->size());
    setWindowIcon(QIcon(QStringLiteral(":/images/icon.ico")));

    m_session = std::make_unique<RobotSession>();
    m_document = std::make_unique<FrameDocument>();
    buildAreas();
    wireAreas();
    // Captions, headers, tooltips and Qt's own texts follow the language chosen at start.
    m_language->setLanguage(m_language->language());
    setWindowTitle(m_documents->title());
}

MainWindow::~MainWindow()
{
    // The areas hold the form's widgets and the engine: they go first, in the reverse
    // order of their making, while all of it still exists.
    delete m_preview;
    delete m_motion;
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

RobotLink &MainWindow::link() const
{
    return m_session->link();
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

void MainWindow::buildAreas()
{
    Ui::Form &ui = *m_ui;
    m_notifier = new Notifier(this, this);
    m_language = new LanguageController(ui.lanComboBox, ui.tabWidget->parentWidget(), this);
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

    // Window-wide keys; Delete and Select All belong to the table alone.
    QWidget::addActions({m_documents->undoAction(), m_documents->redoAction(), m_frames->copyAction(),
                         m_frames->cutAction(), m_frames->pasteAction(), m_frames->duplicateAction(),
                         m_frames->mirrorAction(), m_frames->moveUpAction(), m_frames->moveDownAction(),
                         m_documents->newAction(), m_documents->openAction(), m_documents->saveAction(),
                         m_documents->saveAsAction(), m_documents->appendAction(), m_preview->previewAction()});
    ui.tableWidget->addAction(m_preview->previewAction());
}

void MainWindow::wireAreas()
{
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
}

void MainWindow::retranslate()
{
    const QString code = m_language->language();
    m_ui->checkBox->setText(m_language->message(QStringLiteral("loop")));
    m_servos->retranslate();
    m_frames->retranslate();
    m_documents->retranslate();
    m_port->retranslate();
    m_robot->retranslate();
    m_motion->retranslate();
    m_preview->setLanguage(code);
    ActionTexts::apply(this, code);
}

void MainWindow::fitToScreen(const QSize &formSize)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(formSize);
        return;
    }
    // The frame the window manager adds is not known before the window is shown; leave
    // room for a title bar and borders.
    const QSize room = screen->availableGeometry().size() - QSize(16, 40);
    resize(formSize.boundedTo(room.expandedTo(QSize(320, 240))));
}

void MainWindow::startSession()
{
    m_notifier->startRemembering();
    m_language->startSession();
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
    m_documents->close();
    shutdown();
    // Results already on their way must not show a toast or a box after the window is
    // gone: one alone on screen would keep the program running with no window.
    QObject::disconnect(m_session.get(), nullptr, nullptr, nullptr);
    m_notifier->silence();
    event->accept();
}
