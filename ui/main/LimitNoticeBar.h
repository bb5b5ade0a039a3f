#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace quillery {

// The strip above a result that tells that a step of its run gave up at a limit, so that the
// result is not what the sequence would make: the notice's text on the info colour, with an
// orange mark at its side. Hidden while there is nothing to tell. Text only; it blocks nothing.
class LimitNoticeBar final : public QWidget {
    Q_OBJECT

public:
    explicit LimitNoticeBar(QWidget* parent = nullptr);

    // Empty hides the strip.
    void setNotice(const QString& text);
    QString notice() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
};

} // namespace quillery
