#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace quillery {

// A strip above a view that tells why it is not what the user would expect (a step of the run
// that gave up at a limit, workflows that cannot be saved): the notice's text on the info colour,
// with an orange mark at its side. Hidden while there is nothing to tell. Text only; it blocks
// nothing.
class NoticeBar final : public QWidget {
    Q_OBJECT

public:
    explicit NoticeBar(QWidget* parent = nullptr);

    // Empty hides the strip.
    void setNotice(const QString& text);
    QString notice() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
};

} // namespace quillery
