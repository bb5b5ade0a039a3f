#pragma once

#include "app/ScreenContext.h"
#include "engine/TextActionSeq.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QDialog;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace quillery {

class DemoDragRelocateView;
class NoticeBar;

// The editor of one sequence, a workflow or a one-action sequence: the actions as a list (or, with
// none, a button to add the first), a bottom bar with the add, details and run buttons, and a menu
// for the whole workflow, which the navigation bar shows. While the workflow's edits are refused
// (its list cannot be saved), a notice above the list (storageFullNotice) says why it is
// read-only. Showing the editor selects its sequence,
// which makes it the active one and asks for a live run. Main thread.
//
// The add button asks for the choose-action sheet (chooseActionSheetRequested()), the empty state's
// button and "Add Action" for its popover at the add button (chooseActionRequested()); the editor
// opens them itself.
class ActionSeqDetailView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isOptionsViewVisible READ isOptionsViewVisible WRITE setOptionsViewVisible NOTIFY isOptionsViewVisibleChanged)

public:
    static inline const QString kEmptyStateText = QStringLiteral("Add actions to Workflow");
    static inline const QString kAddHelp = QStringLiteral("Add new action");
    static inline const QString kDetailsHelp = QStringLiteral("Edit Workflow Details");
    static inline const QString kRunHelp = QStringLiteral("Run action");
    static inline const QString kEditDetails = QStringLiteral("Edit Details");
    static inline const QString kDelete = QStringLiteral("Delete");
    static inline const QString kRename = QStringLiteral("Rename");
    static inline const QString kDuplicate = QStringLiteral("Duplicate");
    static inline const QString kAddAction = QStringLiteral("Add Action");
    static inline const QString kCreateWorkflow = QStringLiteral("Create Workflow based on this action");
    static inline const QString kNoActiveSequence = QStringLiteral("Please choose a workflow.");
    static inline const QString kNotEditable = QStringLiteral("You cannot edit actions!\nPlease choose a workflow.");
    static constexpr int kBarIconSize = 24;
    // The space above the empty state's button.
    static constexpr int kEmptyStateTopSpace = 150;

    ActionSeqDetailView(const ScreenContext& context, std::shared_ptr<TextActionSeq> seq, QWidget* parent = nullptr);
    ~ActionSeqDetailView() override;

    [[nodiscard]] const TextActionSeqPtr& sequence() const { return sequence_; }
    // The sequence's name, followed as it is renamed.
    [[nodiscard]] QString title() const { return title_; }

    // The "ellipsis.circle" menu for the trailing end of the navigation bar, which takes it over.
    // Its entries are named editDetails, rename, duplicate, addAction and, after a separator,
    // delete on an editable sequence, createWorkflow on another.
    [[nodiscard]] QToolButton* menuButton() const;
    // The bar's buttons are named addButton and detailsButton (editable sequences only) and
    // runButton; the empty state's button emptyStateButton.

    // Exactly one of the two is shown: the empty state while the sequence has no actions.
    [[nodiscard]] bool showsEmptyState() const;

    // The options sheet (named optionsSheet): shown while true; closing it clears the flag.
    [[nodiscard]] bool isOptionsViewVisible() const { return optionsViewVisible_; }
    void setOptionsViewVisible(bool visible);
    // What the options sheet says instead of the workflow's options, chosen by the active sequence:
    // none, one that cannot be edited; empty when the workflow's options apply.
    [[nodiscard]] static QString optionsSheetMessage(const ScreenContext& context);

signals:
    void titleChanged(const QString& title);
    // The choose-action popover, anchored at anchor.
    void chooseActionRequested(QWidget* anchor);
    // The choose-action sheet.
    void chooseActionSheetRequested();
    void isOptionsViewVisibleChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildEmptyState();
    QWidget* buildBottomBar();
    void buildMenu();
    void updateContent();
    // Tab's order, however the rows were made: the menu, the notice, the rows from top to bottom
    // (each whole), the bottom bar.
    void arrangeFocusChain();
    void updateStorageFullNotice();
    void updateTitle();
    void run();

    ScreenContext context_;
    TextActionSeqPtr sequence_;
    QString title_;
    NoticeBar* storageFullNotice_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QPushButton* emptyButton_ = nullptr;
    DemoDragRelocateView* list_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QToolButton* detailsButton_ = nullptr;
    QToolButton* runButton_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QPointer<QToolButton> menuButton_;
    QMenu* menu_ = nullptr;
    bool optionsViewVisible_ = false;
    QPointer<QDialog> optionsSheet_;
};

} // namespace quillery
