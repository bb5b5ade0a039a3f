#pragma once

#include "ui/pickers/SymbolLoader.h"

#include <QObject>
#include <QStringList>

namespace quillery {

// What the paged symbol picker shows: the first page of the catalogue, more pages on request, or
// every prefix match of a search. Main thread.
class SymbolsPickerViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList symbols READ symbols NOTIFY symbolsChanged)

public:
    // Reads the catalogue and shows its first page.
    SymbolsPickerViewModel(QString title, QString searchbarLabel, bool autoDismiss, QObject* parent = nullptr);
    // The same over the names given.
    SymbolsPickerViewModel(QString title, QString searchbarLabel, bool autoDismiss, SymbolLoader loader,
                           QObject* parent = nullptr);

    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] const QString& searchbarLabel() const { return searchbarLabel_; }
    [[nodiscard]] bool autoDismiss() const { return autoDismiss_; }
    [[nodiscard]] const QStringList& symbols() const { return symbols_; }
    [[nodiscard]] const SymbolLoader& symbolLoader() const { return symbolLoader_; }

    [[nodiscard]] bool hasMoreSymbols() const { return symbolLoader_.hasMoreSymbols(); }
    // Appends the next page while there is one.
    void loadMoreSymbols();
    // Every prefix match of the query, all at once.
    void searchSymbols(const QString& query);
    // Back to the first page.
    void resetSymbols();

signals:
    void symbolsChanged();

private:
    QString title_;
    QString searchbarLabel_;
    bool autoDismiss_;
    SymbolLoader symbolLoader_;
    QStringList symbols_;
};

} // namespace quillery
