#include "window/mainwindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLocale>
#include <QMetaType>

#include "core/document/autosavestore.h"
#include "engine/framedocument.h"
#include "window/frametablemodel.h"
#include "core/i18n/qttranslations.h"
#include "engine/robotlink.h"
#include "window/components.h"

const QString MainWindow::version = QStringLiteral("1.1");

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    qRegisterMetaType<QList<int>>("QList<int>");
    // The form keeps its fixed layout inside a scroll area: a screen smaller than the
    // layout scrolls it instead of cutting controls off or squeezing their captions.
    setObjectName(QStringLiteral("Form"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("formContent"));
    setupUi(content);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("formScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    fitToScreen(content->size());
    initVaries();
    initViews();
    initSignal();
    initTransfer();
    initEditing();
    initPreview();
    initProgress();
    // Captions, headers, tooltips and Qt's own texts follow the language chosen at start.
    changeLanguage();
}

MainWindow::~MainWindow()
{
    endEditing();
    shutdown();
    // The tasks use the link: they go first.
    m_session.reset();
    delete toolTip;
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

void MainWindow::initVaries()
{
    serialComList.clear();
    m_session = std::make_unique<RobotSession>();
    m_document = std::make_unique<FrameDocument>();
    isComUpdating = false;
    lan = QStringLiteral("en");
    toolTip = new ToastTip();
    send_data_old.clear();
    angleoffset_last = 0;
}

void MainWindow::initViews()
{
    setWindowTitle(QStringLiteral("Strider V") + version);
    setWindowIcon(QIcon(QStringLiteral(":/images/icon.ico")));

    lanComboBox->addItem(QStringLiteral("中文"));
    lanComboBox->addItem(QStringLiteral("English"));
    lanComboBox->setCurrentIndex(0);

    m_frameModel = new FrameTableModel(*m_document, tableWidget);
    tableWidget->setModel(m_frameModel);
    QHeaderView *header = tableWidget->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->resizeSection(0, 30);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->resizeSection(2, 100);
    tableWidget->setItemDelegate(new ReadOnlyDelegate(tableWidget));
    tableWidget->setItemDelegateForColumn(2, new RangeValidatorDelegate(1, 3000000, tableWidget));

    if (QLocale().language() == QLocale::Chinese) {
        lan = QStringLiteral("cn");
    } else {
        lan = QStringLiteral("en");
        lanComboBox->setCurrentIndex(1);
    }

    for (int n = 1; n <= 8; ++n) {
        const QString number = QString::number(n);
        sliderServos << findChild<QSlider *>(QStringLiteral("slider_servo") + number);
        textServos << findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBox_servo") + number);
        sliderDev << findChild<QSlider *>(QStringLiteral("slider_deviation") + number);
        textDev << findChild<QLabel *>(QStringLiteral("label_d") + number);
    }

    for (int slot = 1; slot <= 255; ++slot)
        comboBox_action->addItem(QString::number(slot));
    comboBox_action->setCurrentIndex(0);
}

void MainWindow::initSignal()
{
    connect(serialComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &MainWindow::serialComboBoxChange);
    connect(serialComboBox, &ComboBox::clicked, this, &MainWindow::showSerialPort);
    connect(lanComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &MainWindow::lanComboBoxChange);
    // A late notice of a port already closed (and perhaps replaced by another) is stale.
    connect(m_session.get(), &RobotSession::lost, this, [this](const QString &port) {
        if (port == m_session->portName())
            handleDisconnect();
    });
    connect(m_session.get(), &RobotSession::opened, this, &MainWindow::portOpened);
    connect(m_session.get(), &RobotSession::handshakeFinished, this, &MainWindow::handshakeShow);

    connect(Button_AddAction, &QPushButton::clicked, this, &MainWindow::addAction);
    connect(Button_AddAction_2, &QPushButton::clicked, this, &MainWindow::readAction);
    connect(Button_UpdateAction, &QPushButton::clicked, this, &MainWindow::updateAction);
    connect(Button_DelectAction, &QPushButton::clicked, this, &MainWindow::deleteAction);
    connect(Button_InsertAction, &QPushButton::clicked, this, &MainWindow::insertAction);
    connect(Button_DelectAllAction, &QPushButton::clicked, this, &MainWindow::deleteAllAction);
    connect(Button_MoveUpAction, &QPushButton::clicked, this, &MainWindow::moveUpAction);
    connect(Button_MoveDownAction, &QPushButton::clicked, this, &MainWindow::moveDownAction);
    connect(Button_ReSetServos, &QPushButton::clicked, this, &MainWindow::resetServos);

    for (QSlider *slider : qAsConst(sliderServos)) {
        const QString name = slider->objectName();
        connect(slider, &QSlider::valueChanged, this, [this, name] { sliderServoValuechange(name); });
    }
    for (QDoubleSpinBox *box : qAsConst(textServos)) {
        const QString name = box->objectName();
        connect(static_cast<SpinBox *>(box), &SpinBox::valueNeedChange, this,
                [this, name] { sliderServoValuechange(name); });
    }
    connect(SpinBox_angleoffset, qOverload<int>(&QSpinBox::valueChanged), this, &MainWindow::set_angleoffset);
    for (QSlider *slider : qAsConst(sliderDev)) {
        const QString name = slider->objectName();
        connect(slider, &QSlider::valueChanged, this, [this, name] { sliderDevValuechange(name); });
    }
    connect(Button_ReadDeviation, &QPushButton::clicked, this, &MainWindow::readDeviation);
    connect(Button_DownloadDeviation, &QPushButton::clicked, this, &MainWindow::downloadDeviation);

    connect(Button_OpenActionGroup, &QPushButton::clicked, this, &MainWindow::openFileClick);
    connect(Button_SaveActionGroup, &QPushButton::clicked, this, &MainWindow::saveFileClick);
    connect(Button_TandemActionGroup, &QPushButton::clicked, this, &MainWindow::integFileClick);
    connect(tableWidget, &QTableView::clicked, this, &MainWindow::actionSelect);
    connect(this, &MainWindow::tooltipShowSignal, toolTip, &ToastTip::showText);
    connect(m_document.get(), &FrameDocument::changed, this, &MainWindow::updateTotalDuration);

    connect(Button_Download, &QPushButton::clicked, this, &MainWindow::downloadClick);
    connect(Button_DelectSingle, &QPushButton::clicked, this, &MainWindow::eraseSingle);
    connect(Button_AllDelect, &QPushButton::clicked, this, &MainWindow::eraseAll);
    connect(Button_RunAction, &QPushButton::clicked, this, &MainWindow::runAction);
    connect(Button_StopAction, &QPushButton::clicked, this, &MainWindow::stopRunAction);
    connect(Button_Run, &QPushButton::clicked, this, &MainWindow::runOnlineClick);
    connect(checkBox, &QCheckBox::toggled, m_session.get(), &RobotSession::setLoop);
    m_session->setLoop(checkBox->isChecked());

    connect(m_session.get(), &RobotSession::runEnded, this, &MainWindow::handleRunonlineOver);
    connect(m_session.get(), &RobotSession::runProgress, this, &MainWindow::runonlineSetIndex);
    connect(m_session.get(), &RobotSession::positionsRead, this, &MainWindow::read_change_ui);
    connect(m_session.get(), &RobotSession::deviationsRead, this, &MainWindow::read_offset_state_Show);
    connect(m_session.get(), &RobotSession::deviationsSaved, this, &MainWindow::download_offset_state_Show);
    connect(m_session.get(), &RobotSession::downloadFinished, this, &MainWindow::downloadStatusShow);
    connect(m_session.get(), &RobotSession::eraseFinished, this, &MainWindow::eraseStatusShow);
    connect(m_session.get(), &RobotSession::readFailed, this, &MainWindow::readFailedShow);

    for (QDoubleSpinBox *box :
         {doubleSpinBox_legFL_X, doubleSpinBox_legFL_Z, doubleSpinBox_legFR_X, doubleSpinBox_legFR_Z,
          doubleSpinBox_legBL_X, doubleSpinBox_legBL_Z, doubleSpinBox_legBR_X, doubleSpinBox_legBR_Z}) {
        const QString name = box->objectName();
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                [this, name] { doubleSpinBoxValuechange(name); });
    }
    connect(tabWidget, &QTabWidget::currentChanged, this, &MainWindow::modeChanged);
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
    if (!m_closeAccepted && !maybeSave()) {
        event->ignore();
        return;
    }
    m_closeAccepted = true;
    removeAutosave();
    shutdown();
    // Results already on their way must not show a toast after the window is gone: a
    // toast alone on screen would keep the program running with no window.
    m_session->disconnect(this);
    disconnect(this, &MainWindow::tooltipShowSignal, nullptr, nullptr);
    // A toast still showing would keep the program alive for up to two seconds.
    if (toolTip)
        toolTip->close();
    event->accept();
}
