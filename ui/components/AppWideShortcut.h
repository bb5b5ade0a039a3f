#pragma once

class QAction;

namespace quillery {

// Makes the action's shortcut work in every window of the application, the modal dialogs and
// sheets among them: Qt fires no shortcut of a window that a modal dialog blocks, so the action
// takes the application's context and joins each window (not the menus and other popups) as it
// shows. For the few commands that must answer everywhere, Quit above all. Main thread.
void makeShortcutAppWide(QAction& action);

} // namespace quillery
