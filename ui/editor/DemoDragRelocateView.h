#pragma once

#include "app/ScreenContext.h"
#include "engine/TextActionSeq.h"
#include "ui/editor/DragRelocateDelegate.h"

#include <QWidget>

#include <vector>

class QGroupBox;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace quillery {

class ActionRowView;
class DescriptionEditor;

// The editor's list of actions: the description box while the workflow asks for it, then one row
// per action in a scrolling column. Rows are kept per action and reused when the list changes;
// one that leaves is retired, never deleted at once. The list takes drags of its own rows only,
// and scrolls while a drag nears its top or bottom edge. Main thread.
class DemoDragRelocateView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowSpacing = 4;
    static constexpr int kMinimumWidth = 120;
    // A drag this close to the top or bottom edge scrolls the list.
    static constexpr int kAutoScrollMargin = 32;
    // Time spent making new rows in one turn of the event loop (at least one row is made): a long
    // workflow gets the rest in the following turns, so that opening it never holds the window up.
    static constexpr int kRowMakingMilliseconds = 3;

    DemoDragRelocateView(const ScreenContext& context, TextActionSeqPtr sequence, QWidget* parent = nullptr);
    ~DemoDragRelocateView() override;

    [[nodiscard]] const TextActionSeqPtr& sequence() const { return sequence_; }
    [[nodiscard]] DragRelocateDelegate& dragDelegate() { return drag_; }
    // The widget that takes the drags is named dropTarget. The description box (descriptionBox)
    // exists always; it is shown while the workflow asks for it.
    [[nodiscard]] QWidget* descriptionBox() const;

    // The rows shown, in the workflow's order. While a long workflow's rows are still being made,
    // the actions without one yet are left out.
    [[nodiscard]] std::vector<ActionRowView*> rows() const;
    // False while a long workflow's rows are still being made.
    [[nodiscard]] bool hasAllRows() const { return !fillPending_; }

    // Follows the workflow's fields: the description box's visibility and text.
    void refreshDescription();

signals:
    // Rows came, went or moved (announced once the rows are all made), or a row made controls: the
    // focus chain is to follow.
    void controlsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Brings the rows in line with the workflow's actions, making new ones for at most
    // kRowMakingMilliseconds; the rest follow on the next turn.
    void syncRows();
    ActionRowView* rowAt(QPoint contentPosition) const;
    void autoScroll(QPoint contentPosition);

    ScreenContext context_;
    TextActionSeqPtr sequence_;
    DragRelocateDelegate drag_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QGroupBox* descriptionBox_ = nullptr;
    DescriptionEditor* description_ = nullptr;
    // The rows in order. An action id stands once per occurrence, so a list that holds an id twice
    // still gets a row per entry.
    std::vector<ActionRowView*> rows_;
    QTimer* fillTimer_ = nullptr;
    bool fillPending_ = false;
    // Rows came, went or moved since controlsChanged was last announced.
    bool chainOutdated_ = false;
};

} // namespace quillery
