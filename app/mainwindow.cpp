/*
 * Builds the main window, connects its widgets to their handlers and runs two background threads
 * beside the event loop. One thread ticks every 50 ms to watch for an unplugged port, the other
 * runs handleTaskThread. Both share the link and the stop flags with the window, so construction
 * starts them last and destruction stops and joins them before anything they use is released.
 * Closing the window already asks them to stop; the destructor then waits for them.
 */
#include "app/mainwindow.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QLocale>
#include <QMetaType>

#include "link/serial/seriallink.h"
#include "ui/components.h"

const QString MainWindow::version = QStringLiteral("1.1");
const QString MainWindow::RUN_ONLINE = QStringLiteral("CMD_2");
const QString MainWindow::READ_ANGLE = QStringLiteral("CMD_3");
const QString MainWindow::ERASE_SINGLE = QStringLiteral("CMD_5");
const QString MainWindow::ERASE_ALL = QStringLiteral("CMD_6");
const QString MainWindow::READ_DEV = QStringLiteral("CMD_7");
const QString MainWindow::DOWNLOAD_DEV = QStringLiteral("CMD_8");
const QString MainWindow::DOWNLOAD_ACTION = QStringLiteral("CMD_9");
const QString MainWindow::RUN_ONLINE_START = QStringLiteral("CMD_10");

// The order matters: setupUi creates the widgets, initVaries the toast that initSignal connects,
// and initViews the slider lists that initSignal walks. The threads start once all of this is in
// place.
MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    // Qt needs the type registered under this name to copy such a list into a queued signal, as
    // happens when one is emitted from another thread.
    qRegisterMetaType<QList<int>>("QList<int>");
    setupUi(this);
    initVaries();
    initViews();
    initSignal();
    // The unplug watch: a tick 50 ms after the end of the one before; closing wakes it.
    timer = std::thread([this] {
        while (closing.sleepFor(50))
            handleTimer();
    });
    handleTask = std::thread([this] { handleTaskThread(); });
}

// shutdown() must come first, or the joins would wait for loops that nobody has told to end. The
// link is released after both joins, when neither thread can still be using it. The toast was
// created without a parent, so it is deleted by hand.
MainWindow::~MainWindow()
{
    shutdown();
    if (timer.joinable())
        timer.join();
    if (handleTask.joinable())
        handleTask.join();
    comPort.reset();
    delete toolTip;
}

void MainWindow::initVaries()
{
    serialComList.clear();
    curPort.set(QString());
    comPort = std::make_unique<SerialLink>();
    checkComCnt = 0;
    isComUpdating = false;
    runningOnline = false;
    actionsInfo.clear();
    running = true;
    // Provisional: initViews replaces it according to the system locale.
    lan.set(QStringLiteral("en"));
    toolTip = new ToastTip();
    send_data_old.clear();
    angleoffset_last = 0;
}

void MainWindow::initViews()
{
    setWindowTitle(QStringLiteral("Strider V") + version);
    setWindowIcon(QIcon(QStringLiteral(":/images/icon.ico")));

    // The entries' order is fixed by the code below: index 0 is Chinese, index 1 English. Index
    // changes made in this method do not reach lanComboBoxChange, which initSignal connects later,
    // so lan is set directly.
    lanComboBox->addItem(QStringLiteral("中文"));
    lanComboBox->addItem(QStringLiteral("English"));
    lanComboBox->setCurrentIndex(0);

    QHeaderView *header = tableWidget->horizontalHeader();
    // The call without a column sets all of them, so it must precede the exceptions. Columns 0 and
    // 2 start at 30 and 100 pixels and can be dragged; the others share the remaining width.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->resizeSection(0, 30);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->resizeSection(2, 100);
    tableWidget->setItemDelegate(new ReadOnlyDelegate(tableWidget));
    // A column's delegate takes precedence over the table's, so column 2 escapes the read-only
    // one. The view does not own its delegates; the parent passed here deletes them.
    tableWidget->setItemDelegateForColumn(2, new RangeValidatorDelegate(1, 3000000, tableWidget));

    if (QLocale().language() == QLocale::Chinese) {
        lan.set(QStringLiteral("cn"));
    } else {
        lan.set(QStringLiteral("en"));
        lanComboBox->setCurrentIndex(1);
    }

    // Each list keeps servo n at index n - 1: slider_servo3 is sliderServos[2]. findChild gives
    // null for a name the form lacks, and initSignal dereferences the sliders and spin boxes
    // unchecked, so renaming one in the form breaks startup.
    for (int n = 1; n <= 8; ++n) {
        const QString number = QString::number(n);
        sliderServos << findChild<QSlider *>(QStringLiteral("slider_servo") + number);
        textServos << findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBox_servo") + number);
        sliderDev << findChild<QSlider *>(QStringLiteral("slider_deviation") + number);
        textDev << findChild<QLabel *>(QStringLiteral("label_d") + number);
    }

    // Slot numbers start at 1 and indexes at 0: slot 7 sits at index 6.
    for (int slot = 1; slot <= 255; ++slot)
        comboBox_action->addItem(QString::number(slot));
    comboBox_action->setCurrentIndex(0);
}

