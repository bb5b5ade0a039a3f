/*
 * Supplies the symbol names either from the Qt resource file or from a source set with
 * setSource(), kept in one function-local static state. A generation counter goes up with every
 * setSource() call so callers that cache the names can tell when to read them again.
 */
#include "ui/pickers/SymbolCatalogue.h"

#include <QFile>

namespace quillery {

namespace {

struct CatalogueState {
    SymbolCatalogue::Source source;
    quint64 generation = 0;
};

CatalogueState& state()
{
    static CatalogueState catalogue;
    return catalogue;
}

} // namespace

QStringList SymbolCatalogue::parse(QStringView text)
{
    QStringList names;
    for (const QStringView line : text.tokenize(u'\n', Qt::SkipEmptyParts))
        names.append(line.toString());
    return names;
}

QStringList SymbolCatalogue::read()
{
    // A set source takes precedence. Without one, the resource is opened and parsed again on each
    // call.
    if (state().source)
        return state().source();
    QFile file(QStringLiteral(":/icons/sfsymbols.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(QString::fromUtf8(file.readAll()));
}

void SymbolCatalogue::setSource(Source source)
{
    state().source = std::move(source);
    ++state().generation;
}

quint64 SymbolCatalogue::generation() { return state().generation; }

} // namespace quillery
