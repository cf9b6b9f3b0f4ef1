/*
 * Supplies small widgets, item delegates and helper functions with which a window is put together.
 * The widgets override Qt's event handlers to change when a list opens, which keys are taken, when
 * a value is reported and how things are painted. The delegates decide whether a cell can be
 * edited and whether the text typed reaches the model. The helpers tie existing objects together
 * by signals or event filters: a button to its action, a tooltip to its shortcuts, a wheel turn to
 * the page around a widget. The pieces are largely independent and can be changed one at a time.
 */
#include "window/components.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// ---- ComboBox ----

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    setView(new QListView(this));
}

// Every other way of opening the list (keys) goes through here and is suppressed:
// the list opens only on mouse release, after the owner refreshed the items on press.
void ComboBox::showPopup() {}

void ComboBox::showItems()
{
    // The base version is named explicitly, since a plain call to showPopup() would land in the
    // empty override.
    QComboBox::showPopup();
}

// The base handler is left out because it would open the list on the press. Slots connected
// directly to clicked() finish before the release, so the items can be rebuilt in time.
void ComboBox::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit clicked();
}

void ComboBox::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    showItems();
}

// ---- SpinBox ----

SpinBox::SpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    // The value is a double in type, but is shown and rounded as a whole number.
    setDecimals(0);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);\n"
                                 "border-radius: 0px;\n"
                                 "font-family: \"Microsoft YaHei\";\n"
                                 "font-size: 13px;"));
    // The two signals are treated differently: changes of value are passed on while the mouse is
    // held, and the end of editing is passed on in any case.
    connect(this, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &SpinBox::customValueChanged);
    connect(this, &QDoubleSpinBox::editingFinished, this, &SpinBox::customValueEdit);
}

// Loosens the base check, which rejects a number outside the range while it is being typed. With a
// range of 0 to 100, "250" becomes Intermediate: it may stand in the field but is not yet a value,
// so fixup() gets to see it when editing ends.
QValidator::State SpinBox::validate(QString &text, int &position) const
{
    const QValidator::State state = QDoubleSpinBox::validate(text, position);
    if (state != QValidator::Invalid)
        return state;
    // A number beyond the range may still be typed; fixup() brings it in.
    bool ok = false;
    locale().toDouble(text.trimmed(), &ok);
    return ok ? QValidator::Intermediate : QValidator::Invalid;
}

// Text that is not a number, or is within the range, is left to the base class. Otherwise the
// nearest limit replaces it: with a range of 0 to 100, "250" becomes "100" and clamped(250, 100)
// is emitted, so that the owner can tell the user.
void SpinBox::fixup(QString &text) const
{
    bool ok = false;
    const double typed = locale().toDouble(text.trimmed(), &ok);
    if (!ok || (typed >= minimum() && typed <= maximum())) {
        QDoubleSpinBox::fixup(text);
        return;
    }
    const double value = std::clamp(typed, minimum(), maximum());
    text = textFromValue(value);
    emit clamped(typed, value);
}

void SpinBox::customValueChanged(double)
{
    // A value set by code while no button is held stays silent here, so loading values into the
    // box does not look like an edit by the user.
    if (pressed)
        emit valueNeedChange();
}

void SpinBox::customValueEdit()
{
    emit valueNeedChange();
}

void SpinBox::mousePressEvent(QMouseEvent *event)
{
    // Must come before the base call: the base steps the value during the press, and
    // customValueChanged() tests this flag at that moment.
    pressed = true;
    QDoubleSpinBox::mousePressEvent(event);
}

void SpinBox::mouseReleaseEvent(QMouseEvent *event)
{
    pressed = false;
    QDoubleSpinBox::mouseReleaseEvent(event);
}

