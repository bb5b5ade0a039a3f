#pragma once

#include "app/ScreenContext.h"
#include "engine/TextAction.h"
#include "engine/TextActionSeq.h"

#include <QGroupBox>
#include <QPoint>
#include <QPointer>

#include <optional>

class QAction;
class QGraphicsOpacityEffect;
class QMenu;
class QToolButton;

namespace quillery {

class DragRelocateDelegate;
class ElidedLabel;

// One action of the workflow editor's list: a header with the disclosure button, the name and, on
// an editable workflow, the menu of the action; under it, while the action shows its details, the
// action's options panel, disabled while the workflow's edits are refused (the editor says why), as
// are the menu's entries then.
// The row is the drag source of its action.
//
// The row owns no data: its operations are the editing commands on its action's id, which do
// nothing once the action has left the list. A row is never
// deleted while its own menu or drag is running: the list retires it, and it goes once that ends.
// Main thread.
class ActionRowView final : public QGroupBox {
    Q_OBJECT

public:
    static inline const QString kDisabledSuffix = QStringLiteral(" (Disabled)");
    static constexpr qreal kDisabledOpacity = 0.6;
    static constexpr int kDisclosureSize = 11;
    static constexpr int kMenuButtonSize = 44;
    // Space between the divider and the options panel.
    static constexpr int kPanelGap = 5;

    // The menu's entries.
    static inline const QString kDisable = QStringLiteral("Disable");
    static inline const QString kEnable = QStringLiteral("Enable");
    static inline const QString kMoveUp = QStringLiteral("Move Up");
    static inline const QString kMoveDown = QStringLiteral("Move Down");
    static inline const QString kMoveToTop = QStringLiteral("Move to the Top");
    static inline const QString kMoveToBottom = QStringLiteral("Move to the Bottom");
    static inline const QString kDuplicate = QStringLiteral("Duplicate action");
    static inline const QString kDelete = QStringLiteral("Delete");

    ActionRowView(const ScreenContext& context, TextActionSeqPtr sequence, TextActionPtr action, DragRelocateDelegate& drag,
                  QWidget* parent = nullptr);
    ~ActionRowView() override;

    [[nodiscard]] const TextActionPtr& action() const { return action_; }
    // The action's position in the workflow now; -1 once it has left.
    [[nodiscard]] int index() const;

    // Made when first asked for; null on a sequence that cannot be edited. Its entries are named
    // toggleEnabled, moveUp, moveDown, moveToTop, moveToBottom, duplicate and delete; the row's
    // children disclosure, name, menuButton, optionsPanel (while open) and highlight.
    [[nodiscard]] QMenu* menu();

    // Opens the action's menu at a point of the row (the menu button's corner when omitted), and
    // returns when it closes. Nothing on a sequence that cannot be edited.
    void openMenu(std::optional<QPoint> at = std::nullopt);

    // The operations, as the disclosure button and the menu run them; askToDelete asks through an
    // alert before it deletes.
    void toggleDetails();
    void toggleEnabled();
    void moveUp();
    void moveDown();
    void moveToTop();
    void moveToBottom();
    void duplicate();
    void askToDelete();

    // The list no longer shows the row: it is deleted once no menu or drag of its own runs.
    void retire();
    [[nodiscard]] bool isRetired() const { return retired_; }

signals:
    // The row made controls after it was made (its options panel).
    void controlsAdded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenu();
    void updateName();
    void updateEnabled();
    void updateDetails();
    void updatePanelLock();
    void updateHighlight();
    void startDrag(QPoint pressedAt);
    // Around the row's own menu and drag, during which it may not be deleted.
    void beginBusy() { ++busy_; }
    void endBusy();

    ScreenContext context_;
    TextActionSeqPtr sequence_;
    TextActionPtr action_;
    DragRelocateDelegate& drag_;
    QWidget* header_ = nullptr;
    QToolButton* disclosure_ = nullptr;
    ElidedLabel* name_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* enableAction_ = nullptr;
    QPointer<QWidget> details_;
    QPointer<QWidget> panel_;
    // Both exist only while needed: a long workflow lays out faster without them.
    QPointer<QWidget> highlight_;
    QPointer<QGraphicsOpacityEffect> opacity_;
    std::optional<QPoint> pressedAt_;
    int busy_ = 0;
    bool retired_ = false;
};

} // namespace quillery
