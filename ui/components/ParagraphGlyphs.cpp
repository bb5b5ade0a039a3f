#include "ui/components/ParagraphGlyphs.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace quillery {

void keepParagraphGlyphs(const QTextDocument& document, int from, int charsAdded, qsizetype shortest,
                         qsizetype longest)
{
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= from + charsAdded;
         block = block.next()) {
        const qsizetype length = block.length();
        if (length >= shortest)
            block.layout()->setCacheEnabled(length <= longest);
    }
}

} // namespace quillery
