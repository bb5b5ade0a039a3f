/*
 * Turns typed backslash escapes for line feed and tab into control characters, one escape letter
 * at a time.
 */
#include "text/EscapeSequences.h"

namespace quillery {

namespace {

void resolveEscape(QString& text, bool doubledFormTyped, char16_t letter, QChar control)
{
    const QString single = QStringLiteral("\\") + QChar(letter);
    // Example: typed backslash, backslash, n, then backslash, n gives backslash, n twice, because
    // the doubled form was present.
    if (doubledFormTyped)
        text.replace(QStringLiteral("\\") + single, single);
    else
        text.replace(single, QString(control));
}

} // namespace

QString resolveTypedEscapes(const QString& typed)
{
    QString text = typed;
    resolveEscape(text, typed.contains(QStringLiteral("\\\\n")), u'n', u'\n');
    resolveEscape(text, typed.contains(QStringLiteral("\\\\t")), u't', u'\t');
    return text;
}

QString resolvePlainEscapes(const QString& typed)
{
    QString text = typed;
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    return text;
}

} // namespace quillery
