#pragma once

#include "app/AppManager.h"

#include <QImage>
#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class QMenu;
class QWidget;

namespace quillery {
class ActionSeqDetailView;
class MainWindow;
}

namespace quillery::tour {

// What a shot is taken in: the appearance is applied and the state is fresh for each shot.
struct TourContext {
    bool dark = false;
    // The window's width; the height follows the window's proportions.
    int width = 600;
    AppManager* manager = nullptr;
};

struct TourShot {
    QString name;
    // Takes the picture; a null image skips the shot.
    std::function<QImage(TourContext&)> take;
    // Shots that look the same at every width are taken at one.
    bool perWidth = true;
};

// Adds shots to the tour; files of shots call it from a static initialiser.
bool registerTourShots(std::vector<TourShot> shots);

// Lets runs finish and the window settle.
void settle(AppManager& manager);

struct EditorScreen {
    MainWindow* window = nullptr;
    ActionSeqDetailView* editor = nullptr;
};

// The window with the side menu open on the editor of the sequence, as a list row opens it.
EditorScreen openEditor(TourContext& context, const TextActionSeqPtr& sequence);

// An editable workflow of new actions of those kinds.
TextActionSeqPtr workflowOf(const QString& name, std::initializer_list<TextActionType> kinds);

// Draws a separate top-level window's picture (a menu, a popup, a dialog) at at in picture, in a
// thin frame, as the user sees it over the window.
void drawFramed(QImage& picture, const QPixmap& drawn, QPoint at);

// The window's picture with the menu opened under the anchor, drawn inside the window (a menu is
// a window of its own); the menu is closed again.
[[nodiscard]] QImage grabWithMenu(QWidget* window, QMenu* menu, QWidget* anchor);

// The window's picture with a dialog (a separate top-level window) drawn over its centre, as the
// user sees a window-modal dialog.
[[nodiscard]] QImage grabWithDialog(QWidget* window, QWidget* dialog);

} // namespace quillery::tour
