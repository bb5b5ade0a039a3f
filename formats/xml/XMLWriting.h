#pragma once

// Inside the library only: the pieces of the tab-indented writing that the tree's writer and the
// streaming beautifier share.

#include <QString>
#include <QStringView>

namespace quillery::xml {

// Where escaped text goes: a reader normalizes line ends everywhere, and also turns tabs and line
// breaks into blanks inside attribute values, so those are written as character references.
enum class EscapedPlace { text, attributeValue };

void appendIndent(QString& output, int level);
// The text with &, ", ', <, > and CR as entities, and in attribute values tabs and line feeds too.
void appendEscaped(QString& output, QStringView text, EscapedPlace place);

} // namespace quillery::xml
