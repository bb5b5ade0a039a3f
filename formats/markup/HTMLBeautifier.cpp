/*
 * Runs the HTML pipeline: encode the text as UTF-8, parse it into an HTMLTree under the time
 * limit, serialize the tree with the indentation and output limit, then decode the result back to
 * a QString.
 */
#include "formats/markup/HTMLBeautifier.h"

#include "base/Utf8.h"
#include "formats/markup/HTMLSerializer.h"
#include "formats/markup/HTMLTree.h"

#include <exception>

namespace quillery::markup {

BeautifiedHTML beautifyHTML(const QString& html, const HTMLLayoutOptions& options, OutputLimit limit)
{
    try {
        LimitedText<std::string> written;
        {
            const QByteArray utf8 = html.toUtf8();
            HTMLTree tree(options.parseTimeLimit);
            // The parser outcome decides the result: a timeout sets timedOut, while running out of
            // memory returns an empty result, as does any exception caught below.
            switch (tree.parse(std::string_view(utf8.data(), std::size_t(utf8.size())))) {
            case HTMLTree::Outcome::parsed:
                break;
            case HTMLTree::Outcome::timedOut:
                return {.timedOut = true};
            case HTMLTree::Outcome::outOfMemory:
                return {};
            }
            written = serializeDocument(tree.document(), options.indentation, limit);
            // The tree is freed here, before the result text is made, to keep the peak low.
        }
        if (!written.text)
            return {.written = {std::nullopt, written.passedLimit}};
        return {.written = {decodeUtf8Leniently(*written.text)}};
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace quillery::markup
