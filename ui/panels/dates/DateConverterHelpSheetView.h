#pragma once

#include <QFrame>

class QBoxLayout;
class QToolButton;

namespace quillery {

// The date pattern symbols, in a popup under the help button of the two date panels. "Done",
// Escape or a click elsewhere closes it; a click on the button while it is open only closes it.
class DateConverterHelpSheetView final : public QFrame {
    Q_OBJECT

public:
    // Fourteen lines, each ended by a line feed (the last too), as the sheet shows them.
    static const char* const kSymbolList;

    // A popup of the anchor, hidden until popUp().
    explicit DateConverterHelpSheetView(QWidget* anchor);

    // Shows the sheet below the anchor, inside the anchor's screen.
    void popUp();

    // A last row of the column with the "questionmark.circle" button at its trailing edge, which
    // opens its sheet (made at the first click) and closes it. Returns the button.
    static QToolButton* addHelpRow(QBoxLayout* column, QWidget* parent);
    // Whether the sheet of a button from addHelpRow is open.
    [[nodiscard]] static bool isOpen(const QToolButton* button);

private:
    QWidget* anchor_;
};

} // namespace quillery
