/*
 * Lets the user set up a gait, generates its frames at once and previews them in a looping
 * playback, with a short physics simulation for pace and falls. A changed field leads to
 * regenerate(), which reads the fields through parameters(), stores the result in m_gait and
 * updates the labels, the OK button and the preview from it. The other methods test m_gait.ok()
 * before they use the frames, so m_gait has to be replaced before anything that draws is called.
 * The playback runs only while the dialog is visible, and accept() generates once more before
 * closing.
 */
#include "window/gaitdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include <climits>

#include "core/document/actiondocument.h"
#include "core/document/playback.h"
#include "core/motion/motiontexts.h"
#include "core/physics/reportwords.h"
#include "core/physics/walksimulation.h"
#include "window/physics/modelchoice.h"
#include "window/poseview.h"

namespace {

// The range and the decimals are set before the value, because setValue() clamps to the range and
// rounds to the decimals in force at that moment.
QDoubleSpinBox *degreesBox(const QString &name, double maximum, double value, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0.0, maximum);
    box->setDecimals(1);
    box->setSingleStep(1.0);
    box->setSuffix(QStringLiteral(" °"));
    box->setValue(value);
    return box;
}

// The range comes first: a new QSpinBox goes from 0 to 99, so a value of 600 set before it would
// be cut to 99.
QSpinBox *wholeBox(const QString &name, int minimum, int maximum, int value, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

} // namespace

