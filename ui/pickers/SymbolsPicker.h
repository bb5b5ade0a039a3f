#pragma once

#include "ui/pickers/SymbolsPickerViewModel.h"

#include <QDialog>
#include <QString>


class QPushButton;
class QScrollArea;
class QToolButton;

namespace quillery {

class SFSearchBar;

// The paged symbol picker: a search bar over a grid of symbols, the first 100 of the catalogue,
// "Load More" for the next 100 while more remain and nothing is searched, or every name that starts
// with the search text. Picking a name makes it the selection; with autoDismiss a changed selection
// closes the picker. The close button ("xmark.circle" unless another is given) closes it too,
// writing nothing. Children are named searchBar, symbolGrid, loadMoreButton and closeButton.
class SymbolsPicker final : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)

public:
    static inline const QString kLoadMore = QStringLiteral("Load More");
    static constexpr int kMinimumColumnWidth = 70;
    static constexpr int kRowSpacing = 20;

    // closeButton: the close button's face, which the picker takes; null for "xmark.circle".
    SymbolsPicker(const QString& selection, const QString& title, const QString& searchbarLabel, bool autoDismiss,
                  QToolButton* closeButton = nullptr, QWidget* parent = nullptr);
    // The same over a loader of the caller's.
    SymbolsPicker(const QString& selection, const QString& title, const QString& searchbarLabel, bool autoDismiss,
                  SymbolLoader loader, QToolButton* closeButton = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] QString selection() const { return selection_; }
    void setSelection(const QString& name);
    [[nodiscard]] const SymbolsPickerViewModel& viewModel() const { return *vm_; }
    // The names the grid shows, in order (cells are made as they come into sight).
    [[nodiscard]] const QStringList& shownSymbols() const;

signals:
    void selectionChanged(const QString& name);

private:
    void build(QToolButton* closeButton);
    void searchTextChanged(const QString& text);
    void showSymbols();
    void updateLoadMore();

    class Grid;
    SymbolsPickerViewModel* vm_ = nullptr;
    QString selection_;
    SFSearchBar* searchBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    Grid* grid_ = nullptr;
    QPushButton* loadMore_ = nullptr;
};

} // namespace quillery