void SpinBox::paintEvent(QPaintEvent *event)
{
    // The base paints first, or the arrows would be covered by the buttons.
    QDoubleSpinBox::paintEvent(event);
    // The flat white look comes from a style sheet, and a styled spin box draws its step
    // buttons without arrows; they are drawn here, greyed out where no step is left.
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto arrow = [&](QStyle::SubControl control, bool up, bool enabled) {
        const QRectF button = style()->subControlRect(QStyle::CC_SpinBox, &option, control, this);
        // Buttons this small have no room for a readable arrow.
        if (button.width() < 5 || button.height() < 4)
            return;
        // The smaller share wins, so the arrow fits both ways: a button of 16 by 10 gives min(4.8,
        // 5.5) = 4.8.
        const qreal half = std::min(button.width() * 0.3, button.height() * 0.55);
        const QPointF centre = button.center();
        // y grows downwards, so the up arrow needs a negative tip. With half = 4.8 its point lies
        // 2.4 above the centre and its base 2.4 below; the down arrow is the mirror image.
        const qreal tip = up ? -half / 2 : half / 2;
        const QPolygonF triangle{QPointF(centre.x() - half, centre.y() - tip),
                                 QPointF(centre.x() + half, centre.y() - tip), QPointF(centre.x(), centre.y() + tip)};
        painter.setBrush(enabled && isEnabled() ? QColor(48, 48, 48) : QColor(170, 170, 170));
        painter.drawPolygon(triangle);
    };
    // The flags drop the direction in which the value has reached its limit, which greys that
    // arrow.
    const StepEnabled steps = stepEnabled();
    if (buttonSymbols() != QAbstractSpinBox::NoButtons) {
        arrow(QStyle::SC_SpinBoxUp, true, steps.testFlag(StepUpEnabled));
        arrow(QStyle::SC_SpinBoxDown, false, steps.testFlag(StepDownEnabled));
    }
}

// ---- NumberEdit ----

NumberEdit::NumberEdit(const QString &initialValue, int maxValue, int minValue, QWidget *parent)
    : QLineEdit(initialValue, parent), maxValue(maxValue), minValue(minValue)
{
    // Text composed by an input method arrives without passing keyPressEvent(), where the digits
    // are filtered.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("border-style: solid;\n"
                                 "border-radius: 8px;\n"
                                 "border-width: 1px;\n"
                                 "font-family: \"Microsoft YaHei\";\n"
                                 "font-size: 13px;"));
}