// Builds the widgets, then connects them, then generates the first gait. regenerate() reads all
// the fields and writes to the labels, the buttons, the view and the playback, so these must exist
// before it can run.
GaitDialog::GaitDialog(const ServoPose &sliderPose, std::function<QString(const QString &)> message,
                       const QString &language, QWidget *parent)
    : QDialog(parent), m_sliderPose(sliderPose), m_message(std::move(message))
{
    using namespace Motion;
    setObjectName(QStringLiteral("gaitDialog"));
    // this-> is needed throughout the constructor: the parameter of the same name hides the method
    // and has already been moved from.
    setWindowTitle(this->message(QStringLiteral("gait_title")));
    const GaitParameters defaults = GaitParameters::defaultsFor(Gait::Walk);

    m_gaitBox = new QComboBox(this);
    m_gaitBox->setObjectName(QStringLiteral("gaitBox"));
    // The enum value travels as item data, which parameters() and gaitChanged() read back. The
    // order of the entries can therefore change without changing their meaning.
    m_gaitBox->addItem(this->message(QStringLiteral("gait_walk")), int(Gait::Walk));
    m_gaitBox->addItem(this->message(QStringLiteral("gait_trot")), int(Gait::Trot));
    m_gaitBox->addItem(this->message(QStringLiteral("gait_bound")), int(Gait::Bound));
    m_directionBox = new QComboBox(this);
    m_directionBox->setObjectName(QStringLiteral("directionBox"));
    m_directionBox->addItem(this->message(QStringLiteral("gait_forward")), int(Direction::Forward));
    m_directionBox->addItem(this->message(QStringLiteral("gait_backward")), int(Direction::Backward));
    m_directionBox->addItem(this->message(QStringLiteral("gait_left")), int(Direction::Left));
    m_directionBox->addItem(this->message(QStringLiteral("gait_right")), int(Direction::Right));
    m_strideBox = degreesBox(QStringLiteral("strideBox"), GaitLimits::maxStrideDegrees, defaults.strideDegrees, this);
    m_liftBox = degreesBox(QStringLiteral("liftBox"), GaitLimits::maxLiftDegrees, defaults.liftDegrees, this);
    m_dutyBox = new QDoubleSpinBox(this);
    m_dutyBox->setObjectName(QStringLiteral("dutyBox"));
    // Strictly between 0 and 1: a foot always on the ground, or never, is no gait.
    m_dutyBox->setRange(0.05, 0.95);
    m_dutyBox->setDecimals(2);
    m_dutyBox->setSingleStep(0.05);
    m_dutyBox->setValue(defaults.dutyFactor);
    // The lower bound is a frame count used as milliseconds: a cycle of the fewest frames then has
    // at least 1 ms for each.
    m_cycleBox = wholeBox(QStringLiteral("cycleBox"), GaitLimits::minFramesPerCycle, GaitLimits::maxCycleMs,
                          defaults.cycleMs, this);
    m_cycleBox->setSuffix(QStringLiteral(" ms"));
    m_cycleBox->setSingleStep(50);
    m_framesBox = wholeBox(QStringLiteral("framesBox"), GaitLimits::minFramesPerCycle, GaitLimits::maxFramesPerCycle,
                           defaults.framesPerCycle, this);
    m_cyclesBox =
        wholeBox(QStringLiteral("cyclesBox"), GaitLimits::minCycles, GaitLimits::maxCycles, defaults.cycles, this);
    m_baseBox = new QComboBox(this);
    m_baseBox->setObjectName(QStringLiteral("baseBox"));
    m_baseBox->addItem(this->message(QStringLiteral("gait_base_sliders")), int(Base::Sliders));
    m_baseBox->addItem(this->message(QStringLiteral("gait_base_straight")), int(Base::Straight));

    auto *form = new QFormLayout;
    form->addRow(parameterName(Parameter::Gait), m_gaitBox);
    form->addRow(parameterName(Parameter::Direction), m_directionBox);
    form->addRow(parameterName(Parameter::Stride), m_strideBox);
    form->addRow(parameterName(Parameter::Lift), m_liftBox);
    form->addRow(parameterName(Parameter::DutyFactor), m_dutyBox);
    form->addRow(parameterName(Parameter::CycleTime), m_cycleBox);
    m_cycleBeatsBox = new QDoubleSpinBox(this);
    m_cycleBeatsBox->setObjectName(QStringLiteral("cycleBeatsBox"));
    m_cycleBeatsBox->setRange(0.25, 32);
    m_cycleBeatsBox->setDecimals(2);
    m_cycleBeatsBox->setSingleStep(0.5);
    m_cycleBeatsBox->setValue(2);
    m_cycleBeatsBox->setToolTip(this->message(QStringLiteral("tip_cycleBeatsBox")));
    m_cycleBeatsLabel = new QLabel(this->message(QStringLiteral("gait_cycle_beats")), this);
    form->addRow(m_cycleBeatsLabel, m_cycleBeatsBox);
    // The beats field and its label stay hidden until setTempo() gets a tempo above zero.
    m_cycleBeatsBox->setVisible(false);
    m_cycleBeatsLabel->setVisible(false);
    connect(m_cycleBeatsBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double beats) {
        // One beat lasts 60000 / tempo ms, so 2 beats at 120 per minute give 1000 ms. Only the
        // cycle field is set, and its own valueChanged then regenerates the gait. The link is one
        // way: typing a cycle time leaves the beats as they are.
        if (m_tempo > 0)
            m_cycleBox->setValue(int(std::lround(beats * 60000.0 / m_tempo)));
    });
    form->addRow(parameterName(Parameter::FramesPerCycle), m_framesBox);
    form->addRow(parameterName(Parameter::Cycles), m_cyclesBox);
    form->addRow(parameterName(Parameter::BasePose), m_baseBox);

    m_view = new PoseView(this);
    m_view->setObjectName(QStringLiteral("gaitPreview"));
    m_view->setLanguage(language);
    m_playback = new GroupPlayback(this);
    m_playback->setLoop(true);
    connect(m_playback, &GroupPlayback::poseChanged, this, &GaitDialog::showPose);

    m_summaryLabel = new QLabel(this);
    m_summaryLabel->setObjectName(QStringLiteral("gaitSummaryLabel"));
    m_simulationLabel = new QLabel(this);
    m_simulationLabel->setObjectName(QStringLiteral("gaitSimulationLabel"));
    m_simulationLabel->setWordWrap(true);
    // The robot model is loaded once here, so simulateGait() uses the same one for as long as the
    // dialog exists.
    m_model = ModelChoice::load().model;
    m_language = language;
    m_placementLabel = new QLabel(this);
    m_placementLabel->setObjectName(QStringLiteral("gaitPlacementLabel"));
    m_placementLabel->hide();
    m_baseNoteLabel = new QLabel(this);
    m_baseNoteLabel->setObjectName(QStringLiteral("gaitBaseNoteLabel"));
    m_baseNoteLabel->setWordWrap(true);
    m_baseNoteLabel->hide();
    m_problemLabel = new QLabel(this);
    m_problemLabel->setObjectName(QStringLiteral("gaitProblemLabel"));
    m_problemLabel->setWordWrap(true);
    m_problemLabel->setStyleSheet(QStringLiteral("color: rgb(200, 30, 30);"));
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("gaitButtons"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &GaitDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &GaitDialog::reject);

    auto *columns = new QHBoxLayout;
    columns->addLayout(form);
    columns->addWidget(m_view, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(m_summaryLabel);
    layout->addWidget(m_simulationLabel);
    layout->addWidget(m_placementLabel);
    layout->addWidget(m_baseNoteLabel);
    layout->addWidget(m_problemLabel);
    layout->addWidget(m_buttons);

    // Connected only after the fields have their starting values; otherwise filling them would
    // call regenerate() before the labels and buttons exist.
    connect(m_gaitBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &GaitDialog::gaitChanged);
    for (QComboBox *box : {m_directionBox, m_baseBox})
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, &GaitDialog::regenerate);
    for (QDoubleSpinBox *box : {m_strideBox, m_liftBox, m_dutyBox})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &GaitDialog::regenerate);
    for (QSpinBox *box : {m_cycleBox, m_framesBox, m_cyclesBox})
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &GaitDialog::regenerate);
    regenerate();
    // Sliders that give no gait: the dialog opens on the base that does, and says why.
    if (!m_gait.ok()) {
        // The reason has to be taken now: changing the base below runs regenerate(), which
        // replaces m_gait and with it the problem.
        const QString why = problemText();
        // The signal arrives before setCurrentIndex() returns, so the next test already sees the
        // gait made from the straight pose.
        m_baseBox->setCurrentIndex(m_baseBox->findData(int(Base::Straight)));
        if (m_gait.ok()) {
            m_baseNoteLabel->setText(this->message(QStringLiteral("gait_base_fallback")).arg(why));
            m_baseNoteLabel->show();
        } else {
            // The straight pose fails as well, so the choice goes back to the sliders and the
            // problem label again speaks of their pose.
            m_baseBox->setCurrentIndex(m_baseBox->findData(int(Base::Sliders)));
        }
    }
}

