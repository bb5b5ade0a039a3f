#pragma once

#include <QString>
#include <QStringList>

namespace quillery {

// The whole symbol catalogue, read once and sorted by code point, handed out in pages of 100 and
// searched by name prefix.
class SymbolLoader {
public:
    static constexpr int kSymbolsPerPage = 100;

    // The catalogue of SymbolCatalogue::read().
    SymbolLoader();
    explicit SymbolLoader(QStringList names);

    [[nodiscard]] static QStringList loadAllSymbols();

    // The next page: the names from currentPage() × 100 up to the next 100 or the end. Ask only
    // while hasMoreSymbols().
    [[nodiscard]] QStringList loadNextPage();
    // Every name, in catalogue order, that starts with the query, both lower-cased (full Unicode
    // mapping, no locale). An empty query matches every name.
    [[nodiscard]] QStringList searchSymbols(const QString& query) const;
    [[nodiscard]] bool hasMoreSymbols() const;
    void reset() { currentPage_ = 0; }

    [[nodiscard]] int currentPage() const { return currentPage_; }
    [[nodiscard]] const QStringList& allSymbols() const { return allSymbols_; }

private:
    int currentPage_ = 0;
    QStringList allSymbols_;
    // allSymbols_ lower-cased, for the searches of every keystroke.
    QStringList lowered_;
};

} // namespace quillery
