#pragma once

#include "UiTestSupport.h"

#include "app/RunController.h"
#include "app/WorkflowLibrary.h"
#include "engine/ActionFactory.h"
#include "ui/panels/OptionsPanelFactory.h"

#include <QComboBox>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace quillery::test {

// The names of the panel's rows (widgets named "...Row", nested ones too) that show when the panel
// does, in layout order.
inline QStringList shownRows(const QWidget* panel)
{
    QStringList names;
    for (const QWidget* row : panel->findChildren<QWidget*>())
        if (row->objectName().endsWith(u"Row") && row->isVisibleTo(panel))
            names << row->objectName();
    return names;
}

// Chooses the entry as the user does, so the write and the refresh both take part.
inline void choose(QComboBox* picker, int index)
{
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

// Options panels on real parts: the action stands in a saved workflow that is the active
// sequence, and its panel is built by the factory inside a shown window. Runs are counted by the
// run controller's generations, saves by the library's announcements.
class PanelTest : public UiTest {
protected:
    PanelTest()
    {
        QObject::connect(&manager.library(), &WorkflowLibrary::workflowsSaved, [this] {
            ++saves;
            if (onSave)
                onSave();
        });
    }

    // A new action of the kind, alone in a new saved workflow (after the other actions) that is
    // active, with its runs finished and nothing counted yet.
    template <typename Action>
    std::shared_ptr<Action> addAction(ActionList before = {})
    {
        auto action = std::dynamic_pointer_cast<Action>(makeAction(Action::kind));
        before.push_back(action);
        workflow = sequenceOf(QStringLiteral("Panel"), std::move(before));
        manager.library().setWorkflowsSeqArray({workflow});
        activate(workflow);
        finishRuns();
        resetCounts();
        return action;
    }

    // The action's panel from the factory, shown in a window of that width.
    template <typename Panel = QWidget>
    Panel* show(TextAction& action, int width = 420)
    {
        host = std::make_unique<QWidget>();
        host->resize(width, 300);
        auto* column = new QVBoxLayout(host.get());
        QWidget* built = createOptionsPanel(action, manager.screenContext(), host.get());
        column->addWidget(built);
        column->addStretch(1);
        host->show();
        QApplication::processEvents();
        auto* typed = dynamic_cast<Panel*>(built);
        EXPECT_NE(typed, nullptr) << "the panel is a " << built->metaObject()->className();
        return typed;
    }

    int runs() const { return int(manager.runs().runIdentifier().generation() - runsBefore_); }
    void resetCounts()
    {
        runsBefore_ = manager.runs().runIdentifier().generation();
        saves = 0;
    }

    TextActionSeqPtr workflow;
    std::unique_ptr<QWidget> host;
    int saves = 0;
    // Called at each save, after the count.
    std::function<void()> onSave;

private:
    quint64 runsBefore_ = 0;
};

} // namespace quillery::test
