// The tour's shots of the shared components: every icon, an alert and the review prompt.

#include "ScreenshotTour.h"

#include "ui/components/ColorTable.h"
#include "ui/components/IconLibrary.h"
#include "ui/window/ReviewPromptDialog.h"
#include "ui/components/WindowAlertPresenter.h"
#include "ui/window/MainWindow.h"

#include "engine/TextActionType.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace quillery::tour {

namespace {

// Every icon twice: as the screens draw it in the text colour, and white on its tile as the lists
// draw a workflow's icon; the kinds' icons with their names below.
QImage iconSheet(TourContext& context)
{
    const QPalette palette = QApplication::palette();
    // App images come before symbols, matching the "app images first" header drawn below.
    QStringList names = IconLibrary::appImageNames() + IconLibrary::symbolNames();
    const int columns = 8;
    const QSize cell(150, 74);
    // Rounds up, so for example 50 names need (50 + 7) / 8 = 7 rows.
    const int rows = int((names.size() + columns - 1) / columns);
    // Doubling the pixel size and setting a device pixel ratio of 2 lets all painting use logical
    // coordinates at twice the resolution; the extra 40 logical pixels are the header band.
    QImage sheet(QSize(columns * cell.width(), rows * cell.height() + 40) * 2, QImage::Format_ARGB32);
    sheet.setDevicePixelRatio(2);
    sheet.fill(palette.color(QPalette::Window));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = QApplication::font();
    font.setPointSizeF(7.5);
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(QRect(10, 0, columns * cell.width(), 36), Qt::AlignVCenter,
                     QStringLiteral("Icons (%1) — app images first").arg(names.size()));
    painter.drawPixmap(QRect(columns * cell.width() - 44, 2, 36, 36), IconLibrary::appIcon().pixmap(QSize(36, 36), 2.0));
    const QStringList swatches = ColorTable::swatchNames();
    for (int i = 0; i < names.size(); ++i) {
        // Cells fill row by row below the header: index 9 is column 1, row 1, at (150, 40 + 74) =
        // (150, 114).
        const QPoint origin((i % columns) * cell.width(), 40 + (i / columns) * cell.height());
        const QString& name = names[i];
        painter.drawPixmap(origin + QPoint(28, 8),
                           IconLibrary::pixmap(name, palette.color(QPalette::WindowText), QSize(22, 22), 2));
        QPainterPath tile;
        tile.addRoundedRect(QRectF(origin + QPoint(84, 6), QSizeF(27, 27)), 6, 6);
        // Tile colours cycle through the swatches by index, so the same colour recurs every
        // swatches.size() icons.
        painter.fillPath(tile, ColorTable::tileColor(swatches[i % swatches.size()], context.dark));
        // The 18-pixel white glyph is inset 4 pixels into the 27-pixel tile: 84 + 4 = 88 and 6 + 4
        // = 10.
        painter.drawPixmap(origin + QPoint(88, 10), IconLibrary::pixmap(name, Qt::white, QSize(18, 18), 2));
        painter.setPen(palette.color(QPalette::WindowText));
        painter.drawText(QRect(origin + QPoint(2, 38), QSize(cell.width() - 4, 34)), Qt::AlignHCenter | Qt::TextWordWrap,
                         name);
    }
    return sheet;
}

// The window with a message in it, so that a dialog has something to sit on.
MainWindow* windowFor(const TourContext& context)
{
    auto* window = new MainWindow;
    // The window is deleted when it is closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Height keeps a 1100:720 ratio with a floor of 480: width 1100 gives 720, while width 600
    // gives 392 and so 480.
    window->resize(context.width, context.width * 720 / 1100 < 480 ? 480 : context.width * 720 / 1100);
    auto* label = new QLabel(QStringLiteral("Quillery"));
    label->setAlignment(Qt::AlignCenter);
    window->setRoot(label);
    window->show();
    QApplication::processEvents();
    return window;
}

QImage renameAlert(TourContext& context)
{
    MainWindow* window = windowFor(context);
    WindowAlertPresenter presenter(window);
    Alert alert;
    alert.title = QStringLiteral("Rename Workflow");
    alert.message = QStringLiteral("Please give new name");
    alert.textField = AlertTextField{QStringLiteral("Clean Up Text"), QStringLiteral("Workflow name"), true};
    alert.buttons.push_back({QStringLiteral("OK"), AlertButtonRole::Default, {}});
    alert.buttons.push_back({QStringLiteral("Cancel"), AlertButtonRole::Cancel, {}});
    presenter.present(std::move(alert));
    // Captures the window together with the dialog the presenter has shown over it.
    return grabWithDialog(window, presenter.currentDialog());
}

QImage deleteAlert(TourContext& context)
{
    MainWindow* window = windowFor(context);
    WindowAlertPresenter presenter(window);
    Alert alert;
    alert.title = QStringLiteral("Delete Workflow");
    alert.message = QStringLiteral("Are you sure you want to delete workflow?\n\u201CClean Up Pasted Text\u201D");
    alert.buttons.push_back({QStringLiteral("Delete"), AlertButtonRole::Destructive, {}});
    alert.buttons.push_back({QStringLiteral("Cancel"), AlertButtonRole::Cancel, {}});
    presenter.present(std::move(alert));
    return grabWithDialog(window, presenter.currentDialog());
}

QImage reviewPrompt(TourContext& context)
{
    MainWindow* window = windowFor(context);
    ReviewPromptDialog prompt(window, QUrl(QStringLiteral("https://example.org/quillery")));
    prompt.requestReview();
    return grabWithDialog(window, prompt.currentDialog());
}

// Registers the shots during static initialisation; the bool exists only so that the call runs.
const bool registered = registerTourShots({
    {QStringLiteral("icons"), iconSheet, false},
    {QStringLiteral("alert-rename"), renameAlert},
    {QStringLiteral("alert-delete"), deleteAlert},
    {QStringLiteral("review-prompt"), reviewPrompt},
});

} // namespace

} // namespace quillery::tour
