#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quillery {

// Full Unicode case mapping in the root locale (ICU), so results do not depend on the user's
// language: "STRASSE" and "Straße" upper-case alike, "İ" lower-cases to "i̇", and a capital sigma
// lower-cases to "ς" at the end of a word. The mapped text can be longer or shorter than the input.
//
// Every function takes time linear in the text, however much it grows ("ß" doubles). ASCII is
// mapped without ICU; ICU gets the stretches around other characters, cut only at characters that
// are neither Cased nor Case_Ignorable (a blank, a digit, most punctuation), so a mapping that
// depends on its neighbours (the final sigma) sees the same context as in the whole text. Given a
// QString that is ASCII and already in the asked case, the QString overloads return it shared.

QString lowerCased(const QString& text);
QString upperCased(const QString& text);
QString lowerCased(QStringView text);
QString upperCased(QStringView text);

// Whether every unit of the text is ASCII: its case mappings then go character by character.
bool isAscii(QStringView text);
// An ASCII text upper- or lower-cased where it lies, as upperCased() and lowerCased() map it.
void mapAsciiCaseInPlace(char16_t* text, qsizetype size, bool upper);

// Upper- or lower-cases a text where it lies, as upperCased() and lowerCased() map it, for as long as
// every character maps to one unit by itself (ASCII, most Latin letters); returns where it stopped:
// the text before is mapped, the text from there on is as it was and maps there as it would within
// the whole text (no case context reaches across). size when all of it is mapped.
qsizetype mapCaseInPlaceWhileSimple(char16_t* text, qsizetype size, bool upper);

// The one unit a character of U+0080...U+024F upper- or lower-cases to in every locale and whatever
// its neighbours, which is how the mappings above map it without ICU; nothing for the few whose
// mapping grows or depends on the locale ("ß", "İ", Lithuanian "Ì") and for the others.
std::optional<char16_t> localeFreeCaseMapping(char16_t unit, bool upper);

// The first user-perceived character (grapheme cluster) upper-cased, the rest as it is: "élan" →
// "Élan", "ßx" → "SSx". An empty text stays empty.
QString capitalizeFirst(QStringView text);

// Every word capitalized: a Cased character is title-cased when the nearest character before it
// that is not Case_Ignorable is not Cased (or there is none), and lower-cased otherwise; every
// other character is kept. So "hELLO wORLD" → "Hello World", "don't" → "Don't" (the apostrophe is
// Case_Ignorable), "hello-world" → "Hello-World", "3rd" → "3Rd", "ǆemal" → "ǅemal", "ßa" → "Ssa".
QString capitalized(QStringView text);

} // namespace quillery
