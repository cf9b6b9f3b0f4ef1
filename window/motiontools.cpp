/*
 * Reworks the frames of a motion from four actions and from servo values typed into table cells.
 * An action takes the selected rows, runs a dialog and hands its values to a second method, which
 * reads the selection again, computes the new frames and pushes one undo command; the gait is the
 * exception, as it needs just the current row. The document is altered solely through those pushed
 * commands, so the steps can be undone. Whether editing is refused is asked before a dialog opens
 * and again before the change, since the answer can differ by then. The surroundings (table,
 * document, undo push, texts, limits) all come in through the context.
 */
#include "window/motiontools.h"

#include <QAction>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

#include "core/motion/motiontexts.h"
#include "core/motion/pace.h"
#include "core/motion/speed.h"
#include "core/document/framedocument.h"
#include "window/components.h"
#include "window/dialogs.h"
#include "window/durationdialog.h"
#include "window/framecommands.h"
#include "window/frametablemodel.h"
#include "window/gaitdialog.h"
#include "window/smoothdialog.h"
#include "window/speeddialog.h"

namespace {

// The owner becomes the action's parent and so deletes it; the object name is what identifies the
// action to code that looks it up.
QAction *makeAction(QObject *owner, const char *name)
{
    auto *action = new QAction(owner);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

// The table must already have its model, because the model is taken from it here. If it is of
// another type the cast gives null and typed servo values are not wired up, while the actions
// still work.
MotionTools::MotionTools(const Context &context, QObject *parent)
    : QObject(parent), m_context(context), m_model(qobject_cast<FrameTableModel *>(context.table->model()))
{
    setObjectName(QStringLiteral("motionTools"));
    m_generateGait = makeAction(this, "actionGenerateGait");
    m_smooth = makeAction(this, "actionSmooth");
    m_changeSpeed = makeAction(this, "actionChangeSpeed");
    m_setDuration = makeAction(this, "actionSetDuration");
    connect(m_generateGait, &QAction::triggered, this, &MotionTools::generateGait);
    connect(m_smooth, &QAction::triggered, this, &MotionTools::smooth);
    connect(m_changeSpeed, &QAction::triggered, this, &MotionTools::changeSpeed);
    connect(m_setDuration, &QAction::triggered, this, &MotionTools::setDuration);
    connect(m_context.document, &FrameDocument::changed, this, &MotionTools::updateEnabled);

    // A servo value typed into its cell: the editor takes only numbers within the servo's
    // range, and the change is an undo step like every other.
    const PoseMath::ServoRanges ranges = PoseMath::panelServoRanges();
    // Servos count from 1 but the ranges from 0, so servo 1 uses ranges[0] and sits in
    // FirstServoColumn itself.
    for (int servo = 1; servo <= PoseMath::servoCount; ++servo) {
        const PoseMath::ServoRange range = ranges[std::size_t(servo - 1)];
        // A view does not take ownership of a column delegate, so the table is given as its parent
        // to have it deleted in time.
        m_context.table->setItemDelegateForColumn(
            FrameTableModel::FirstServoColumn + servo - 1,
            new RangeValidatorDelegate(range.minimum, range.maximum, m_context.table));
    }
    if (m_model)
        m_model->setServoEditor([this](int row, int servo, int value) { setServoValue(row, servo, value); });

    // The actions are created without texts, and no change of the document has set their enabled
    // state yet, so both are brought up to date once here.
    retranslate();
    updateEnabled();
}

// The editor callback holds this object's pointer. Without clearing it, a cell committed after the
// destruction would call into a dead object.
MotionTools::~MotionTools()
{
    if (m_model)
        m_model->setServoEditor({});
}

QList<QAction *> MotionTools::actions() const
{
    return {m_generateGait, m_smooth, m_changeSpeed, m_setDuration};
}

void MotionTools::setDialogRunner(DialogRunner runner)
{
    // Takes the place of exec() for the dialogs opened later; an empty runner brings exec() back.
    m_runner = std::move(runner);
}

QString MotionTools::message(const QString &key) const
{
    // Without a message function the key itself serves as the text.
    return m_context.message ? m_context.message(key) : key;
}

void MotionTools::retranslate()
{
    // The texts are looked up at the time of the call, so this has to run again after a change of
    // language.
    setActionTexts(m_generateGait, message(QStringLiteral("action_generate_gait")),
                   message(QStringLiteral("status_actionGenerateGait")));
    setActionTexts(m_smooth, message(QStringLiteral("action_smooth")), message(QStringLiteral("status_actionSmooth")));
    setActionTexts(m_changeSpeed, message(QStringLiteral("action_change_speed")),
                   message(QStringLiteral("status_actionChangeSpeed")));
    setActionTexts(m_setDuration, message(QStringLiteral("action_set_duration")),
                   message(QStringLiteral("status_actionSetDuration")));
}

bool MotionTools::refused() const
{
    // With no refuse function in the context, nothing is refused.
    return m_context.refuse && m_context.refuse();
}

void MotionTools::updateEnabled()
{
    // Generating a gait is left out on purpose: it needs no existing frames, and in an empty
    // document it goes in at row 0.
    const bool frames = !m_context.document->isEmpty();
    m_smooth->setEnabled(frames);
    m_changeSpeed->setEnabled(frames);
    m_setDuration->setEnabled(frames);
}

// The rows a tool works on, as document indexes. The callers depend on ascending order:
// smoothSelected() takes the first and last entries as the ends of the stretch it replaces. An
// empty list means there is nothing to work on, and they return early.
QList<int> MotionTools::selectedRows() const
{
    const FrameDocument &document = *m_context.document;
    QList<int> rows;
    const QItemSelection selection = m_context.table->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            // Rows the document does not hold are dropped, so that callers can read the frame of a
            // returned row without checking again.
            if (document.isRow(row))
                rows << row;
        }
    }
    rows = Motion::sortedRows(rows);
    const int current = m_context.table->currentIndex().row();
    // The current row stands in only when nothing is selected; beside a selection it is not added.
    if (rows.isEmpty() && document.isRow(current))
        rows << current;
    return rows;
}

