#pragma once

#include "app/AppManager.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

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

// The window's picture with a dialog (a separate top-level window) drawn over its centre, as the
// user sees a window-modal dialog.
[[nodiscard]] QImage grabWithDialog(QWidget* window, QWidget* dialog);

} // namespace quillery::tour