// A long run of digits is still a whole number to step; only text that is not a
// number at all leaves the field alone.
static bool readWholeNumber(const QString &text, qlonglong *value)
{
    // The conversion also fails on empty text and on a number that does not fit 64 bits; the
    // callers then change nothing.
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

// The limit stops the step but does not pull a typed number back. With a maximum of 100, 99
// becomes 100, while 100 and 150 stay as they are. The text is rewritten from the number, so "007"
// becomes "8".
void NumberEdit::addValue()
{
    qlonglong v = 0;
    if (!readWholeNumber(text(), &v))
        return;
    if (v < maxValue)
        ++v;
    setText(QString::number(v));
}

// The mirror of addValue(): a number at or below the minimum is kept, and one above the maximum
// comes down one step at a time.
void NumberEdit::minusValue()
{
    qlonglong v = 0;
    if (!readWholeNumber(text(), &v))
        return;
    if (v > minValue)
        --v;
    setText(QString::number(v));
}

// Keys that move, select, delete or copy as in any line edit; none of them can bring in
// a character that is not a digit.
static bool isEditingKey(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Delete)
        return true;
    if ((key == Qt::Key_Left || key == Qt::Key_Right) &&
        (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
        return true;
    return event->matches(QKeySequence::SelectAll) || event->matches(QKeySequence::Copy) ||
           event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo) ||
           event->matches(QKeySequence::Redo);
}

void NumberEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // insert() replaces a selection and puts the digit at the cursor, as ordinary typing does.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        insert(QString(QChar('0' + (key - Qt::Key_0))));
        return;
    }
    // Handled before the other editing keys, because the base class would paste any text. A
    // refused paste such as "12a" is swallowed and leaves the field as it was.
    if (event->matches(QKeySequence::Paste)) {
        // Taken only when it is all digits, as if typed.
        const QString pasted = QGuiApplication::clipboard()->text().trimmed();
        // The empty test is needed because all_of() is true for an empty range, and inserting
        // nothing would still delete the selection. The plain comparison keeps out digits of other
        // scripts, which QChar::isDigit() would accept.
        if (!pasted.isEmpty() && std::all_of(pasted.begin(), pasted.end(),
                                             [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
            insert(pasted);
        return;
    }
    // The base class deals with these. Left and Right without Shift or Ctrl are not among them and
    // are moved by the switch below.
    if (isEditingKey(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (key) {
    case Qt::Key_Backspace:
        backspace();
        break;
    case Qt::Key_Left:
        cursorBackward(false, 1);
        break;
    case Qt::Key_Right:
        cursorForward(false, 1);
        break;
    case Qt::Key_Up:
        addValue();
        break;
    case Qt::Key_Down:
        minusValue();
        break;
    // Letters, signs and other keys end here without reaching the base class, which is what keeps
    // typed text to digits.
    default:
        break;
    }
}

void NumberEdit::wheelEvent(QWheelEvent *event)
{
    if (event->angleDelta().y() > 0)
        addValue();
    else
        minusValue();
    // Accepted even at a limit, so the page around the field does not start to scroll there.
    event->accept();
}

// ---- SwitchButton ----

SwitchButton::SwitchButton(QWidget *parent) : QWidget(parent)
{
    resize(60, 25);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

// A double click arrives as a MouseButtonDblClick, which QWidget hands to
// mousePressEvent, so it toggles like a second press.
void SwitchButton::mousePressEvent(QMouseEvent *event)
{
    // The base handler ignores the event, so accept() has to follow it, or the press would go on
    // to the parent.
    QWidget::mousePressEvent(event);
    event->accept();
    // Flipped before the signal, so listeners receive the new state and a repaint shows it.
    state = !state;
    emit stateChangeSignal(state);
    update();
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    // Half the height makes the ends of the track round: a height of 25 gives 12.
    const int radius = h / 2;
    if (state) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QStringLiteral("#00E266")));
        painter.drawRoundedRect(QRect(0, 0, w, h), radius, radius);
        painter.setBrush(QColor(QStringLiteral("#ffffff")));
        // The knob's place fits the 60 by 25 size set in the constructor: starting at 35 and 20
        // wide, it leaves 5 pixels to the right edge. When off, it starts 3 pixels from the left.
        painter.drawRoundedRect(QRect(35, 2, 20, 20), 10, 10);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QStringLiteral("#FFFFFF")));
        painter.drawRoundedRect(QRect(0, 0, w, h), radius, radius);
        painter.setPen(QPen(QColor(QStringLiteral("#999999")), 1));
        painter.drawRoundedRect(QRect(3, 3, 20, 20), 10, 10);
    }
}

// ---- ToastTip ----

ToastTip::ToastTip() : QDialog(nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // A notification still showing must not keep the program alive after the
    // main window has been closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    statusImg = new QLabel(this);
    statusImg->setFixedSize(25, 25);
    tipLabel = new QLabel(this);
    tipLabel->setStyleSheet(QStringLiteral("font-family: \"Microsoft YaHei\";\nfont-size: 15px;"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 14, 20, 14);
    row->addWidget(statusImg);
    row->addWidget(tipLabel);

    // The timer is not single-shot, so timeOutSignal() has to stop it.
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ToastTip::timeOutSignal);
}

