#include "ui/components/AppWideShortcut.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace quillery {

namespace {

// Adds the action to each window as it shows; lives as long as the action.
class WindowJoiner final : public QObject {
public:
    explicit WindowJoiner(QAction& action) : QObject(&action), action_(action) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || widget->actions().contains(&action_))
            return false;
        // A menu would list the action among its entries.
        switch (widget->windowType()) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
            widget->addAction(&action_);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QAction& action_;
};

} // namespace

void makeShortcutAppWide(QAction& action)
{
    action.setShortcutContext(Qt::ApplicationShortcut);
    if (!action.findChild<WindowJoiner*>(QString(), Qt::FindDirectChildrenOnly))
        new WindowJoiner(action);
}

} // namespace quillery
