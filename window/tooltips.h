#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Sets the tooltip of every control of the form that has one to its text in language
// lang ("cn" or "en"). Controls are found by object name; the direction letters beside
// the servo boxes by the caption they show, in either language. Call it again whenever
// the language changes.
void applyToolTips(QWidget *form, const QString &lang);

// The language key of widget's tooltip; empty when it has none.
QString toolTipKey(const QWidget *widget);

// Every key that applyToolTips looks up.
QStringList toolTipKeys();