void ToastTip::showText(const QString &kind, const QString &text)
{
    // A message still on screen is ended first, together with its timer, so the new one gets its
    // full time instead of what was left of the old.
    if (isShow) {
        close();
        timer->stop();
        isShow = false;
    }

    this->kind = kind;
    QString icon;
    // Any kind other than "success" and "error" is shown as information.
    if (kind == QLatin1String("success"))
        icon = QStringLiteral(":/images/success.png");
    else if (kind == QLatin1String("error"))
        icon = QStringLiteral(":/images/error.png");
    else
        icon = QStringLiteral(":/images/info.png");
    const QPixmap picture(icon);
    // A picture that could not be loaded clears the label, so the icon of the previous message
    // does not stay beside the new text.
    statusImg->setPixmap(picture.isNull()
                             ? QPixmap()
                             : picture.scaled(statusImg->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    tipLabel->setText(text);
    // Without text the label is hidden, so it takes no room in the row and the icon stands alone.
    tipLabel->setVisible(!text.isEmpty());

    isShow = true;
    show();
    // show() does not block, so the caller carries on and the timer closes the message after two
    // seconds.
    timer->start(2000);
}

void ToastTip::timeOutSignal()
{
    timer->stop();
    close();
    isShow = false;
}

void ToastTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();

    painter.setBrush(Qt::NoBrush);
    // Ten outlines form a soft shadow that fades outwards. At i = 0 the inset is 10 and alpha 150;
    // at i = 4 they are 6 and 50; at i = 9 they are 1 and 0. The square root makes the shade drop
    // fastest close to the card.
    for (int i = 0; i < 10; ++i) {
        const int inset = 10 - i;
        const int alpha = static_cast<int>(150 - std::sqrt(static_cast<double>(i)) * 50);
        painter.setPen(QPen(QColor(120, 120, 120, alpha), 1));
        painter.drawRoundedRect(QRect(inset, inset, w - 2 * inset, h - 2 * inset), border_width, border_width);
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Painted after the shadow, so the white card covers the outline at inset 10, which lies
    // within it.
    painter.drawRoundedRect(QRect(9, 9, w - 18, h - 18), 4, 4);
}

// ---- ReadOnlyDelegate ----

QWidget *ReadOnlyDelegate::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Without an editor the view has nothing to open, so the cell cannot be edited in place; the
    // two empty overrides below match this.
    return nullptr;
}

void ReadOnlyDelegate::setEditorData(QWidget *, const QModelIndex &) const {}

void ReadOnlyDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const {}

// ---- RangeValidatorDelegate ----

RangeValidatorDelegate::RangeValidatorDelegate(int min_val, int max_val, QObject *parent)
    : QStyledItemDelegate(parent), min_val(min_val), max_val(max_val)
{
}

QWidget *RangeValidatorDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    // The editor is the validator's parent, so both are deleted together.
    editor->setValidator(new QIntValidator(min_val, max_val, editor));
    editor->setToolTip(rangeText());
    return editor;
}

QString RangeValidatorDelegate::rangeText() const
{
    // Each arg() fills the lowest numbered marker left, so the format needs two: the minimum goes
    // into the first and the maximum into the second.
    return m_rangeFormat.arg(min_val).arg(max_val);
}

bool RangeValidatorDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *line = qobject_cast<QLineEdit *>(object);
    // Acceptable text, and editors that are not line edits, take the normal way through the base
    // class. With a range of 5 to 20, "3" is held back here.
    if (line && !line->hasAcceptableInput()) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                // The editor stays, and says what it takes.
                QToolTip::showText(line->mapToGlobal(QPoint(0, line->height())), rangeText(), line);
                // Swallowing the key keeps the base class from committing and closing the editor
                // or moving to the next cell.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && !line->text().isEmpty()) {
            // The user went elsewhere: the cell keeps its value, and is told so.
            const QString text = line->text();
            // No commitData() comes before this, so the model is not written. The text was copied
            // first because the view disposes of the editor on this signal.
            emit closeEditor(line, QAbstractItemDelegate::RevertModelCache);
            emit refused(text, rangeText());
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// QIntValidator lets through intermediate texts such as "0" or one digit too many,
// and the view commits an open editor on focus loss without asking the validator.
void RangeValidatorDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // Returning early leaves the old value in the model. This also covers an empty editor
        // losing focus, which eventFilter() lets through.
        if (!line->hasAcceptableInput())
            return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// ---- Sliders ----

