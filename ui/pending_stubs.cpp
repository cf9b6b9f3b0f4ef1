// TEMPORARY: placeholders so the program links while the widgets are written. Delete this file when components.cpp exists.
#include "ui/components.h"
// These are the same class members that window/components.cpp defines, and a program may hold one
// definition of each, so the two files cannot be linked together.
ComboBox::ComboBox(QWidget *p) : QComboBox(p) {}
// The empty override replaces QComboBox's own, so a request to open the list does nothing.
void ComboBox::showPopup() {}
void ComboBox::showItems() {}
void ComboBox::mousePressEvent(QMouseEvent *) {}
void ComboBox::mouseReleaseEvent(QMouseEvent *) {}
SpinBox::SpinBox(QWidget *p) : QDoubleSpinBox(p) {}
void SpinBox::customValueChanged(double) {}
void SpinBox::customValueEdit() {}
void SpinBox::mousePressEvent(QMouseEvent *) {}
void SpinBox::mouseReleaseEvent(QMouseEvent *) {}
// The initial text is dropped and the field starts empty. The upper limit comes first: (30000, 30)
// gives maxValue 30000 and minValue 30.
NumberEdit::NumberEdit(const QString &, int a, int b, QWidget *p) : QLineEdit(p), maxValue(a), minValue(b) {}
void NumberEdit::addValue() {}
void NumberEdit::minusValue() {}
void NumberEdit::keyPressEvent(QKeyEvent *) {}
void NumberEdit::wheelEvent(QWheelEvent *) {}
SwitchButton::SwitchButton(QWidget *p) : QWidget(p) {}
void SwitchButton::mousePressEvent(QMouseEvent *) {}
void SwitchButton::paintEvent(QPaintEvent *) {}
ToastTip::ToastTip() {}
void ToastTip::showText(const QString &, const QString &) {}
void ToastTip::timeOutSignal() {}
void ToastTip::paintEvent(QPaintEvent *) {}
// A null editor tells the view that the cell cannot be edited.
QWidget *ReadOnlyDelegate::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const { return nullptr; }
void ReadOnlyDelegate::setEditorData(QWidget *, const QModelIndex &) const {}
void ReadOnlyDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const {}
// The lower limit comes first here, the reverse of NumberEdit's order.
RangeValidatorDelegate::RangeValidatorDelegate(int a, int b, QObject *p) : QStyledItemDelegate(p), min_val(a), max_val(b) {}
QWidget *RangeValidatorDelegate::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const { return nullptr; }
Slider::Slider(QWidget *p) : QSlider(p) {}
DevSlider::DevSlider(QWidget *p) : QSlider(p) {}
