/*
 * Builds the full-screen result sheet from top to bottom: the bar, a divider, the result area, a
 * spacer, another divider and the tool bar. A change of the active sequence shows or hides the
 * result area and gives its room to the spacer. An event filter on the parent's window keeps the
 * sheet's geometry equal to that window's.
 */
#include "ui/sheets/ResultFullScreenView.h"

#include "app/AppManager.h"
#include "ui/components/Divider.h"
#include "ui/components/SheetBar.h"
#include "ui/main/FootToolBar.h"
#include "ui/main/ResultAreaView.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillery {

ResultFullScreenView::ResultFullScreenView(const ScreenContext& context, QWidget* parent)
    : QDialog(parent), context_(context)
{
    setObjectName(QStringLiteral("resultFullScreen"));
    setWindowTitle(kTitle);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* copy = new QPushButton(kCopy, this);
    copy->setObjectName(QStringLiteral("copyButton"));
    copy->setAutoDefault(false);
    auto* close = new QPushButton(kClose, this);
    close->setObjectName(QStringLiteral("closeButton"));
    // Close is the default button, so Enter closes the sheet.
    close->setDefault(true);
    column->addWidget(new SheetBar(copy, kTitle, close, this));
    column->addWidget(makeDivider(this));

    resultArea_ = new ResultAreaView(context_, false, this);
    resultArea_->setObjectName(QStringLiteral("resultArea"));
    column->addWidget(resultArea_, 1);
    // Without a sequence the tool bar stays at the bottom under an empty space.
    column->addStretch(0);

    column->addWidget(makeDivider(this));
    toolBar_ = new FootToolBar(context_, this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setMinimumHeight(30);
    column->addWidget(toolBar_);

    // Copying goes through the context's results object rather than straight to the clipboard.
    connect(copy, &QPushButton::clicked, this, [this] { context_.results.copyResults(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(&context_.app, &AppManager::activeActionsSeqChanged, this, &ResultFullScreenView::updateResultArea);
    updateResultArea();

    // The filter watches the top-level window rather than the parent itself, since the sheet
    // covers the whole window.
    if (QWidget* window = parent ? parent->window() : nullptr)
        window->installEventFilter(this);
    fitToWindow();
}

void ResultFullScreenView::updateResultArea()
{
    const bool active = context_.app.activeActionsSeq() != nullptr;
    resultArea_->setVisible(active);
    // The spacer sits directly after the result area in the layout, at its index plus one.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The empty space takes the room only while the area is hidden.
    column->setStretch(column->indexOf(resultArea_) + 1, active ? 0 : 1);
}

void ResultFullScreenView::fitToWindow()
{
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (!window)
        return;
    // The window's top-left is mapped to screen coordinates, because the dialog is a top-level
    // window placed globally.
    setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
}

void ResultFullScreenView::showEvent(QShowEvent* event)
{
    // Fitted before the base class shows it, so the sheet first appears at the window's geometry.
    fitToWindow();
    QDialog::showEvent(event);
}

bool ResultFullScreenView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        fitToWindow();
    // Events are never consumed, so the window still handles each resize and move.
    return QDialog::eventFilter(watched, event);
}

} // namespace quillery
