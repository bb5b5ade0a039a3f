/*
 * Holds the picker's labels, its dismiss flag, a SymbolLoader and the current list of names; each
 * method that changes the list emits symbolsChanged once.
 */
#include "ui/pickers/SymbolsPickerViewModel.h"

namespace quillery {

SymbolsPickerViewModel::SymbolsPickerViewModel(QString title, QString searchbarLabel, bool autoDismiss, QObject* parent)
    : SymbolsPickerViewModel(std::move(title), std::move(searchbarLabel), autoDismiss, SymbolLoader(), parent)
{
}

SymbolsPickerViewModel::SymbolsPickerViewModel(QString title, QString searchbarLabel, bool autoDismiss,
                                               SymbolLoader loader, QObject* parent)
    : QObject(parent), title_(std::move(title)), searchbarLabel_(std::move(searchbarLabel)), autoDismiss_(autoDismiss),
      symbolLoader_(std::move(loader))
{
    // A signal emitted here can reach no slot yet, so views must read symbols() once after they
    // connect.
    loadMoreSymbols();
}

void SymbolsPickerViewModel::loadMoreSymbols()
{
    // With nothing left to append, the list stays as it is and no signal is emitted.
    if (!hasMoreSymbols())
        return;
    symbols_.append(symbolLoader_.loadNextPage());
    emit symbolsChanged();
}

void SymbolsPickerViewModel::searchSymbols(const QString& query)
{
    symbols_ = symbolLoader_.searchSymbols(query);
    emit symbolsChanged();
}

void SymbolsPickerViewModel::resetSymbols()
{
    symbolLoader_.reset();
    symbols_.clear();
    // When the loader has no page after its reset, the signal still fires, so views clear to the
    // empty list.
    if (hasMoreSymbols())
        loadMoreSymbols();
    else
        emit symbolsChanged();
}

} // namespace quillery
