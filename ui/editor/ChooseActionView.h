#pragma once

#include "app/ScreenContext.h"
#include "engine/TextActionType.h"

#include <QDialog>
#include <QFrame>
#include <QWidget>

#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace quillery {


// Every action kind, searchable; picking one appends a new action of that kind to the end of the
// active sequence, runs it live, saves the workflows and closes. "Cancel" and Esc change nothing.
class ChooseActionView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kIconSize = 18;

    explicit ChooseActionView(const ScreenContext& context, QWidget* parent = nullptr);

    // The kinds listed for a query, in display-name order: those whose name, else whose search
    // keywords, contain the lower-cased query; every kind for an empty query.
    [[nodiscard]] static std::vector<TextActionType> kindsFor(const QString& query);
    // The kind's icon name: the app image or symbol of the kind, else "circlebadge.fill".
    [[nodiscard]] static QString iconFor(TextActionType kind);

    // Empties the search and puts the focus into it; done each time the view opens.
    void reset();
    // Appends a new action of the kind to the active sequence, runs live, saves, then finishes.
    void pick(TextActionType kind);

    [[nodiscard]] QLineEdit* searchField() const { return search_; }
    [[nodiscard]] QListWidget* list() const { return list_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancel_; }
    // The kinds in the list as it is shown.
    [[nodiscard]] std::vector<TextActionType> shownKinds() const;

signals:
    // The view is done, after a pick or a cancel; the presentation closes.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();

    ScreenContext context_;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The choose-action view in a window-modal dialog titled "Choose action".
class ChooseActionSheet final : public QDialog {
    Q_OBJECT

public:
    explicit ChooseActionSheet(const ScreenContext& context, QWidget* parent = nullptr);

    // Opens a new sheet over parent's window with open(); it deletes itself when it closes.
    static ChooseActionSheet* open(const ScreenContext& context, QWidget* parent);

    [[nodiscard]] ChooseActionView* view() const { return view_; }

private:
    ChooseActionView* view_;
};

// The choose-action view in a 305 × 600 popup below an anchor button. A click outside it closes it
// and changes nothing.
class ChooseActionPopover final : public QFrame {
    Q_OBJECT

public:
    static constexpr QSize kSize{305, 600};

    explicit ChooseActionPopover(const ScreenContext& context, QWidget* anchor);

    // On the pad layout, a popover at the anchor; on the phone layout (a narrow window), the sheet.
    // Returns what opened; it deletes itself when it closes.
    static QWidget* open(const ScreenContext& context, QWidget* anchor);

    [[nodiscard]] ChooseActionView* view() const { return view_; }

private:
    ChooseActionView* view_;
};

} // namespace quillery
