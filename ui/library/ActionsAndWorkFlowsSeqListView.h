#pragma once

#include "app/ScreenContext.h"
#include "app/SeqType.h"
#include "engine/TextActionSeq.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace quillery {

class NavigationStack;
class SeqFilterModel;
class SeqListView;
class SeqRowDelegate;
class ShareMenu;
class SheetHost;
class WorkflowListModel;

// The root page of the side menu: the built-in one-action sequences and the user's workflows, one
// list at a time, chosen by the tab bar at the bottom (AppManager's activeSeqType). Each list has
// a search field; a row opens the sequence's editor on the menu's navigation stack.
class ActionsAndWorkFlowsSeqListView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isShowingSettings READ isShowingSettings WRITE setIsShowingSettings NOTIFY isShowingSettingsChanged)
    Q_PROPERTY(bool isShowingWishView READ isShowingWishView WRITE setIsShowingWishView NOTIFY isShowingWishViewChanged)

public:
    static constexpr int kPadTabBarHeight = 45;
    static constexpr int kPhoneTabBarHeight = 48;

    // Puts itself on the stack as its root page.
    ActionsAndWorkFlowsSeqListView(const ScreenContext& context, NavigationStack& stack, QWidget* parent = nullptr);
    ~ActionsAndWorkFlowsSeqListView() override;

    [[nodiscard]] QString title() const;

    bool isShowingSettings() const { return isShowingSettings_; }
    void setIsShowingSettings(bool showing);
    bool isShowingWishView() const { return isShowingWishView_; }
    void setIsShowingWishView(bool showing);

    [[nodiscard]] bool isEditing() const;
    void setEditing(bool editing);

    // The sequence in a row of the displayed list; null outside it.
    [[nodiscard]] TextActionSeqPtr displayedSequence(SeqType list, int row) const;
    // Opens the sequence's editor on top of the list.
    void openEditor(const TextActionSeqPtr& sequence);
    // The context menu of a displayed row, popped up at the position; null outside the list.
    QMenu* openContextMenu(SeqType list, int row, const QPoint& globalPosition);
    // Asks whether to delete the workflow of a displayed row (the alert of the context menu's
    // "Delete"); a row outside the list asks nothing.
    void requestDeleteDisplayedWorkflow(int row);
    // Moves a displayed workflow so that it ends up at `to` and saves; false (nothing moved) while
    // the list is searched, either row lies outside it or the list takes no change.
    bool moveDisplayedWorkflow(int from, int to);
    // Exports the workflow to a file and offers it in the share menu at the position.
    void exportWorkflow(const TextActionSeqPtr& workflow, const QPoint& globalPosition);
    // The search of the displayed list takes the focus, its text selected: a closed menu opens (it
    // takes the focus away as it does) and an open editor goes back to the list.
    void focusSearch(Qt::FocusReason reason);

signals:
    void isShowingSettingsChanged();
    void isShowingWishViewChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct ListPage;
    QWidget* makePage(SeqType list);
    ListPage& page(SeqType list) const;
    QLineEdit* searchField(SeqType list) const;
    SeqListView* listView(SeqType list) const;
    SeqFilterModel* filter(SeqType list) const;
    void activeSeqTypeChanged();
    void currentPageChanged(QWidget* page);
    void pushActiveChanged();
    bool isPadLayout() const;
    void updateTabBarHeight();
    void updateMovable();
    void closeEditorWhenItsSequenceLeft();
    void activate(SeqType list, const QModelIndex& index);
    // Highlights a search's first match, or without a search the active sequence's row.
    void highlight(SeqType list);
    void openHighlighted(SeqType list);

    ScreenContext context_;
    NavigationStack& stack_;
    std::unique_ptr<ListPage> actions_;
    std::unique_ptr<ListPage> workflows_;
    QStackedWidget* pages_ = nullptr;
    QWidget* tabArea_ = nullptr;
    QTabBar* tabBar_ = nullptr;
    QWidget* leading_ = nullptr;
    QToolButton* settingsButton_ = nullptr;
    QToolButton* editButton_ = nullptr;
    QToolButton* createButton_ = nullptr;
    QPushButton* requestButton_ = nullptr;
    ShareMenu* shareMenu_ = nullptr;
    SheetHost* sheets_ = nullptr;
    QPointer<QWidget> watchedWindow_;
    QPointer<QWidget> openEditor_;
    TextActionSeqPtr openSequence_;
    QWidget* lastTop_ = nullptr;
    bool pushing_ = false;
    bool isShowingSettings_ = false;
    bool isShowingWishView_ = false;
};

} // namespace quillery
