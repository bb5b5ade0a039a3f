/*
 * A red, word-wrapped label that is visible only while the stored API key is empty. It rechecks on
 * each apiKeyChanged and recolours on each appearance change.
 */
#include "ui/panels/ai/MissingKeyNotice.h"

#include "actions/ai/AIActionRequest.h"
#include "app/Preferences.h"
#include "ui/components/Appearance.h"
#include "ui/components/ColorTable.h"

namespace quillery {

namespace {
constexpr int kPointSize = 12;
}

MissingKeyNotice::MissingKeyNotice(Preferences& preferences, QWidget* parent)
    : QLabel(kNoAPIKeyText.toString(), parent), preferences_(preferences)
{
    setObjectName(QStringLiteral("MissingKeyNotice"));
    QFont font = this->font();
    font.setPointSize(kPointSize);
    setFont(font);
    setWordWrap(true);
    // Colour and visibility are set once here, because the connections below fire only on later
    // changes.
    recolor();
    follow();
    connect(&preferences_, &Preferences::apiKeyChanged, this, &MissingKeyNotice::follow);
    connect(&Appearance::instance(), &Appearance::changed, this, &MissingKeyNotice::recolor);
}

// Only an empty key shows the notice; a key of spaces hides it.
void MissingKeyNotice::follow() { setHidden(!preferences_.apiKey().isEmpty()); }

void MissingKeyNotice::recolor()
{
    QPalette palette = this->palette();
    // The red is looked up again on each call, so it follows the current appearance.
    palette.setColor(QPalette::WindowText, ColorTable::color(u"red"));
    setPalette(palette);
}

} // namespace quillery