// Takes the tempo in beats per minute and sets the cycle time from the beats field. Zero, a
// negative value or NaN means no tempo: the beats field disappears and the cycle time stays as it
// was.
void GaitDialog::setTempo(double bpm)
{
    m_tempo = bpm > 0 ? bpm : 0;
    m_cycleBeatsBox->setVisible(m_tempo > 0);
    m_cycleBeatsLabel->setVisible(m_tempo > 0);
    if (m_tempo > 0)
        m_cycleBox->setValue(int(std::lround(m_cycleBeatsBox->value() * 60000.0 / m_tempo)));
}

QString GaitDialog::message(const QString &key) const
{
    // Without a message function the key itself is shown.
    return m_message ? m_message(key) : key;
}

// These names serve both as the form's row labels and inside problem texts, so a message names a
// field just as the form does.
QString GaitDialog::parameterName(Motion::Parameter parameter) const
{
    using Motion::Parameter;
    switch (parameter) {
    case Parameter::Gait:
        return message(QStringLiteral("gait_gait"));
    case Parameter::Direction:
        return message(QStringLiteral("gait_direction"));
    case Parameter::Stride:
        return message(QStringLiteral("gait_stride"));
    case Parameter::Lift:
        return message(QStringLiteral("gait_lift"));
    case Parameter::DutyFactor:
        return message(QStringLiteral("gait_duty"));
    case Parameter::CycleTime:
        return message(QStringLiteral("gait_cycle"));
    case Parameter::FramesPerCycle:
        return message(QStringLiteral("gait_frames"));
    case Parameter::Cycles:
        return message(QStringLiteral("gait_cycles"));
    case Parameter::BasePose:
        return message(QStringLiteral("gait_base"));
    default:
        return QString();
    }
}

