#pragma once

#include "engine/TextAction.h"

namespace quillery {

// text without diacritical marks: each character is decomposed, its nonspacing diacritic marks
// are dropped and the rest is composed again ("é" gives "e", "ệ" gives "e"). Letters without a
// separable mark ("ß", "ø", "ł") and characters that carry no such mark are left exactly as they
// were. Viramas stay, as they join consonants rather than mark them.
QString removeDiacritics(const QString& text);

// Removes diacritics. No options. A recently added kind: its "new" flag clears at the first run
// of any Remove Diacritics action (the badge itself is not shown on new actions).
class TextActionRemoveAccents : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::removeAccents;

    // The FlagStore key of the kind's "new" flag.
    static const QString kNewFlagKey;

    TextActionRemoveAccents();

    static bool isTextActionRemoveAccentsNew();

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
