#include "formats/markup/HTMLBeautifier.h"

#include "formats/markup/HTMLSerializer.h"
#include "formats/markup/HTMLTree.h"

#include <exception>

namespace quillery::markup {

std::optional<QString> beautifyHTML(const QString& html, const HTMLLayoutOptions& options, QString* parserError,
                                    bool* passedLimit)
{
    if (passedLimit)
        *passedLimit = false;
    try {
        std::optional<std::string> written;
        {
            const QByteArray utf8 = html.toUtf8();
            HTMLTree tree(options.parseTimeLimit);
            switch (tree.parse(std::string_view(utf8.data(), std::size_t(utf8.size())))) {
            case HTMLTree::Outcome::parsed:
                break;
            case HTMLTree::Outcome::timedOut:
                if (parserError)
                    *parserError = QStringLiteral("HTML error: the document is too large or too deeply nested to read in time");
                return std::nullopt;
            case HTMLTree::Outcome::outOfMemory:
                return std::nullopt;
            }
            written = serializeDocument(tree.document(), options.indentation, options.unitLimit);
            // The tree is freed here, before the result text is made, to keep the peak low.
        }
        if (!written) {
            if (passedLimit)
                *passedLimit = true;
            return std::nullopt;
        }
        return QString::fromUtf8(written->data(), qsizetype(written->size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace quillery::markup
