/*
 * Keeps value_ as the last number accepted and the text as that number in locale form. setValue
 * and commit both end in showValue, which rewrites the text only when it differs and always clears
 * the modified flag, so isModified is true only while the user has an edit in progress.
 */
#include "ui/panels/IntegerField.h"

#include <QEvent>
#include <QLocale>

#include <optional>

namespace quillery {

IntegerField::IntegerField(QWidget* parent) : QLineEdit(parent)
{
    setPlaceholderText(QString());
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::editingFinished, this, &IntegerField::commit);
    showValue();
}

std::optional<qint64> IntegerField::parse(const QString& text)
{
    bool ok = false;
    // Surrounding spaces are dropped first. Empty text, or a number beyond the qint64 range,
    // leaves ok false, so the result is nothing.
    const qint64 number = QLocale().toLongLong(text.trimmed(), &ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

void IntegerField::setValue(qint64 value)
{
    // A refresh for another option keeps what the user is typing.
    if (value == value_ && isModified())
        return;
    value_ = value;
    showValue();
}

void IntegerField::showValue()
{
    const QString text = QLocale().toString(value_);
    if (this->text() != text)
        setText(text);
    // The flag is cleared even when the text was already right, so a later editingFinished with no
    // typing commits nothing.
    setModified(false);
}

void IntegerField::commit()
{
    // Leaving the field without typing is no edit.
    if (!isModified())
        return;
    const std::optional<qint64> number = parse(text());
    // Cleared before anything is emitted, so a second editingFinished for the same edit (Return,
    // then leaving the field) returns early instead of committing again.
    setModified(false);
    if (!number) {
        // Text such as "12a" puts back the text of the last value.
        showValue();
        return;
    }
    value_ = *number;
    showValue();
    // value_ and the text already hold the number, so a handler that calls setValue with it
    // changes nothing.
    emit committed(*number);
}

void IntegerField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // A locale change reformats the stored number, for example 1500 from "1,500" to "1.500".
    if (event->type() == QEvent::LocaleChange)
        showValue();
}

} // namespace quillery
