#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "core/document/actioninfo.h"
#include "core/document/posemath.h"

class FrameCommand;
class FrameDocument;
class FrameTableModel;
class LanguageController;
class Notifier;
class NumberEdit;
class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QModelIndex;
class QPoint;
class QTableView;
class QUndoStack;
class RobotSession;

// The frame table and its buttons: adding, inserting, updating, deleting and moving
// frames, the clipboard, the selection and the marker, loading a frame into the servo
// panel, and the total time. Every change of the frames is an undo step on the stack,
// made through the document.
class FrameEditor : public QObject
{
    Q_OBJECT
public:
    struct Widgets
    {
        QTableView *table = nullptr;
        NumberEdit *durationEdit = nullptr; // the action time of new frames
        QLabel *totalTime = nullptr;
        QAbstractButton *addButton = nullptr;
        QAbstractButton *updateButton = nullptr;
        QAbstractButton *insertButton = nullptr;
        QAbstractButton *deleteButton = nullptr;
        QAbstractButton *deleteAllButton = nullptr;
        QAbstractButton *moveUpButton = nullptr;
        QAbstractButton *moveDownButton = nullptr;
    };
    // The servo panel's values, which new frames take.
    using PoseSource = std::function<ServoPose()>;

    FrameEditor(const Widgets &widgets, FrameDocument &document, QUndoStack &undoStack, RobotSession &session,
                Notifier &notifier, const LanguageController &language, PoseSource pose, QObject *parent = nullptr);
    ~FrameEditor() override;

    FrameTableModel &model() const { return *m_model; }
    QTableView *table() const { return m_widgets.table; }
    int currentRow() const;
    // The rows selected in the table, sorted; the current row when none is selected.
    QList<int> selectedRows() const;
    // true while no edit may happen: the robot is being sent these rows.
    bool refusesEdits() const;

    QAction *addFrameAction() const { return m_addFrame; }
    QAction *insertFrameAction() const { return m_insertFrame; }
    QAction *updateFrameAction() const { return m_updateFrame; }
    QAction *deleteAllFramesAction() const { return m_deleteAll; }
    QAction *copyAction() const { return m_copy; }
    QAction *cutAction() const { return m_cut; }
    QAction *pasteAction() const { return m_paste; }
    QAction *duplicateAction() const { return m_duplicate; }
    QAction *mirrorAction() const { return m_mirror; }
    QAction *deleteAction() const { return m_delete; }
    QAction *moveUpAction() const { return m_moveUp; }
    QAction *moveDownAction() const { return m_moveDown; }
    QAction *selectAllAction() const { return m_selectAll; }
    // The menu the table shows on a right click.
    void setContextMenu(QMenu *menu);

public Q_SLOTS:
    // A frame of the sliders' values and the action time: at the end, before the current
    // row, or in place of it.
    void addFrame();
    void insertFrame();
    void updateFrame();
    // A frame of the given positions and the action time, at the end.
    void appendFrame(const ServoPose &positions);
    void deleteFrame();
    void deleteAllFrames();
    void moveUp();
    void moveDown();
    void copyFrames();
    void cutFrames();
    void pasteFrames();
    void duplicateFrames();
    void mirrorFrames();
    void selectAll();

    // Makes the change a step of the undo stack (which runs it) and shows its row.
    void pushEdit(FrameCommand *command);
    // Makes row current, selected and marked, when it is one.
    void showRow(int row);
    // The same, without asking whether row exists: -1 only clears the marker.
    void setCurrentRow(int row);
    // Selects the rows first to last, the first one current and marked.
    void selectRows(int first, int last);
    // Loads the frame into the servo panel (frameLoaded()) and its duration into the
    // action time field.
    void loadFrame(int row);
    // Whether frames may be taken from the servo panel's values.
    void setSliderFramesEnabled(bool enabled);
    // Enables what may act now: on the rows there are, outside an online run.
    void updateActions();
    void retranslate();

Q_SIGNALS:
    // A frame was loaded: the servo panel takes its positions (and so does the robot).
    void frameLoaded(const ServoPose &positions);
    // The current row moved, or its frame changed; -1 when there is none.
    void currentFrameChanged(int row);

private:
    void clicked(const QModelIndex &index);
    void cellRefused(const QString &text, const QString &range);
    // The frame of the action time and positions; none, with the reason told, when the
    // action time is no number.
    std::optional<ActionInfo> fieldsFrame(const ServoPose &positions);
    void showMenu(const QPoint &position);
    void updateTotal();
    void keepColumnsReadable();
    QString message(const QString &key, const QString &value = QString()) const;

    Widgets m_widgets;
    FrameDocument &m_document;
    QUndoStack &m_undoStack;
    RobotSession &m_session;
    Notifier &m_notifier;
    const LanguageController &m_language;
    PoseSource m_pose;
    FrameTableModel *m_model = nullptr;
    QMenu *m_menu = nullptr;
    bool m_sliderFrames = true;
    QAction *m_addFrame = nullptr;
    QAction *m_insertFrame = nullptr;
    QAction *m_updateFrame = nullptr;
    QAction *m_deleteAll = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_cut = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_duplicate = nullptr;
    QAction *m_mirror = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_moveUp = nullptr;
    QAction *m_moveDown = nullptr;
    QAction *m_selectAll = nullptr;
};
