#pragma once

#include <QString>
#include <QStringView>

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

// The first user-perceived character (grapheme cluster) upper-cased, the rest as it is: "élan" →
// "Élan", "ßx" → "SSx". An empty text stays empty.
QString capitalizeFirst(QStringView text);

// Every word capitalized: a Cased character is title-cased when the nearest character before it
// that is not Case_Ignorable is not Cased (or there is none), and lower-cased otherwise; every
// other character is kept. So "hELLO wORLD" → "Hello World", "don't" → "Don't" (the apostrophe is
// Case_Ignorable), "hello-world" → "Hello-World", "3rd" → "3Rd", "ǆemal" → "ǅemal", "ßa" → "Ssa".
QString capitalized(QStringView text);

} // namespace quillery
