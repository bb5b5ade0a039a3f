#include "ui/components/PlainTextEdit.h"

#include <QMimeData>

namespace quillery {

void PlainTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || source->formats().isEmpty())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

} // namespace quillery
