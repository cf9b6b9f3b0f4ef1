/*
 * Builds the preview window's controls by hand and keeps them in step with a GroupPlayback, which
 * owns the frames, position and state. Buttons, slider and boxes only send requests to the
 * playback; its signals come back through showPose, showPosition, showRow and showState, which
 * redraw from its current values. Alongside runs the problem check: frames, live pose, speed limit
 * and loop go into PoseMath, and the result is kept as a list, as one servo bit mask per row and
 * as texts by row. These three must be replaced together, because the drawing uses the masks and
 * the labels use the texts.
 */
#include "window/previewwindow.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/document/previewtexts.h"
#include "window/poseview.h"

namespace {

// Whole degrees per second. The box's range and the clamp in setSpeedLimit share these bounds, so
// the box can show whatever limit the check uses, rounded.
constexpr int minimumSpeedLimit = 1;
constexpr int maximumSpeedLimit = 100000;

// The button takes text, icon and enabled state from its default action, so later changes to the
// action are enough to update it.
QToolButton *toolButton(QAction *action, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

// Two decimals with a point in every language: 1234 ms gives "1.23".
QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 2);
}

} // namespace

PreviewWindow::PreviewWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("previewWindow"));
    // An open preview must not keep the program running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_playback = new GroupPlayback(this);
    m_view = new PoseView(this);
    m_view->setObjectName(QStringLiteral("previewPoseView"));

    m_playAction = new QAction(this);
    m_playAction->setObjectName(QStringLiteral("actionPreviewPlay"));
    m_playAction->setShortcut(QKeySequence(Qt::Key_Space));
    // With this context the key works only while the focus is in this window, and only for a
    // widget the action was added to, hence addAction below.
    m_playAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_playAction);
    m_stopAction = new QAction(style()->standardIcon(QStyle::SP_MediaStop), QString(), this);
    m_stopAction->setObjectName(QStringLiteral("actionPreviewStop"));
    m_previousAction = new QAction(style()->standardIcon(QStyle::SP_MediaSkipBackward), QString(), this);
    m_previousAction->setObjectName(QStringLiteral("actionPreviewPrevious"));
    m_nextAction = new QAction(style()->standardIcon(QStyle::SP_MediaSkipForward), QString(), this);
    m_nextAction->setObjectName(QStringLiteral("actionPreviewNext"));
    connect(m_playAction, &QAction::triggered, m_playback, &GroupPlayback::togglePlay);
    connect(m_stopAction, &QAction::triggered, m_playback, &GroupPlayback::stop);
    connect(m_previousAction, &QAction::triggered, m_playback, &GroupPlayback::stepPrevious);
    connect(m_nextAction, &QAction::triggered, m_playback, &GroupPlayback::stepNext);
    // A window over the main window, gone with Escape like a dialog.
    auto *closeAction = new QAction(this);
    closeAction->setObjectName(QStringLiteral("actionPreviewClose"));
    closeAction->setShortcut(QKeySequence(Qt::Key_Escape));
    closeAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(closeAction);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    m_positionSlider = new QSlider(Qt::Horizontal, this);
    m_positionSlider->setObjectName(QStringLiteral("previewPositionSlider"));
    connect(m_positionSlider, &QSlider::valueChanged, this, &PreviewWindow::seekToSlider);
    m_timeLabel = new QLabel(this);
    m_timeLabel->setObjectName(QStringLiteral("previewTimeLabel"));
    m_rowLabel = new QLabel(this);
    m_rowLabel->setObjectName(QStringLiteral("previewRowLabel"));

    m_speedLabel = new QLabel(this);
    m_speedBox = new QDoubleSpinBox(this);
    m_speedBox->setObjectName(QStringLiteral("previewSpeedBox"));
    m_speedBox->setRange(GroupPlayback::minimumSpeed, GroupPlayback::maximumSpeed);
    m_speedBox->setSingleStep(0.25);
    m_speedBox->setDecimals(2);
    m_speedBox->setSuffix(QStringLiteral("×"));
    m_speedBox->setValue(1.0);
    connect(m_speedBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), m_playback, &GroupPlayback::setSpeed);

    m_speedLimitLabel = new QLabel(this);
    m_speedLimitBox = new QSpinBox(this);
    m_speedLimitBox->setObjectName(QStringLiteral("previewSpeedLimitBox"));
    m_speedLimitBox->setRange(minimumSpeedLimit, maximumSpeedLimit);
    m_speedLimitBox->setSingleStep(30);
    m_speedLimitBox->setSuffix(QStringLiteral(" °/s"));
    // Set before the signal is connected, so filling in the initial limit does not start a check
    // while the window is still half built.
    m_speedLimitBox->setValue(int(m_limits.maxDegreesPerSecond));
    connect(m_speedLimitBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int value) { setSpeedLimit(value); });

    m_problemLabel = new QLabel(this);
    m_problemLabel->setObjectName(QStringLiteral("previewProblemLabel"));
    m_problemLabel->setWordWrap(true);

    auto *positionRow = new QHBoxLayout;
    positionRow->addWidget(m_positionSlider, 1);
    positionRow->addWidget(m_timeLabel);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(toolButton(m_previousAction, QStringLiteral("previewPreviousButton"), this));
    buttonRow->addWidget(toolButton(m_playAction, QStringLiteral("previewPlayButton"), this));
    buttonRow->addWidget(toolButton(m_stopAction, QStringLiteral("previewStopButton"), this));
    buttonRow->addWidget(toolButton(m_nextAction, QStringLiteral("previewNextButton"), this));
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_rowLabel);
    auto *settingsRow = new QHBoxLayout;
    settingsRow->addWidget(m_speedLabel);
    settingsRow->addWidget(m_speedBox);
    settingsRow->addSpacing(12);
    settingsRow->addWidget(m_speedLimitLabel);
    settingsRow->addWidget(m_speedLimitBox);
    settingsRow->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(positionRow);
    layout->addLayout(buttonRow);
    layout->addLayout(settingsRow);
    layout->addWidget(m_problemLabel);

    // The label is brought up to date first, so listeners to rowPlaying find the window already
    // showing the new row.
    connect(m_playback, &GroupPlayback::rowPlaying, this, [this](int row) {
        showRow();
        emit rowPlaying(row);
    });
    connect(m_playback, &GroupPlayback::positionChanged, this, &PreviewWindow::showPosition);
    connect(m_playback, &GroupPlayback::poseChanged, this, &PreviewWindow::showPose);
    // The row label and the red servos both depend on whether playback is stopped, so a change of
    // state redraws them even if row and pose stay the same.
    connect(m_playback, &GroupPlayback::stateChanged, this, [this](GroupPlayback::State state) {
        showState(state);
        showRow();
        showPose();
        emit playbackStateChanged(state);
    });

    // These calls touch nearly every widget and the playback, so they come after all of them
    // exist. The empty group sets the slider's range and disables it.
    m_playback->setOriginPose(m_livePose);
    retranslate();
    setFrames({});
    resize(840, 640);
}

