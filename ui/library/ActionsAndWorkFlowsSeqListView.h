#pragma once

#include "app/ScreenContext.h"
#include "app/SeqType.h"
#include "engine/TextActionSeq.h"

#include <QListView>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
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
class ShareMenu;
class SheetHost;
class WorkflowListModel;

// Narrows a list of sequences to those whose name contains the query, both lower-cased in the
// root locale. The query is used as typed (not trimmed); an empty one lets every row through.
class SeqFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setQuery(const QString& query);
    [[nodiscard]] const QString& query() const { return query_; }
    // Whether rows can be dragged within the list.
    void setMovable(bool movable);

    [[nodiscard]] static bool matches(const QString& name, const QString& lowerCasedQuery);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    // A drop is only ever a move within the list, which the list's view hands to the library.
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString query_;
    QString lowerCasedQuery_;
    bool movable_ = false;
};

// Paints the rows of both lists with TextActionItemView or WorkflowItemView; in edit mode each row
// also gets a delete control at its leading edge and a handle at its trailing edge.
class SeqRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kControlSize = 20;

    SeqRowDelegate(bool actionRows, QObject* parent = nullptr);

    void setEditing(bool editing) { editing_ = editing; }
    [[nodiscard]] bool editing() const { return editing_; }
    // Where the delete control of a row lies.
    [[nodiscard]] static QRect deleteControlRect(const QRect& row);
    // What is left of the row for its content.
    [[nodiscard]] QRect contentRect(const QRect& row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool actionRows_;
    bool editing_ = false;
};

// The list of one tab. Rows open on a click or Enter; the context menu comes on a right click,
// the Menu key or Shift+F10. In edit mode the delete control and the Delete key ask for the row's
// deletion, and dragging or Ctrl+Up/Ctrl+Down ask for a move; the list changes nothing itself.
class SeqListView final : public QListView {
    Q_OBJECT

public:
    explicit SeqListView(QWidget* parent = nullptr);

    void setEditing(bool editing);
    [[nodiscard]] bool editing() const { return editing_; }
    // Moves are asked for only while the rows can be moved.
    void setMovable(bool movable);
    [[nodiscard]] bool movable() const { return movable_; }

signals:
    void rowActivated(const QModelIndex& index);
    void deleteRequested(const QModelIndex& index);
    // Rows of the displayed list; `to` is where the row ends up.
    void moveRequested(int from, int to);
    void contextMenuRequested(const QModelIndex& index, const QPoint& globalPosition);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void requestContextMenuForCurrent();

    bool editing_ = false;
    bool movable_ = false;
    bool pressOnControl_ = false;
};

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

    // The parts, for tests and the screenshot tour.
    [[nodiscard]] QLineEdit* searchField(SeqType list) const;
    [[nodiscard]] SeqListView* listView(SeqType list) const;
    [[nodiscard]] SeqFilterModel* filter(SeqType list) const;
    [[nodiscard]] QTabBar* tabBar() const { return tabBar_; }
    [[nodiscard]] QWidget* tabArea() const { return tabArea_; }
    [[nodiscard]] QToolButton* settingsButton() const { return settingsButton_; }
    [[nodiscard]] QToolButton* editButton() const { return editButton_; }
    [[nodiscard]] QToolButton* createButton() const { return createButton_; }
    [[nodiscard]] QPushButton* requestButton() const { return requestButton_; }
    [[nodiscard]] QWidget* leadingControls() const { return leading_; }
    [[nodiscard]] ShareMenu* shareMenu() const { return shareMenu_; }
    [[nodiscard]] SheetHost* sheets() const { return sheets_; }
    [[nodiscard]] bool isEditing() const;
    void setEditing(bool editing);

    // The sequence in a row of the displayed list; null outside it.
    [[nodiscard]] TextActionSeqPtr displayedSequence(SeqType list, int row) const;
    // Opens the sequence's editor on top of the list.
    void openEditor(const TextActionSeqPtr& sequence);
    // The context menu of a displayed row, popped up at the position; null outside the list.
    QMenu* openContextMenu(SeqType list, int row, const QPoint& globalPosition);
    // Deletes the workflow of a displayed row without asking; a row outside the list deletes nothing.
    void deleteDisplayedWorkflow(int row);
    // Moves a displayed workflow so that it ends up at `to` and saves; false (nothing moved) while
    // the list is searched or either row lies outside it.
    bool moveDisplayedWorkflow(int from, int to);
    // Exports the workflow to a file and offers it in the share menu at the position.
    void exportWorkflow(const TextActionSeqPtr& workflow, const QPoint& globalPosition);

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
    void activeSeqTypeChanged();
    void currentPageChanged(QWidget* page);
    void pushActiveChanged();
    void updateTabBarHeight();
    void updateMovable();
    void closeEditorWhenItsSequenceLeft();
    void activate(SeqType list, const QModelIndex& index);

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