static QString sliderStyle(const QString &background)
{
    // The background is the one part that differs between the sliders; a change elsewhere in this
    // sheet affects both classes.
    return QStringLiteral("QSlider{background-color: %1;}\n"
                          "QSlider::groove:horizontal{border: 0px solid #fff;}\n"
                          "QSlider::sub-page:horizontal{background: rgb(0,0,0); border-radius: 2px;"
                          " margin-top: 8px; margin-bottom: 8px; margin-left: 3px;}\n"
                          "QSlider::add-page:horizontal{background: rgb(150,150,150); border: 0px solid #777;"
                          " border-radius: 2px; margin-top: 8px; margin-bottom: 8px; margin-right: 3px;}\n"
                          "QSlider::handle:horizontal{background: rgb(193,204,208); width: 14px;"
                          " border: 1px solid rgb(255,255,255); border-radius: 8px;"
                          " margin-top: 1px; margin-bottom: 1px;}\n"
                          "QSlider::handle:horizontal:hover{background: rgb(252,181,52); width: 14px;"
                          " border: 1px solid rgb(255,255,255); border-radius: 8px;"
                          " margin-top: 1px; margin-bottom: 1px;}")
        .arg(background);
}

Slider::Slider(QWidget *parent) : QSlider(parent)
{
    setStyleSheet(sliderStyle(QStringLiteral("white")));
}

void Slider::mousePressEvent(QMouseEvent *event)
{
    // Each press starts without an anchor, so a fine drag cannot continue from where an earlier
    // one began.
    m_fine = false;
    QSlider::mousePressEvent(event);
}

void Slider::mouseMoveEvent(QMouseEvent *event)
{
    // Letting go of Shift drops the anchor and returns to the normal drag, in which the value
    // follows the pointer again. Pressing Shift once more starts from the value reached by then.
    if (!(event->buttons() & Qt::LeftButton) || !(event->modifiers() & Qt::ShiftModifier)) {
        m_fine = false;
        QSlider::mouseMoveEvent(event);
        return;
    }
    // From where Shift took over: the value moves a tenth of what the pixels say.
    const int x = int(event->position().x());
    // Taken once per fine stretch; the moves that follow are measured from this point.
    if (!m_fine) {
        m_fine = true;
        m_fineFromX = x;
        m_fineFromValue = value();
    }
    // With a range of 0 to 1000 on a width of 200, a pixel is worth 5. At a tenth of the speed, 20
    // pixels then move the value by 10 instead of 100. The lower bound of 1 avoids dividing by
    // zero.
    const double perPixel = double(maximum() - minimum()) / std::max(1, width());
    // Keeps the slider marked as held, so code that asks isSliderDown() sees a drag here too.
    setSliderDown(true);
    // Computed from the anchor and not from the last value, so small moves that round to nothing
    // still add up. setValue() keeps the result within the range.
    setValue(m_fineFromValue + int(std::lround((x - m_fineFromX) * perPixel / fineDragDivisor)));
    event->accept();
}

DevSlider::DevSlider(QWidget *parent) : QSlider(parent)
{
    setStyleSheet(sliderStyle(QStringLiteral("transparent")));
}

// ---- guardWheel ----

namespace {

// Keeps the wheel from changing a widget the user is merely scrolling past. It holds no state of
// its own, so one object can watch any number of widgets.
class WheelGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        // The cast is unchecked and relies on guardWheel() installing this filter on widgets.
        auto *widget = static_cast<QWidget *>(watched);
        // A widget that has the focus was chosen by the user, so it handles the wheel itself.
        if (widget->hasFocus())
            return false;
        // The page around the widget scrolls. Qt would hand an ignored wheel on to the
        // parents only when it came from the system; this way any wheel does.
        for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(parent);
            // An ancestor counts if the widget sits inside its viewport. The search runs outwards,
            // so the innermost scroll area gets the wheel.
            if (!area || !area->viewport()->isAncestorOf(widget))
                continue;
            const auto *wheel = static_cast<QWheelEvent *>(event);
            // The position has to be in the receiver's coordinates: for a widget at (40, 200) in
            // the viewport, (5, 5) becomes (45, 205).
            const QPointF at = QPointF(widget->mapTo(area->viewport(), wheel->position().toPoint()));
            QWheelEvent moved(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                              wheel->modifiers(), wheel->phase(), wheel->inverted());
            // sendEvent() delivers before it returns, so an event on the stack is enough.
            QCoreApplication::sendEvent(area->viewport(), &moved);
            return true;
        }
        // With no scroll area around it the widget still must not react: the event is left
        // ignored, and returning true keeps it from the widget.
        event->ignore();
        return true;
    }
};

} // namespace

