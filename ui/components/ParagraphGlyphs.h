#pragma once

#include <QFont>
#include <QStringView>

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

// Shaping a paragraph is most of Qt's work at each change of it: an editor whose text has a line
// longer than this lays its text out without the shaping its scripts do not require.
inline constexpr qsizetype kLongestShapedLine = 16 * 1024;

// Whether a line of text (lines end at '\n') is longer than limit units.
[[nodiscard]] bool hasLineLongerThan(QStringView text, qsizetype limit);

// Whether text reads as well under QFont::PreferNoShaping: Latin, Greek, Cyrillic and the like
// lose only kerning and ligatures. Qt keeps shaping the scripts from Syriac to Sinhala (the Indic
// ones among them), Khmer and N'Ko only; Arabic, Hebrew, Thai, Tibetan, Myanmar and others would
// come apart.
[[nodiscard]] bool readsWithoutOptionalShaping(QStringView text);

// The style strategy for an editor's font: no optional shaping when its text has a line over
// kLongestShapedLine (longLines) and reads as well without it.
[[nodiscard]] QFont::StyleStrategy shapingStrategy(QStringView text, bool longLines);

} // namespace quillery