void MainWindow::initSignal()
{
    connect(serialComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::serialComboBoxChange);
    connect(serialComboBox, &ComboBox::clicked, this, &MainWindow::showSerialPort);
    connect(lanComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &MainWindow::lanComboBoxChange);
    connect(this, &MainWindow::disconnectSignal, this, &MainWindow::handleDisconnect);

    connect(Button_AddAction, &QPushButton::clicked, this, &MainWindow::addAction);
    connect(Button_AddAction_2, &QPushButton::clicked, this, &MainWindow::readAction);
    connect(Button_UpdateAction, &QPushButton::clicked, this, &MainWindow::updateAction);
    connect(Button_DelectAction, &QPushButton::clicked, this, &MainWindow::deleteAction);
    connect(Button_InsertAction, &QPushButton::clicked, this, &MainWindow::insertAction);
    connect(Button_DelectAllAction, &QPushButton::clicked, this, &MainWindow::deleteAllAction);
    connect(Button_MoveUpAction, &QPushButton::clicked, this, &MainWindow::moveUpAction);
    connect(Button_MoveDownAction, &QPushButton::clicked, this, &MainWindow::moveDownAction);
    connect(Button_ReSetServos, &QPushButton::clicked, this, &MainWindow::resetServos);

    // Sliders and spin boxes share one handler, which gets the object name to tell them apart. The
    // name is captured by value because it goes out of scope with each pass of the loop.
    for (QSlider *slider : qAsConst(sliderServos)) {
        const QString name = slider->objectName();
        connect(slider, &QSlider::valueChanged, this, [this, name] { sliderServoValuechange(name); });
    }
    for (QDoubleSpinBox *box : qAsConst(textServos)) {
        const QString name = box->objectName();
        // The cast is unchecked: these boxes must be of class SpinBox in the form, which has the
        // valueNeedChange signal.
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
    connect(tableWidget, &QTableWidget::cellClicked, this, &MainWindow::tableCellChanged);
    connect(this, &MainWindow::tooltipShowSignal, toolTip, &ToastTip::showText);

    connect(Button_Download, &QPushButton::clicked, this, &MainWindow::downloadClick);
    connect(Button_DelectSingle, &QPushButton::clicked, this, &MainWindow::eraseSingle);
    connect(Button_AllDelect, &QPushButton::clicked, this, &MainWindow::eraseAll);
    connect(Button_RunAction, &QPushButton::clicked, this, &MainWindow::runAction);
    connect(Button_StopAction, &QPushButton::clicked, this, &MainWindow::stopRunAction);
    connect(Button_Run, &QPushButton::clicked, this, &MainWindow::runOnlineClick);
    // With Qt's default connection type, a signal emitted from another thread is queued and its
    // slot runs in the window's thread, where widgets may be touched.
    connect(this, &MainWindow::runonlineOverSignal, this, &MainWindow::handleRunonlineOver);
    connect(this, &MainWindow::runonlineSetIndexSignal, this, &MainWindow::runonlineSetIndex);
    // A click on a cell that holds an item also emits cellClicked, so both actionSelect and
    // tableCellChanged run for it.
    connect(tableWidget, &QTableWidget::itemClicked, this, &MainWindow::actionSelect);
    // cellChanged fires when code changes an item too, not just after an edit by the user.
    connect(tableWidget, &QTableWidget::cellChanged, this, &MainWindow::tableChanged);

    for (QDoubleSpinBox *box : {doubleSpinBox_legFL_X, doubleSpinBox_legFL_Z, doubleSpinBox_legFR_X,
                                doubleSpinBox_legFR_Z, doubleSpinBox_legBL_X, doubleSpinBox_legBL_Z,
                                doubleSpinBox_legBR_X, doubleSpinBox_legBR_Z}) {
        const QString name = box->objectName();
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                [this, name] { doubleSpinBoxValuechange(name); });
    }

    connect(this, &MainWindow::read_change_signal, this, &MainWindow::read_change_ui);
    connect(this, &MainWindow::downloadStatusSignal, this, &MainWindow::downloadStatusShow);
    connect(this, &MainWindow::read_offset_signal, this, &MainWindow::read_offset_state_Show);
    connect(this, &MainWindow::download_offset_signal, this, &MainWindow::download_offset_state_Show);
    connect(tabWidget, &QTabWidget::currentChanged, this, &MainWindow::modeChanged);
}

// Runs at closing and again from the destructor, so each step must bear repeating. It asks the
// threads to end without joining them, which keeps closeEvent from blocking on a running task.
void MainWindow::shutdown()
{
    // No watch tick starts after this, the worker's waits end at once, and a unit
    // running on the link ends at its next read window.
    closing.interrupt();
    running = false;
    taskQueue.close();
    if (comPort)
        comPort->abort();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    shutdown();
    // A toast still showing would keep the program alive for up to two seconds.
    if (toolTip)
        toolTip->close();
    event->accept();
}