void guardWheel(QWidget *widget)
{
    // Under WheelFocus the wheel itself would give the widget the focus before the filter runs,
    // and the focus test would then let the event through. StrongFocus still allows Tab and click.
    if (widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
    // Created on the first call and owned by the application object, which must exist by then.
    static WheelGuard *guard = new WheelGuard(qApp);
    widget->installEventFilter(guard);
}

// ---- bindButton ----

void bindButton(QAbstractButton *button, QAction *action)
{
    // An area built without this button (a test, a smaller form) has the action alone.
    if (!button)
        return;
    QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
    // The button is the context object, so the connection ends with it and the lambda cannot touch
    // a deleted button.
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    // changed() reports later changes alone, so the present state is copied once here.
    button->setEnabled(action->isEnabled());
}

// ---- keepShortcutToolTip ----

void setActionTexts(QAction *action, const QString &text, const QString &statusTip)
{
    // Empty text means the caption is to be kept; the status tip is replaced in either case, even
    // by an empty one.
    if (!text.isEmpty())
        action->setText(text);
    action->setStatusTip(statusTip);
}

// Rebuilds the tooltip whenever the action changes, so a new caption or shortcut needs no further
// call. The text "Save" with the shortcut Ctrl+S gives "Save (Ctrl+S)"; several shortcuts are
// separated by commas, and without one the caption stands alone.
void keepShortcutToolTip(QAction *action)
{
    const auto update = [action] {
        QStringList shortcuts;
        for (const QKeySequence &sequence : action->shortcuts())
            shortcuts << sequence.toString(QKeySequence::NativeText);
        const QString text = action->text();
        const QString tip = shortcuts.isEmpty()
                                ? text
                                : text + QStringLiteral(" (") + shortcuts.join(QStringLiteral(", ")) + QLatin1Char(')');
        // Setting it emits changed() again, with nothing left to change.
        if (action->toolTip() != tip)
            action->setToolTip(tip);
    };
    QObject::connect(action, &QAction::changed, action, update);
    update();
}

// ---- PanelScrollArea ----

PanelScrollArea::PanelScrollArea(QWidget *panel, QWidget *parent) : QScrollArea(parent)
{
    // The name is read once, so the panel must have its object name before it is wrapped.
    setObjectName(panel->objectName() + QStringLiteral("Scroll"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(panel);
    // The panel's wishes change with its captions (the language); the dock must hear of it.
    panel->installEventFilter(this);
}

bool PanelScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // A layout request means that the panel's size hint may have changed; updateGeometry() makes
    // the layout around this area ask for sizeHint() again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

QSize PanelScrollArea::sizeHint() const
{
    // QScrollArea caps its hint at a few dozen lines; a panel wants all of its own. Room is
    // kept for a vertical scroll bar, so that a window too low for the panel does not
    // scroll it sideways too.
    if (!widget())
        return QScrollArea::sizeHint();
    // Takes the larger of hint and minimum in each direction. A panel of 200 by 300 with no frame
    // and a scroll bar 16 wide gives 216 by 300.
    const QSize panel = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
    const int frame = 2 * frameWidth();
    return panel + QSize(frame + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this), frame);
}

QSize PanelScrollArea::minimumSizeHint() const
{
    // Far smaller than most panels would ask for, so the window can be made low or narrow and the
    // panel scrolls instead of holding it open.
    return {120, 80};
}
