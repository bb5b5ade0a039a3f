#pragma once

#include "app/ScreenContext.h"
#include "engine/TextActionType.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quillery {

class TextAction;

// The options panel of an action, shown inside its row of the workflow editor while the row is
// open. The panel edits the action in place; it keeps only a guarded pointer to it, so an action
// that goes away while its panel is shown leaves a panel that does nothing.

// A new panel for the action's kind, owned by parent. Never null. Building it writes, runs and
// saves nothing. The kinds whose class has no options, and an unknown action, share the notice
// panel.
[[nodiscard]] QWidget* createOptionsPanel(TextAction& action, const ScreenContext& context, QWidget* parent);

// Makes panels in place of the kinds' own while an instance lives (tests count and inspect
// them). Main thread; one at a time.
class ScopedOptionsPanelFactory {
public:
    using Factory = std::function<QWidget*(TextAction&, const ScreenContext&, QWidget*)>;
    explicit ScopedOptionsPanelFactory(Factory factory);
    ~ScopedOptionsPanelFactory();
    ScopedOptionsPanelFactory(const ScopedOptionsPanelFactory&) = delete;
    ScopedOptionsPanelFactory& operator=(const ScopedOptionsPanelFactory&) = delete;
};

// "No options for this action", centred in grey: the whole panel of a kind without options.
class ActionWithNoOptionsPanelView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString kText = QStringLiteral("No options for this action");

    ActionWithNoOptionsPanelView(TextAction& action, const ScreenContext& context, QWidget* parent = nullptr);

    [[nodiscard]] TextAction* action() const { return action_; }

private:
    QPointer<TextAction> action_;
};

} // namespace quillery
