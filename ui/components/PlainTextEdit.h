#pragma once

#include <QPlainTextEdit>

namespace quillery {

// The window's editable plain-text field. It ignores a paste or drop that offers no data at all,
// which Qt's own insertion does not survive: an X11 clipboard that nobody owns offers just that.
class PlainTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace quillery