// Collects the fields into one request for the generator. The base is either the slider pose
// handed over at construction, which doesn't follow later slider moves, or the straight pose. The
// servo limits are those of the servo panel.
Motion::GaitParameters GaitDialog::parameters() const
{
    using namespace Motion;
    GaitParameters p;
    p.gait = Gait(m_gaitBox->currentData().toInt());
    p.direction = Direction(m_directionBox->currentData().toInt());
    p.strideDegrees = m_strideBox->value();
    p.liftDegrees = m_liftBox->value();
    p.dutyFactor = m_dutyBox->value();
    p.cycleMs = m_cycleBox->value();
    p.framesPerCycle = m_framesBox->value();
    p.cycles = m_cyclesBox->value();
    p.basePose = Base(m_baseBox->currentData().toInt()) == Base::Sliders ? m_sliderPose : PoseMath::straightPose();
    p.ranges = PoseMath::panelServoRanges();
    return p;
}

QString GaitDialog::problemText() const
{
    // regenerate() calls this after a success too, and then gets an empty text for the label it
    // hides.
    if (!m_gait.problem)
        return QString();
    QString text = Motion::describeProblem(
        *m_gait.problem, [this](Motion::Parameter parameter) { return parameterName(parameter); },
        [this](const QString &key) { return message(key); });
    // The hint is added only when a generated frame leaves the range, not when the base pose
    // itself does.
    if (m_gait.problem->kind == Motion::MotionProblem::Kind::FrameOutOfRange)
        text += QLatin1Char(' ') + message(QStringLiteral("gait_problem_hint"));
    return text;
}

void GaitDialog::gaitChanged()
{
    // The duty factor follows the gait: a walk keeps three feet down, a trot or bound two.
    m_dutyBox->setValue(Motion::defaultDutyFactor(Motion::Gait(m_gaitBox->currentData().toInt())));
    // setValue() emits nothing when the number stays the same, as between two gaits with equal
    // duty factors, so the new gait needs this call. When the number does change, the gait is
    // generated twice, with the same result.
    regenerate();
}

// An empty text hides the line, so it takes no room in the layout.
void GaitDialog::setPlacement(const QString &text)
{
    m_placementLabel->setText(text);
    m_placementLabel->setVisible(!text.isEmpty());
}

// Runs start to finish on each call. A success refreshes the summary, the simulation and the
// preview and returns early; the rest handles a failure, where the playback is emptied and a still
// pose shows what went wrong.
void GaitDialog::regenerate()
{
    const Motion::GaitParameters p = parameters();
    m_gait = Motion::generateGait(p);
    m_problemLabel->setText(problemText());
    m_problemLabel->setVisible(!m_gait.ok());
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_gait.ok());
    m_playback->setOriginPose(p.basePose);
    if (m_gait.ok()) {
        m_summaryLabel->setText(
            message(QStringLiteral("gait_summary")).arg(m_gait.frames.size()).arg(totalDurationText(m_gait.frames)));
        // Reads m_gait.frames, so it may only run once m_gait holds the new, successful result.
        simulateGait();
        // Clears the red servo that an earlier failure may have left in the view.
        m_view->setProblemServos({});
        m_playback->setFrames(m_gait.frames);
        // The constructor gets here before the dialog is shown; showEvent() starts the playback in
        // that case. A preview that is already playing is not started again.
        if (isVisible() && m_playback->state() != GroupPlayback::Playing)
            m_playback->play();
        // Draws the new gait's pose at once instead of waiting for the next poseChanged.
        showPose();
        return;
    }
    m_summaryLabel->clear();
    m_simulationLabel->clear();
    // m_gait already holds the failure here, so a poseChanged sent while the playback is stopped
    // and emptied is ignored by showPose() and can't replace the pose drawn below.
    m_playback->stop();
    m_playback->setFrames({});
    // The frame that goes out of range, drawn with the servo in red: the ranges opened up
    // give the pose the gait would have there.
    PoseView::ServoFlags flags{};
    ServoPose shown = p.basePose;
    const Motion::MotionProblem &problem = *m_gait.problem;
    if (problem.kind == Motion::MotionProblem::Kind::FrameOutOfRange ||
        problem.kind == Motion::MotionProblem::Kind::BaseOutOfRange) {
        // The problem counts servos from 1 and the flags from 0: servo 3 sets flags[2]. Other
        // kinds of problem leave the flags clear and the base pose shown.
        flags[std::size_t(problem.servo - 1)] = true;
        if (problem.kind == Motion::MotionProblem::Kind::FrameOutOfRange) {
            Motion::GaitParameters open = p;
            // With limits as wide as int, the generator no longer refuses the frame for its range.
            // These frames are only looked at here and never reach m_gait or the playback.
            open.ranges.fill({INT_MIN, INT_MAX});
            open.cycles = 1;
            const Motion::GaitResult unchecked = Motion::generateGait(open);
            // Frames are counted from 1, so frame 5 is element 4. A number beyond the single cycle
            // generated here, or a result without frames, leaves the base pose in the view.
            if (problem.frame >= 1 && problem.frame <= unchecked.frames.size())
                shown = unchecked.frames.at(problem.frame - 1).servoPos;
        }
    }
    m_view->setProblemServos(flags);
    m_view->setPose(PoseMath::toPoseF(shown));
}

