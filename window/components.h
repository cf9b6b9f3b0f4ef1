#pragma once

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QLineEdit>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

class QLabel;

// A combo box that reports a press before its list opens: the owner refreshes the
// items in its clicked() slot, and the list opens on release.
class ComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);
    void showPopup() override;
    void showItems();

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A spin box that reports only changes made by the user. A number typed outside its range
// is shown as typed, and taken as the nearest end of the range (clamped()).
class SpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit SpinBox(QWidget *parent = nullptr);
    bool pressed = false;
    QValidator::State validate(QString &text, int &position) const override;
    void fixup(QString &text) const override;

Q_SIGNALS:
    void valueNeedChange();
    // typed lay outside the range: the box holds value, the end of the range nearest to it.
    void clamped(double typed, double value) const;

private Q_SLOTS:
    void customValueChanged(double value);
    void customValueEdit();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// The duration field: digits only, stepped by the arrow keys and the wheel.
class NumberEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit NumberEdit(const QString &initialValue = QString(), int maxValue = 30000, int minValue = 30,
                        QWidget *parent = nullptr);
    explicit NumberEdit(QWidget *parent) : NumberEdit(QString(), 30000, 30, parent) {}
    int maxValue;
    int minValue;
    void addValue();
    void minusValue();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

// The painted on/off switch.
class SwitchButton : public QWidget
{
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);
    bool state = false;

Q_SIGNALS:
    void stateChangeSignal(bool state);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// The transient notification shown for 2000 ms.
class ToastTip : public QDialog
{
    Q_OBJECT
public:
    ToastTip();
    void showText(const QString &kind, const QString &text);
    void timeOutSignal();

    bool isShow = false;
    QLabel *statusImg = nullptr;
    QLabel *tipLabel = nullptr;
    int border_width = 20;
    QTimer *timer = nullptr;
    QString kind; // the kind of the message last shown

protected:
    void paintEvent(QPaintEvent *event) override;
};

// No cell of a view using it can be edited.
class ReadOnlyDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

// Cells edited through a line edit that accepts whole numbers from min_val to max_val. The
// editor names the range in its tooltip; a number outside it keeps the editor open with the
// range shown, Escape gives up, and leaving the cell keeps the value it had (refused()).
class RangeValidatorDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    RangeValidatorDelegate(int min_val, int max_val, QObject *parent = nullptr);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // The range in words; "%1" and "%2" take its ends.
    void setRangeFormat(const QString &format) { m_rangeFormat = format; }
    QString rangeText() const;
    int min_val;
    int max_val;

Q_SIGNALS:
    // The editor was left with text outside the range: the cell kept its value.
    void refused(const QString &text, const QString &range) const;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QString m_rangeFormat = QStringLiteral("%1 – %2");
};

// Servo slider: white pill with a dark passed part. The arrow keys step it by 1, Page Up
// and Page Down by 10; a drag with Shift held moves it a tenth as far.
class Slider : public QSlider
{
    Q_OBJECT
public:
    explicit Slider(QWidget *parent = nullptr);
    static constexpr int fineDragDivisor = 10;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int m_fineFromX = 0;
    int m_fineFromValue = 0;
    bool m_fine = false;
};

// Deviation slider: as Slider on a transparent background.
class DevSlider : public QSlider
{
    Q_OBJECT
public:
    explicit DevSlider(QWidget *parent = nullptr);
};

class QAbstractButton;
class QAction;

// The wheel turns the widget's value only while it has the keyboard focus; otherwise it
// scrolls whatever holds the widget, so that scrolling a panel never moves a servo on the
// way. Also makes the widget take focus by click or Tab, not by the wheel.
void guardWheel(QWidget *widget);

// The button triggers the action and follows its enabled state: one command, two faces.
// A null button is allowed: then the action stands alone.
void bindButton(QAbstractButton *button, QAction *action);

// Sets the action's text (unless text is empty: its owner sets it with its state) and its
// status tip, which says what the action does.
void setActionTexts(QAction *action, const QString &text, const QString &statusTip);

// The action's tooltip follows its text and names its shortcuts: "Undo Move Up (Ctrl+Z)".
void keepShortcutToolTip(QAction *action);

// A panel in a dock: as large as the panel wants, and scrolling only where the window is
// smaller than that, so that every control stays reachable on a small screen.
class PanelScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit PanelScrollArea(QWidget *panel, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
