/*
 * Keeps one static table that pairs the object names of actions with language keys, and answers
 * every question about those texts from it. A lookup by name yields an entry, from which the
 * caption key is read directly while the status key is built from the name. Applying a language
 * walks the widget tree and pushes the translated strings into the actions found there. The two
 * list functions walk the same table, so a new row reaches all of them without further code.
 */
#include "window/actiontexts.h"

#include <QAction>
#include <QObject>

#include "window/languagecontroller.h"

namespace {

struct Entry
{
    const char *name;
    const char *textKey; // null: the text is set where the state is known
};

const Entry kActions[] = {
    // File
    {"actionNew", "action_new"},
    {"actionOpen", "action_open"},
    {"actionAppend", "action_append"},
    {"actionSave", "action_save"},
    {"actionSaveAs", "action_save_as"},
    {"actionQuit", "action_quit"},
    // Edit
    {"actionUndo", nullptr},
    {"actionRedo", nullptr},
    {"actionCut", "action_cut"},
    {"actionCopy", "action_copy"},
    {"actionPaste", "action_paste"},
    {"actionDuplicate", "action_duplicate"},
    {"actionMirror", "action_mirror"},
    {"actionDelete", "action_delete"},
    {"actionMoveUp", "action_move_up"},
    {"actionMoveDown", "action_move_down"},
    {"actionSelectAll", "action_select_all"},
    {"actionGenerateGait", "action_generate_gait"},
    {"actionSmooth", "action_smooth"},
    {"actionChangeSpeed", "action_change_speed"},
    {"actionSetDuration", "action_set_duration"},
    // Robot
    {"actionConnect", nullptr},
    {"actionReadPositions", "action_read_positions"},
    {"actionResetServos", "action_reset_servos"},
    {"actionReadOffsets", "action_read_offsets"},
    {"actionSaveOffsets", "action_save_offsets"},
    {"actionDownload", "action_download"},
    {"actionRunSlot", "action_run_slot"},
    {"actionStop", "action_stop"},
    {"actionRunOnline", nullptr},
    {"actionEraseSlot", "action_erase_slot"},
    {"actionEraseAll", "action_erase_all"},
    {"actionFetchSlot", "fetch_slot"},
    {"actionRefreshSlots", "action_refresh_slots"},
    // View
    {"actionPreview", "action_preview"},
    {"actionPreviewPlay", nullptr},
    {"actionShowServoPanel", nullptr},
    {"actionShowFramePanel", nullptr},
    {"actionShowPoseView", nullptr},
    {"actionShowSlotPanel", nullptr},
    {"actionShowMessageLog", nullptr},
    {"actionShowToolBar", "action_show_toolbar"},
    {"actionResetLayout", "action_reset_layout"},
    // Help
    {"actionShortcuts", "action_shortcuts"},
    {"actionCopyDiagnostics", "action_copy_diagnostics"},
    {"actionAbout", "action_about"},
};

// Scans the table in order and compares the whole name, case included. The result points into the
// static table, so it stays valid; null means the name is not listed, as for an action without an
// object name.
const Entry *find(const QString &name)
{
    for (const Entry &entry : kActions) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

} // namespace

namespace ActionTexts {

QString statusKey(const QString &objectName)
{
    // For example, "actionNew" gives "status_actionNew", whether or not the entry has a textKey.
    return find(objectName) ? QStringLiteral("status_") + objectName : QString();
}

void apply(QObject *root, const QString &language)
{
    // The search is recursive but leaves out root itself. root is dereferenced at once, so it must
    // not be null.
    const auto actions = root->findChildren<QAction *>();
    for (QAction *action : actions) {
        const Entry *entry = find(action->objectName());
        if (!entry)
            continue;
        // Without this test a change of language would overwrite captions such as that of
        // actionUndo, which depend on the current state.
        if (entry->textKey)
            action->setText(LanguageController::message(language, QLatin1String(entry->textKey), QString()));
        action->setStatusTip(LanguageController::message(language, statusKey(action->objectName()), QString()));
    }
}

QStringList actionNames()
{
    QStringList names;
    for (const Entry &entry : kActions)
        names << QLatin1String(entry.name);
    return names;
}

QStringList keys()
{
    QStringList list;
    for (const Entry &entry : kActions) {
        // An entry without a textKey adds one key instead of two: actionUndo adds just
        // "status_actionUndo".
        if (entry.textKey)
            list << QLatin1String(entry.textKey);
        list << statusKey(QLatin1String(entry.name));
    }
    return list;
}

} // namespace ActionTexts
