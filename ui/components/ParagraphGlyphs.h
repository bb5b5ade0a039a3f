#pragma once

#include <QtGlobal>

class QTextDocument;

namespace quillery {

// Qt lays a paragraph out and then drops its shaped glyphs, so that every paint, cursor move and
// click itemizes and shapes the whole paragraph again: for a paragraph of 100 Ki units that costs
// several times its layout. Makes the paragraphs that a change touched (from through
// from + charsAdded) keep their glyphs while they are from shortest up to longest units long (some
// 40 bytes a unit). Called from QTextDocument::contentsChange, which comes before the changed
// paragraphs are laid out again.
void keepParagraphGlyphs(const QTextDocument& document, int from, int charsAdded, qsizetype shortest,
                         qsizetype longest);

} // namespace quillery
