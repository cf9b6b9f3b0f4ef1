#pragma once

// What a window test reaches: the form's controls by name and the areas of the window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QUndoStack>

#include "core/document/framedocument.h"
#include "engine/robotsession.h"
#include "tests/support/formchild.h"
#include "window/components.h"
#include "window/documentsession.h"
#include "window/frameeditor.h"
#include "window/frametablemodel.h"
#include "window/languagecontroller.h"
#include "window/mainwindow.h"
#include "window/motiontools.h"
#include "window/notifier.h"
#include "window/portpanel.h"
#include "window/posepreview.h"
#include "window/poseview.h"
#include "window/robotactions.h"
#include "window/servopanel.h"

// The panels of the form whose captions switch language: the servo panel, the frames
// and the slots.
inline QList<QWidget *> formPanels(const QObject &window)
{
    return {formWidget<QWidget>(window, "servoPanel"), formWidget<QWidget>(window, "framesPanel"),
            formWidget<QWidget>(window, "slotPanel")};
}
