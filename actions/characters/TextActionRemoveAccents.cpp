#include "actions/characters/TextActionRemoveAccents.h"

#include "engine/NewBadge.h"
#include "text/CharacterRemoval.h"

namespace quillery {

namespace {

const NewBadge& newBadge()
{
    static const NewBadge badge(TextActionRemoveAccents::kNewFlagKey, true);
    return badge;
}

} // namespace

const QString TextActionRemoveAccents::kNewFlagKey = QStringLiteral("isTextActionRemoveAccentsNew");

TextActionRemoveAccents::TextActionRemoveAccents()
    : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

bool TextActionRemoveAccents::isTextActionRemoveAccentsNew() { return newBadge().isSet(); }

QString TextActionRemoveAccents::transform(const QString& text, const RunContext& context)
{
    newBadge().clearAfterRun(*this, context);
    return removeDiacritics(text);
}

} // namespace quillery
