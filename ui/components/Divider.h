#pragma once

#include <QFrame>

namespace quillery {

// A thin horizontal line in the palette's mid colour, between the parts of a screen.
[[nodiscard]] inline QFrame* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace quillery