void PreviewWindow::setFrames(const QList<ActionInfo> &frames)
{
    // The slider counts in int, the playback in 64-bit milliseconds. Up to INT_MAX one slider unit
    // is 1 ms; beyond that units get coarser. A total of 5,000,000,000 ms gives a step of 2 + 1 =
    // 3 and a slider maximum of 1,666,666,666.
    const qint64 total = FrameTimeline(frames).total();
    m_sliderStep = total > INT_MAX ? total / INT_MAX + 1 : 1;
    {
        // A shorter range can pull the slider's value down, and the valueChanged from that would
        // seek in the old frames, which the playback still holds here.
        const QSignalBlocker blocker(m_positionSlider);
        m_positionSlider->setRange(0, int(total / m_sliderStep));
        // An arrow key moves 100 ms and a page 1 s, but at least one unit: with a step of 3 that
        // is 33 and 333 units.
        m_positionSlider->setSingleStep(int(std::max<qint64>(100 / m_sliderStep, 1)));
        m_positionSlider->setPageStep(int(std::max<qint64>(1000 / m_sliderStep, 1)));
    }
    // updateProblems reads the frames back from the playback, so they have to be handed over
    // before it runs.
    m_playback->setFrames(frames);
    m_positionSlider->setEnabled(!frames.isEmpty());
    updateProblems();
    showPosition(m_playback->position());
    showRow();
}

void PreviewWindow::setStartRow(int row)
{
    m_playback->setStartRow(row);
    showRow();
}

// Called for each change of the live pose, so only row 0, the one reached from that pose, is
// checked again instead of the whole group.
void PreviewWindow::setLivePose(const std::array<int, ActionInfo::servoCount> &pose)
{
    if (pose == m_livePose)
        return;
    m_livePose = pose;
    m_playback->setOriginPose(pose);
    updateFirstRowProblems();
}

void PreviewWindow::setDeviations(const std::array<int, ActionInfo::servoCount> &deviations)
{
    m_view->setDeviations(deviations);
}

void PreviewWindow::setLoop(bool loop)
{
    if (loop == m_loop)
        return;
    m_loop = loop;
    m_playback->setLoop(loop);
    updateProblems();
}

// Any code but "cn" counts as English. The problem texts are stored ready-made in one language, so
// a switch has to build them again as well.
void PreviewWindow::setLanguage(const QString &code)
{
    const QString language = code == QLatin1String("cn") ? QStringLiteral("cn") : QStringLiteral("en");
    if (language == m_language)
        return;
    m_language = language;
    retranslate();
    updateProblems();
}

