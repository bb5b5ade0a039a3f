/*
 * Draws the notice strip itself. paintEvent fills the info colour, an orange mark at the left and
 * a one-pixel line at the bottom, in colours looked up for the current appearance. A word-wrapped
 * label holds the text. setNotice shows the strip for a non-empty text and hides it for an empty
 * one.
 */
#include "ui/components/NoticeBar.h"

#include "ui/components/Appearance.h"
#include "ui/components/ColorTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quillery {

namespace {

constexpr int kPointSize = 12;
constexpr int kMarkWidth = 3;

} // namespace

NoticeBar::NoticeBar(QWidget* parent) : QWidget(parent), label_(new QLabel(this))
{
    setObjectName(QStringLiteral("limitNotice"));
    auto* layout = new QHBoxLayout(this);
    // The left margin keeps the text 10 px clear of the mark: 3 + 10 = 13.
    layout->setContentsMargins(kMarkWidth + 10, 6, 10, 7);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label_->font();
    font.setPointSize(kPointSize);
    label_->setFont(font);
    label_->setForegroundRole(QPalette::WindowText);
    layout->addWidget(label_);
    setHidden(true);
    // A change of appearance repaints, so paintEvent takes the new appearance's colours.
    connect(&Appearance::instance(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void NoticeBar::setNotice(const QString& text)
{
    label_->setText(text);
    label_->setAccessibleName(text);
    setHidden(text.isEmpty());
}

QString NoticeBar::notice() const { return label_->text(); }

void NoticeBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = Appearance::isDark();
    painter.fillRect(rect(), ColorTable::color(u"InfoViewBGColor", dark));
    painter.fillRect(QRect(0, 0, kMarkWidth, height()), ColorTable::color(u"orange", dark));
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette().color(QPalette::Mid));
}

} // namespace quillery
