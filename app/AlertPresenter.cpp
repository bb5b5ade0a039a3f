/*
 * Builds the stock Cancel button and the confirmation alert for deletions. Each button carries its
 * own handler, which the presenter calls once when that button closes the alert.
 */
#include "app/AlertPresenter.h"

#include "app/AppLogging.h"

namespace quillery {

AlertButton cancelAlertButton()
{
    return {QStringLiteral("Cancel"), AlertButtonRole::Cancel,
            [](const std::optional<QString>&) { qCDebug(lcApp) << "Cancel"; }};
}

Alert deletionAlert(const QString& title, const QString& question, const QString& name, std::function<void()> onDelete)
{
    Alert alert{title, question, std::nullopt, {}};
    // With an empty name no line is added; otherwise the name goes in curly quotes on a new line
    // below the question.
    if (!name.isEmpty())
        alert.message += QStringLiteral("\n\u201C") + name + QStringLiteral("\u201D");
    alert.buttons.push_back({QStringLiteral("Delete"), AlertButtonRole::Destructive,
                             [onDelete = std::move(onDelete)](const std::optional<QString>&) { onDelete(); }});
    alert.buttons.push_back(cancelAlertButton());
    return alert;
}

} // namespace quillery
