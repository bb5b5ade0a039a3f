/*
 * Derives the window's Properties from a size and the window state, and emits them from the host
 * view on each resize. The root content can then switch layouts when the width crosses kPadWidth
 * or the window leaves the maximized or full-screen state.
 */
#include "ui/components/ResponsiveView.h"

#include <QResizeEvent>
#include <QVBoxLayout>

namespace quillery {

Properties Properties::of(const QSize& size, bool isSplit)
{
    Properties properties;
    properties.size = size;
    // A square size counts as portrait: 800×800 gives isLandscape false but isiPad true.
    properties.isLandscape = size.height() < size.width();
    properties.isiPad = size.width() >= kPadWidth;
    properties.isSplit = isSplit;
    return properties;
}

ResponsiveView::ResponsiveView(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ResponsiveView::setContent(QWidget* content)
{
    // The old content is only scheduled for deletion, so it lives until control returns to the
    // event loop.
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content)
        layout()->addWidget(content);
}

Properties ResponsiveView::properties() const
{
    return Properties::of(size(), isSplitWindow(this));
}

bool ResponsiveView::isSplitWindow(const QWidget* widget)
{
    const QWidget* window = widget->window();
    // Any other state, minimized or normal included, counts as split.
    return !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

void ResponsiveView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Emitted on every resize, even when the new Properties equal the previous ones.
    emit propertiesChanged(properties());
}

} // namespace quillery
