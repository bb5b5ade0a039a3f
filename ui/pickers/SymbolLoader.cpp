/*
 * Keeps the catalogue sorted by code point, with a lower-cased copy kept in the same order. Paging
 * steps currentPage_ once per loadNextPage() call. Searching is a linear scan of the lower-cased
 * copy that returns the original names at the matching positions.
 */
#include "ui/pickers/SymbolLoader.h"

#include "text/CaseMapping.h"
#include "text/StringOrder.h"
#include "ui/pickers/SymbolCatalogue.h"

#include <algorithm>

namespace quillery {

SymbolLoader::SymbolLoader() : SymbolLoader(loadAllSymbols()) {}

SymbolLoader::SymbolLoader(QStringList names) : allSymbols_(std::move(names))
{
    std::sort(allSymbols_.begin(), allSymbols_.end(),
              [](const QString& a, const QString& b) { return compareCodePoints(a, b) < 0; });
    // lowered_ must stay index-aligned with allSymbols_, because searchSymbols maps each match
    // back by index.
    lowered_.reserve(allSymbols_.size());
    for (const QString& name : allSymbols_)
        lowered_.append(lowerCased(name));
}

QStringList SymbolLoader::loadAllSymbols() { return SymbolCatalogue::read(); }

QStringList SymbolLoader::loadNextPage()
{
    const qsizetype start = qsizetype(currentPage_) * kSymbolsPerPage;
    // The page counter advances even when nothing is left. With 250 names the calls return 100,
    // 100 and 50 names, after which hasMoreSymbols() is false since 3·100 ≥ 250.
    ++currentPage_;
    if (start >= allSymbols_.size())
        return {};
    return allSymbols_.mid(start, std::min<qsizetype>(kSymbolsPerPage, allSymbols_.size() - start));
}

QStringList SymbolLoader::searchSymbols(const QString& query) const
{
    // An empty query lower-cases to an empty prefix, which every name starts with.
    const QString prefix = lowerCased(query);
    QStringList found;
    for (qsizetype i = 0; i < lowered_.size(); ++i)
        if (lowered_[i].startsWith(prefix))
            found.append(allSymbols_[i]);
    return found;
}

bool SymbolLoader::hasMoreSymbols() const
{
    return qsizetype(currentPage_) * kSymbolsPerPage < allSymbols_.size();
}

} // namespace quillery