// Takes limits from the box and from callers. NaN is refused because std::clamp would let it
// through. The check keeps fractions the box cannot show: 90.6 is displayed as 91 but compared as
// 90.6.
void PreviewWindow::setSpeedLimit(double degreesPerSecond)
{
    if (std::isnan(degreesPerSecond))
        return;
    const double limit = std::clamp(degreesPerSecond, double(minimumSpeedLimit), double(maximumSpeedLimit));
    {
        // Unblocked, the box would call back here with its rounded value and replace the exact
        // limit.
        const QSignalBlocker blocker(m_speedLimitBox);
        m_speedLimitBox->setValue(int(std::lround(limit)));
    }
    if (limit == m_limits.maxDegreesPerSecond)
        return;
    m_limits.maxDegreesPerSecond = limit;
    updateProblems();
}

void PreviewWindow::setSpeed(double speed)
{
    if (!std::isnan(speed))
        m_speedBox->setValue(speed);
}

void PreviewWindow::hideEvent(QHideEvent *event)
{
    // Minimising hides the window spontaneously; closing or hiding it ends the preview.
    if (!event->spontaneous())
        m_playback->stop();
    QWidget::hideEvent(event);
}

void PreviewWindow::retranslate()
{
    using namespace PreviewTexts;
    setWindowTitle(text(m_language, WindowTitle));
    m_stopAction->setText(text(m_language, Stop));
    m_previousAction->setText(text(m_language, Previous));
    m_nextAction->setText(text(m_language, Next));
    m_speedLabel->setText(text(m_language, Speed));
    m_speedLimitLabel->setText(text(m_language, SpeedLimit));
    m_positionSlider->setToolTip(text(m_language, PositionTip));
    m_speedBox->setToolTip(text(m_language, SpeedTip));
    m_speedLimitBox->setToolTip(text(m_language, SpeedLimitTip));
    m_view->setLanguage(m_language);
    showState(m_playback->state());
    showPosition(m_playback->position());
    showRow();
}

// Checks the whole group afresh; needed whenever frames, limit, loop or language change. It leaves
// one mask per frame, the size updateFirstRowProblems and showPose rely on.
void PreviewWindow::updateProblems()
{
    const QList<ActionInfo> &frames = m_playback->frames();
    m_problems = PoseMath::findFrameProblems(frames, m_livePose, m_limits, m_loop);
    m_problemServos.assign(std::size_t(frames.size()), 0);
    for (const PoseMath::FrameProblem &problem : m_problems) {
        // Servo n sets bit n - 1, so servos 1 and 3 give 1 + 4 = 5. A problem with a servo number
        // outside the range marks no servo but still goes into the row's text.
        if (problem.servo >= 1 && problem.servo <= PoseMath::servoCount)
            m_problemServos[std::size_t(problem.row)] |= quint8(1u << (problem.servo - 1));
    }
    problemsUpdated(PreviewTexts::describeRows(m_language, m_problems, m_limits));
}

// Replaces row 0's share of the list, masks and texts and leaves the other rows as the last full
// check found them. Without frames there is no mask for row 0 to write to, hence the early return.
void PreviewWindow::updateFirstRowProblems()
{
    const QList<ActionInfo> &frames = m_playback->frames();
    if (frames.isEmpty())
        return;
    const QVector<PoseMath::FrameProblem> first = PoseMath::findRowProblems(frames, 0, m_livePose, m_limits, m_loop);
    // Problems are in row order, so the first row's lead the list.
    int old = 0;
    while (old < m_problems.size() && m_problems.at(old).row == 0)
        ++old;
    // The old entries go, blanks make room at the front, and the new ones are copied over them,
    // which keeps the row order. With rows 0, 0, 4 before and one new problem, the list becomes 0,
    // 4.
    m_problems.erase(m_problems.begin(), m_problems.begin() + old);
    m_problems.insert(0, first.size(), PoseMath::FrameProblem{});
    std::copy(first.begin(), first.end(), m_problems.begin());
    quint8 servos = 0;
    for (const PoseMath::FrameProblem &problem : first) {
        if (problem.servo >= 1 && problem.servo <= PoseMath::servoCount)
            servos |= quint8(1u << (problem.servo - 1));
    }
    m_problemServos[0] = servos;

    const QString text = PreviewTexts::describeRows(m_language, first, m_limits).value(0);
    showPose();
    // value(0) is empty for a missing row too, so "no problem before or now" compares equal and
    // listeners are not bothered while a slider moves.
    if (text != m_problemRows.value(0)) {
        if (text.isEmpty())
            m_problemRows.remove(0);
        else
            m_problemRows.insert(0, text);
        emit problemRowsChanged(m_problemRows);
    }
    showRow();
}

