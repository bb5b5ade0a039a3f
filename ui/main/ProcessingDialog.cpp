#include "ui/main/ProcessingDialog.h"

#include "app/RunController.h"
#include "ui/main/BusyIndicator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillery {

namespace {

constexpr int kCornerRadius = 12;

} // namespace

ProcessingDialog::ProcessingDialog(RunController& runs, QWidget* parent) : QWidget(parent), runs_(runs), home_(parent)
{
    // A card on the window, not a window of its own: a dialog would take the keyboard from it.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(kText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* busy = new BusyIndicator(this);
    busy->setRunning(true);
    auto* label = new QLabel(kText, this);
    QFont headline = label->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    label->setFont(headline);
    row->addStretch(1);
    row->addWidget(busy);
    row->addWidget(label);
    row->addStretch(1);
    layout->addLayout(row);
    auto* cancel = new QPushButton(kCancel, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Pressed by a click only: with the focus, a space typed into the input would press it.
    cancel->setFocusPolicy(Qt::NoFocus);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &ProcessingDialog::cancel);
    layout->addWidget(cancel);
    hide();
}

ProcessingDialog::~ProcessingDialog() = default;

void ProcessingDialog::showOver(QWidget* host)
{
    if (parentWidget() != host)
        setParent(host);
    adjustSize();
    place();
    show();
    raise();
}

void ProcessingDialog::cancel() { runs_.cancelTask(); }

void ProcessingDialog::place()
{
    if (const QWidget* host = parentWidget())
        move((host->width() - width()) / 2, (host->height() - height()) / 2);
}

void ProcessingDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Esc reaches whichever widget of the window has the focus; it is taken before any of them,
    // or a shortcut of the window, sees it.
    qApp->installEventFilter(this);
}

void ProcessingDialog::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    qApp->removeEventFilter(this);
    // Hidden at the end of a request shown over a sheet: back home at once, for the sheet is deleted
    // once closed, and its children with it. Hidden already, so moving it hides nothing again.
    if (isHidden() && parentWidget() != home_)
        setParent(home_);
}

bool ProcessingDialog::takesEscape(QObject* receiver, QEvent* event) const
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // An open menu closes first; a window over this one (an alert) keeps its own Esc.
    if (QApplication::activePopupWidget() || !receiver->isWidgetType())
        return false;
    return static_cast<const QWidget*>(receiver)->window() == window();
}

bool ProcessingDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
        return false;
    }
    if (watched == parentWidget() && event->type() == QEvent::Hide && parentWidget() != home_) {
        showOver(home_);
        return false;
    }
    if (!takesEscape(watched, event))
        return false;
    if (event->type() == QEvent::KeyPress)
        cancel();
    event->accept();
    return true;
}

void ProcessingDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor shade = palette().color(QPalette::Shadow);
    shade.setAlphaF(0.25f);
    painter.setPen(QPen(shade, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

} // namespace quillery