void GaitDialog::simulateGait()
{
    // Two cycles tell the pace; a long cycle is cut short so the figures follow the fields
    // at once.
    constexpr std::int64_t longestMs = 4000;
    const Motion::GaitParameters p = parameters();
    Physics::Options options;
    options.sampleIntervalMs = 0;
    // A cycle of 800 ms repeated three times is simulated for 2 * 800 = 1600 ms; one of 3000 ms
    // would need 6000 and is held to 4000. The product is taken in 64 bits.
    options.limitMs = std::min<std::int64_t>(longestMs, std::int64_t(p.cycleMs) * std::min(p.cycles, 2));
    const Physics::Report report = Physics::simulate(m_gait.frames, m_model, options).report;
    // A gait that falls gets the report's words instead of a speed, as its pace would mean little.
    if (report.fell) {
        m_simulationLabel->setText(
            message(QStringLiteral("gait_sim_falls")).arg(Physics::reportWords(report, m_language)));
        return;
    }
    // The floor of one millisecond keeps the divisions below from dividing by zero when no time
    // was simulated.
    const double seconds = std::max(0.001, double(report.simulatedMs) / 1000.0);
    // Directions follow the figures as shown: 0.0 goes neither way.
    const QString speed = QString::number(std::abs(report.forwardCm / seconds), 'f', 1);
    const QString turn = QString::number(std::abs(report.turnDegrees / seconds), 'f', 1);
    // The number is shown without its sign, so the word has to carry the direction. At -0.04 cm/s
    // the text reads 0.0 and the word stays forward; at -0.3 it reads 0.3 and backward.
    const QString way = report.forwardCm < 0 && speed != QLatin1String("0.0") ? message(QStringLiteral("sim_backward"))
                                                                              : message(QStringLiteral("sim_forward"));
    // A turn that rounds to 0.0 degrees per second, such as 0.04, counts as walking straight and
    // gets the text without a turn.
    if (turn == QLatin1String("0.0")) {
        m_simulationLabel->setText(message(QStringLiteral("gait_sim_straight")).arg(speed, way));
        return;
    }
    // A negative turn is to the right. Exactly zero never gets this far, as the branch above has
    // returned.
    m_simulationLabel->setText(
        message(QStringLiteral("gait_sim_speed"))
            .arg(speed, way, turn,
                 report.turnDegrees < 0 ? message(QStringLiteral("sim_right")) : message(QStringLiteral("sim_left"))));
}

void GaitDialog::showPose()
{
    // After a failed generation the view holds the pose drawn by regenerate(), which a late signal
    // from the playback must not replace.
    if (m_gait.ok())
        m_view->setPose(m_playback->pose());
}

void GaitDialog::accept()
{
    // Generates from the fields as they stand now, so m_gait matches them when the dialog closes.
    // On a failure the dialog stays open with the problem shown.
    regenerate();
    if (!m_gait.ok())
        return;
    QDialog::accept();
}

void GaitDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Starts the preview for a gait generated while the dialog was hidden, when regenerate()
    // doesn't call play().
    if (m_gait.ok())
        m_playback->play();
}

void GaitDialog::hideEvent(QHideEvent *event)
{
    // Nobody sees it: the preview's timer stops.
    m_playback->stop();
    QDialog::hideEvent(event);
}