// Spans include both ends. Call it after the command is pushed: the rows it names may not exist
// before, and a span with an end outside the document is skipped.
void MotionTools::selectSpans(const QList<std::pair<int, int>> &spans)
{
    QAbstractItemModel *model = m_context.table->model();
    QItemSelection selection;
    for (const auto &[first, last] : spans) {
        if (m_context.document->isRow(first) && m_context.document->isRow(last))
            selection.select(model->index(first, 0), model->index(last, FrameTableModel::ColumnCount - 1));
    }
    // The spans are gathered into one selection first, because ClearAndSelect for one span after
    // another would leave just the last selected. When no span was usable, the user's selection
    // stays as it is.
    if (!selection.isEmpty())
        m_context.table->selectionModel()->select(selection,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Returns nothing: the caller reads dialog.result() afterwards, so a runner has to leave the
// dialog accepted or rejected just as exec() does.
void MotionTools::run(QDialog &dialog)
{
    if (m_runner)
        m_runner(dialog);
    else
        dialog.exec();
}

void MotionTools::showProblem(const QString &title, const Motion::MotionProblem &problem)
{
    Dialogs::warning(m_context.dialogParent, title, describe(problem));
}

double MotionTools::speedLimit() const
{
    // Without a limit from the context, the default of ProblemLimits applies.
    return m_context.speedLimit ? m_context.speedLimit() : PoseMath::ProblemLimits{}.maxDegreesPerSecond;
}

// The rows are indexes into the frames passed in, not into the document. For a smoothing trial
// these differ, as added steps push later rows down.
QString MotionTools::paceText(const QList<ActionInfo> &frames, const QList<int> &rows) const
{
    const double limit = speedLimit();
    const QString limitText = Motion::numberText(limit);
    const int tooFast = Motion::countTooFastRows(frames, rows, limit);
    if (tooFast == 0)
        return message(QStringLiteral("motion_pace_ok")).arg(limitText);
    // Both values go into one arg() call, which fills the two places in a single pass.
    return message(QStringLiteral("motion_too_fast")).arg(QString::number(tooFast), limitText);
}

QString MotionTools::describe(const Motion::MotionProblem &problem) const
{
    // Gives the user's word for a parameter; those without a case yield an empty string.
    const auto names = [this](Motion::Parameter parameter) {
        switch (parameter) {
        case Motion::Parameter::Steps:
            return message(QStringLiteral("smooth_steps"));
        case Motion::Parameter::Easing:
            return message(QStringLiteral("smooth_curve"));
        case Motion::Parameter::SpeedFactor:
            return message(QStringLiteral("speed_factor"));
        default:
            return QString();
        }
    };
    return Motion::describeProblem(problem, names, [this](const QString &key) { return message(key); });
}

// ---- the dialogs ----

void MotionTools::generateGait()
{
    if (refused())
        return;
    // The gait starts from the pose the context reports, or from the straight pose when it
    // supplies none.
    const ServoPose pose = m_context.currentPose ? m_context.currentPose() : PoseMath::straightPose();
    GaitDialog dialog(
        pose, [this](const QString &key) { return message(key); },
        m_context.language ? m_context.language() : QStringLiteral("en"), m_context.dialogParent);
    if (m_context.tempo)
        dialog.setTempo(m_context.tempo());
    // Users count frames from 1: with row 4 current the text says the gait goes after 5. The
    // choice between the two texts mirrors the one insertGait() makes for the row.
    const int current = m_context.table->currentIndex().row();
    dialog.setPlacement(m_context.document->isRow(current) ? message(QStringLiteral("gait_goes_after")).arg(current + 1)
                                                           : message(QStringLiteral("gait_goes_end")));
    run(dialog);
    // The dialog takes OK only for a gait without problems; the run may have begun meanwhile.
    if (dialog.result() == QDialog::Accepted)
        insertGait(dialog.parameters());
}

void MotionTools::smooth()
{
    const QList<int> rows = selectedRows();
    if (refused() || rows.isEmpty())
        return;
    SmoothDialog dialog(
        rows.size(), [this](const QString &key) { return message(key); }, m_context.dialogParent);
    // Tries the parameters on the document's frames without pushing anything. The dialog gets
    // either the problem or a remark on the pace of the resulting rows.
    dialog.setChecker([this, rows](const Motion::SmoothingParameters &parameters) {
        const Motion::SmoothingResult smoothed =
            Motion::smoothTransitions(m_context.document->frames(), rows, parameters);
        if (!smoothed.ok())
            return SmoothDialog::Check{false, describe(*smoothed.problem)};
        // Expands the spans into single rows of the smoothed list: a span from 3 to 5 adds 3, 4
        // and 5.
        QList<int> made;
        for (const Motion::RowSpan &span : smoothed.selection) {
            for (int row = span.first; row <= span.last; ++row)
                made << row;
        }
        return SmoothDialog::Check{true, paceText(smoothed.frames, made)};
    });
    run(dialog);
    if (dialog.result() != QDialog::Accepted)
        return;
    // The smoothing is computed afresh from the document and the selection as they are now; the
    // checker's trial results are not reused.
    const Outcome outcome = smoothSelected(dialog.parameters());
    if (outcome.problem)
        showProblem(message(QStringLiteral("smooth_title")), *outcome.problem);
}

void MotionTools::changeSpeed()
{
    const QList<int> rows = selectedRows();
    if (refused() || rows.isEmpty())
        return;
    QList<ActionInfo> frames;
    for (const int row : rows)
        frames << m_context.document->frame(row);
    SpeedDialog dialog(
        frames, [this](const QString &key) { return message(key); }, m_context.dialogParent);
    // The rows are document indexes, so the trial works on the whole frame list and not on the
    // copies in frames, which are numbered from 0.
    dialog.setPaceText([this, rows](double factor) {
        const Motion::SpeedResult changed = Motion::changeSpeed(m_context.document->frames(), rows, factor);
        return changed.ok() ? paceText(changed.frames, rows) : describe(*changed.problem);
    });
    run(dialog);
    if (dialog.result() != QDialog::Accepted)
        return;
    const Outcome outcome = changeSpeedOfSelected(dialog.factor());
    if (outcome.problem)
        showProblem(message(QStringLiteral("speed_title")), *outcome.problem);
}

void MotionTools::setDuration()
{
    const QList<int> rows = selectedRows();
    if (refused() || rows.isEmpty())
        return;
    const int current = m_context.table->currentIndex().row();
    // The dialog starts with one duration though the rows may differ. With rows 2, 5 and 7
    // selected, current row 5 supplies it; if the current row is 9, row 2 does.
    const int shown = rows.contains(current) ? current : rows.first();
    DurationDialog dialog(
        rows.size(), m_context.document->frame(shown).duration, [this](const QString &key) { return message(key); },
        m_context.dialogParent);
    run(dialog);
    if (dialog.result() == QDialog::Accepted)
        setDurationOfSelected(dialog.duration());
}

// ---- the tools ----

MotionTools::Outcome MotionTools::insertGait(const Motion::GaitParameters &parameters)
{
    // An outcome neither applied nor carrying a problem means that nothing was done, here because
    // editing is refused. The other tools also return it when there is nothing to change.
    Outcome outcome;
    if (refused())
        return outcome;
    const Motion::GaitResult gait = Motion::generateGait(parameters);
    if (!gait.ok()) {
        outcome.problem = gait.problem;
        return outcome;
    }
    FrameDocument &document = *m_context.document;
    const int current = m_context.table->currentIndex().row();
    // With row 4 current the gait starts at row 5; with no valid current row in a document of 10
    // frames it starts at row 10, the end.
    const int row = document.isRow(current) ? current + 1 : document.count();
    auto *command = new InsertRowsCommand(document, FrameCommand::Kind::Gait, row, gait.frames);
    command->setRows(current, row);
    m_context.push(command);
    // The end is inclusive: 8 frames inserted at row 5 fill rows 5 to 12.
    selectSpans({{row, row + gait.frames.size() - 1}});
    outcome.applied = true;
    return outcome;
}

MotionTools::Outcome MotionTools::smoothSelected(const Motion::SmoothingParameters &parameters)
{
    Outcome outcome;
    const QList<int> rows = selectedRows();
    if (refused() || rows.isEmpty())
        return outcome;
    FrameDocument &document = *m_context.document;
    const Motion::SmoothingResult smoothed = Motion::smoothTransitions(document.frames(), rows, parameters);
    if (!smoothed.ok()) {
        outcome.problem = smoothed.problem;
        return outcome;
    }
    // Steps are only ever added: the same count means every selected frame stayed as it was.
    const int added = smoothed.frames.size() - document.count();
    if (added == 0)
        return outcome;

    // Only the stretch from the first selected row to the last changes. Rows in it that
    // stay as they were keep their typed duration texts.
    const int first = rows.first();
    const int last = rows.last();
    QStringList texts;
    // Walks the selected rows and their spans side by side; the span at a position belongs to the
    // selected row at the same position.
    int next = 0;
    for (int row = first; row <= last; ++row) {
        if (next < rows.size() && rows.at(next) == row) {
            const Motion::RowSpan span = smoothed.selection.at(next++);
            // A span of one row means the frame was not split, so it falls through and keeps its
            // text like an unselected row. The pieces of a split frame have new durations and get
            // those as text.
            if (span.first != span.last) {
                for (int i = span.first; i <= span.last; ++i)
                    texts << QString::number(smoothed.frames.at(i).duration);
                continue;
            }
        }
        texts << document.durationText(row);
    }
    // The stretch grows by the added steps. With rows 2 and 4 selected and row 2 split into three,
    // added is 2 and mid(2, 5) takes new rows 2 to 6. The texts built above match them one for
    // one: three new numbers, then the old texts of rows 3 and 4.
    const QList<ActionInfo> frames = smoothed.frames.mid(first, last - first + 1 + added);
    auto *command = new SpliceRowsCommand(document, FrameCommand::Kind::Smooth, first, last - first + 1, frames, texts);
    const int current = m_context.table->currentIndex().row();
    // The view goes to the first piece of the first selected row.
    command->setRows(current, smoothed.selection.first().first);
    m_context.push(command);
    QList<std::pair<int, int>> spans;
    for (const Motion::RowSpan &span : smoothed.selection)
        spans.append({span.first, span.last});
    selectSpans(spans);
    outcome.applied = true;
    return outcome;
}

MotionTools::Outcome MotionTools::changeSpeedOfSelected(double factor)
{
    Outcome outcome;
    const QList<int> rows = selectedRows();
    if (refused() || rows.isEmpty())
        return outcome;
    FrameDocument &document = *m_context.document;
    const Motion::SpeedResult changed = Motion::changeSpeed(document.frames(), rows, factor);
    if (!changed.ok()) {
        outcome.problem = changed.problem;
        return outcome;
    }
    QList<int> changedRows;
    QList<ActionInfo> frames;
    for (const int row : rows) {
        // A change of speed keeps the row numbers, so old and new frames compare index by index.
        // Rows that come out equal are left out, and if none differ no empty undo step is made.
        if (changed.frames.at(row) != document.frame(row)) {
            changedRows << row;
            frames << changed.frames.at(row);
        }
    }
    if (changedRows.isEmpty())
        return outcome;
    auto *command = new ReplaceRowsCommand(document, FrameCommand::Kind::Speed, changedRows, frames);
    // The rows stay where they are and stay selected.
    command->setRows(m_context.table->currentIndex().row(), -1);
    m_context.push(command);
    outcome.applied = true;
    return outcome;
}

MotionTools::Outcome MotionTools::setDurationOfSelected(std::int64_t duration)
{
    Outcome outcome;
    const QList<int> rows = selectedRows();
    // A duration outside the dialog's limits is turned down without a problem in the outcome.
    if (refused() || rows.isEmpty() || duration < DurationDialog::minDuration || duration > DurationDialog::maxDuration)
        return outcome;
    FrameDocument &document = *m_context.document;
    const QString text = QString::number(duration);
    QList<int> changedRows;
    QList<ActionInfo> frames;
    for (const int row : rows) {
        // The text has to match too: a frame of 500 whose text is written in another way still
        // counts as changed.
        if (document.frame(row).duration == duration && document.durationText(row) == text)
            continue;
        ActionInfo frame = document.frame(row);
        frame.duration = duration;
        changedRows << row;
        frames << frame;
    }
    if (changedRows.isEmpty())
        return outcome;
    auto *command = new ReplaceRowsCommand(document, FrameCommand::Kind::SetDurations, changedRows, frames);
    command->setRows(m_context.table->currentIndex().row(), -1);
    m_context.push(command);
    outcome.applied = true;
    return outcome;
}

// Reached from the model when a cell is edited. The range is checked here again because the
// column's delegate guards just what is typed into its own editor, not a direct call.
MotionTools::Outcome MotionTools::setServoValue(int row, int servo, int value)
{
    Outcome outcome;
    FrameDocument &document = *m_context.document;
    if (refused() || !document.isRow(row) || servo < 1 || servo > PoseMath::servoCount)
        return outcome;
    const PoseMath::ServoRange range = PoseMath::panelServoRanges()[std::size_t(servo - 1)];
    if (value < range.minimum || value > range.maximum) {
        Motion::MotionProblem problem;
        problem.kind = Motion::MotionProblem::Kind::FrameOutOfRange;
        problem.servo = servo;
        problem.leg = PoseMath::legOfServo(servo);
        // Counted from 1 for the message, so row 0 is reported as frame 1.
        problem.frame = row + 1;
        problem.value = value;
        problem.minimum = range.minimum;
        problem.maximum = range.maximum;
        outcome.problem = problem;
        return outcome;
    }
    ActionInfo frame = document.frame(row);
    // Committing a cell with its old value must not leave an undo step that changes nothing.
    if (frame.servoPos[std::size_t(servo - 1)] == value)
        return outcome;
    frame.servoPos[std::size_t(servo - 1)] = value;
    // The duration text is passed along because only a servo changes; the text the user typed for
    // this row should survive the replacement.
    auto *command =
        new ReplaceRowsCommand(document, FrameCommand::Kind::ServoValue, {row}, {frame}, {document.durationText(row)});
    // Committed when the user may have moved on already: the view stays; an undo shows the row.
    command->setRows(row, -1);
    m_context.push(command);
    outcome.applied = true;
    return outcome;
}
