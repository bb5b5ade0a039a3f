#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quillery {

// A name field inside an alert.
struct AlertTextField {
    QString text;
    QString placeholder;
    // Capitalise the first letter of each sentence as the user types.
    bool capitalizeSentences = false;
};

enum class AlertButtonRole {
    Default,
    Cancel,
    // Does what cannot be undone: shown as such, and never pressed by Enter (Cancel is then the
    // default button).
    Destructive,
};

struct AlertButton {
    QString title;
    AlertButtonRole role = AlertButtonRole::Default;
    // Called once when the button closes the alert, with the field's text as it stands, or nothing
    // when the alert has no field or the field could not be read.
    std::function<void(const std::optional<QString>& fieldText)> handler;
};

// A modal alert: a title, a message, at most one text field and its buttons in display order.
struct Alert {
    QString title;
    QString message;
    std::optional<AlertTextField> textField;
    std::vector<AlertButton> buttons;
};

// "Cancel": closes the alert and does nothing else.
[[nodiscard]] AlertButton cancelAlertButton();

// Asks before deleting what cannot be brought back: the title, the question with the name of what
// goes quoted on a line of its own (no line for an empty name), then "Delete", destructive, so that
// Enter and Esc answer "Cancel", and "Cancel". onDelete runs only for "Delete".
[[nodiscard]] Alert deletionAlert(const QString& title, const QString& question, const QString& name,
                                  std::function<void()> onDelete);

// Shows the application state's alerts over the main window. The screens install the real one;
// without a presenter (no window yet, a program without screens) no alert is shown and no button
// handler ever runs.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert, animated, and calls the pressed button's handler when it closes. Called on
    // the main thread; handlers run there too.
    virtual void present(Alert alert) = 0;
};

} // namespace quillery
