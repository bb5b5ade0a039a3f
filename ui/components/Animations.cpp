/*
 * Keeps one process-wide animation flag, and switching it also turns Qt's menu, combo, tooltip and
 * toolbox effects on or off together.
 */
#include "ui/components/Animations.h"

#include <QApplication>

namespace quillery {

namespace {
bool enabled = true;
}

bool animationsEnabled()
{
    return enabled;
}

void setAnimationsEnabled(bool on)
{
    enabled = on;
    for (Qt::UIEffect effect : {Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo, Qt::UI_AnimateTooltip,
                                Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox})
        QApplication::setEffectEnabled(effect, on);
}

} // namespace quillery