// Announces the texts only if they differ, but redraws in any case: the frame count, the masks or
// the language may have changed while the texts did not.
void PreviewWindow::problemsUpdated(const QMap<int, QString> &rows)
{
    showPose();
    if (rows != m_problemRows) {
        m_problemRows = rows;
        emit problemRowsChanged(m_problemRows);
    }
    showRow();
}

// Unpacks the current row's mask into flags, 5 marking servos 1 and 3. While stopped nothing is
// marked. The size check covers a row the masks do not reach, such as when there are no frames.
void PreviewWindow::showPose()
{
    m_view->setPose(m_playback->pose());
    PoseView::ServoFlags flags{};
    const int row = m_playback->row();
    if (m_playback->state() != GroupPlayback::Stopped && row >= 0 && std::size_t(row) < m_problemServos.size()) {
        for (int servo = 1; servo <= PoseMath::servoCount; ++servo)
            flags[std::size_t(servo - 1)] = (m_problemServos[std::size_t(row)] >> (servo - 1)) & 1u;
    }
    m_view->setProblemServos(flags);
}

void PreviewWindow::showPosition(qint64 position)
{
    // A slider the user holds is not moved under the mouse.
    if (!m_positionSlider->isSliderDown()) {
        // Otherwise the slider would seek to its own rounded value: with a step of 3, position 100
        // becomes unit 33 and would throw playback back to 99.
        const QSignalBlocker blocker(m_positionSlider);
        m_positionSlider->setValue(int(position / m_sliderStep));
    }
    m_timeLabel->setText(PreviewTexts::text(m_language, PreviewTexts::Time)
                             .arg(seconds(position), seconds(m_playback->timeline().total())));
}

// Rows count from 0 inside and from 1 in the texts. While stopped the label names the row playback
// would start from, otherwise the row being played.
void PreviewWindow::showRow()
{
    using namespace PreviewTexts;
    const int count = m_playback->frames().size();
    if (count == 0) {
        m_rowLabel->setText(text(m_language, NoFrames));
        m_problemLabel->setText(QString());
        return;
    }
    const bool stopped = m_playback->state() == GroupPlayback::Stopped;
    const int row = stopped ? m_playback->startRow() : std::max(m_playback->row(), 0);
    m_rowLabel->setText(text(m_language, Row).arg(row + 1).arg(count));

    // The current row's own problems come first; a stopped preview, or a row without any, gets the
    // count for the whole group instead.
    const auto current = m_problemRows.constFind(row);
    if (!stopped && current != m_problemRows.constEnd())
        m_problemLabel->setText(text(m_language, RowProblems).arg(QString::number(row + 1), *current));
    else if (m_problemRows.size() == 1)
        m_problemLabel->setText(text(m_language, OneProblemRow));
    else if (!m_problemRows.isEmpty())
        m_problemLabel->setText(text(m_language, ProblemRows).arg(m_problemRows.size()));
    else
        m_problemLabel->setText(text(m_language, NoProblems));
    // What the problems are, row by row (the first few dozen), where the label only counts them.
    constexpr int listedRows = 40;
    QStringList listed;
    for (auto it = m_problemRows.constBegin(); it != m_problemRows.constEnd() && listed.size() < listedRows; ++it)
        listed << text(m_language, RowProblems).arg(QString::number(it.key() + 1), it.value());
    // With 45 problem rows the tooltip has 40 lines and then "… (+5)".
    if (m_problemRows.size() > listedRows)
        listed << QStringLiteral("… (+%1)").arg(m_problemRows.size() - listedRows);
    m_problemLabel->setToolTip(listed.join(QLatin1Char('\n')));
    const QColor colour = m_problemRows.isEmpty() ? palette().color(QPalette::WindowText) : QColor(229, 57, 53);
    // This runs on every row change, so the palette is set only when the colour really differs,
    // sparing the label needless updates.
    if (m_problemLabel->palette().color(QPalette::WindowText) != colour) {
        QPalette red = m_problemLabel->palette();
        red.setColor(QPalette::WindowText, colour);
        m_problemLabel->setPalette(red);
    }
}

// Paused and stopped both offer Play; only a running playback offers Pause.
void PreviewWindow::showState(GroupPlayback::State state)
{
    const bool playing = state == GroupPlayback::Playing;
    m_playAction->setText(PreviewTexts::text(m_language, playing ? PreviewTexts::Pause : PreviewTexts::Play));
    m_playAction->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

// Turns slider units back into milliseconds. Moves made by the code are blocked, so what arrives
// here comes from the user.
void PreviewWindow::seekToSlider(int value)
{
    m_playback->seek(qint64(value) * m_sliderStep);
}
