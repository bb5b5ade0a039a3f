#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace quillery {

// The symbol names the pickers offer: the resource "sfsymbols.txt", made at configure time from the
// names of the symbol table, one name a line. Main thread.
class SymbolCatalogue {
public:
    using Source = std::function<QStringList()>;

    // The names of a catalogue text: split at each line feed, empty lines skipped, nothing trimmed
    // (a carriage return stays part of its name).
    [[nodiscard]] static QStringList parse(QStringView text);
    // The catalogue in file order; empty when the resource is missing or unreadable.
    [[nodiscard]] static QStringList read();

    // Tests give the names read() returns instead; an empty source restores the resource. Each
    // change counts up generation(), so a picker that keeps the names reads them again.
    static void setSource(Source source);
    [[nodiscard]] static quint64 generation();
};

} // namespace quillery
