#pragma once

#include "app/ScreenContext.h"
#include "engine/TextActionType.h"

#include <QWidget>

#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace quillery {

class NoticeBar;

// Every action kind, searchable; picking one appends a new action of that kind to the end of the
// active sequence, runs it live, saves the workflows and closes. "Cancel" and Esc change nothing.
// While the active sequence takes no edits (its list cannot be saved) the kinds are shown
// disabled under a notice that says why, and nothing is picked.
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
    // Picks the highlighted kind (a search's first match, or the one moved to); none: nothing.
    void pickHighlighted();

    // Puts the focus into the search field (named search; the list is kinds, the button cancel).
    void focusSearch(Qt::FocusReason reason);

signals:
    // The view is done, after a pick or a cancel; the presentation closes.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void updateLock();

    ScreenContext context_;
    NoticeBar* storageFullNotice_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace quillery
