/*
 * Wraps a text editor in a widget and lays a mouse-transparent label of examples over it. The
 * label is shown only while the document is empty and the editor is unfocused. An event filter on
 * the editor and its viewport tracks focus, font and viewport size. placePlaceholder then moves
 * the label so that its text starts where typed text would. It also raises the widget's minimum
 * height to fit the examples.
 */
#include "ui/panels/ai/PromptEditor.h"

#include "ui/components/MyTextEditor.h"

#include <QEvent>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace quillery {

namespace {
// The examples stand this far inside the editor's edge.
constexpr int kInset = 1;
} // namespace

PromptEditor::PromptEditor(QBindable<int> fontSize, const QString& placeholder, QWidget* parent)
    : QWidget(parent), editor_(new MyTextEditor(fontSize, this)), placeholder_(new QLabel(placeholder, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor_);

    placeholder_->setObjectName(QStringLiteral("PromptPlaceholder"));
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder_->setForegroundRole(QPalette::PlaceholderText);
    placeholder_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeholder_->setWordWrap(true);
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setFont(editor_->font());
    // The label must stack above the editor, or the editor would cover it.
    placeholder_->raise();

    // Focus and font events arrive at the editor, but the text area's size changes arrive at its
    // viewport, so both are watched.
    editor_->installEventFilter(this);
    editor_->viewport()->installEventFilter(this);
    connect(editor_->document(), &QTextDocument::contentsChanged, this, &PromptEditor::updatePlaceholder);
    // Sets the starting visibility, since contentsChanged fires only on later edits.
    updatePlaceholder();
}

bool PromptEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_->viewport() && event->type() == QEvent::Resize)
        placePlaceholder();
    if (watched == editor_) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            focused_ = event->type() == QEvent::FocusIn;
            updatePlaceholder();
            break;
        case QEvent::FontChange:
            placeholder_->setFont(editor_->font());
            placePlaceholder();
            break;
        default:
            break;
        }
    }
    // No event is consumed, so the editor still handles each one.
    return QWidget::eventFilter(watched, event);
}

void PromptEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePlaceholder();
}

void PromptEditor::updatePlaceholder() { placeholder_->setHidden(focused_ || !editor_->document()->isEmpty()); }

void PromptEditor::placePlaceholder()
{
    const QRect inside = rect().adjusted(kInset, kInset, -kInset, -kInset);
    placeholder_->setGeometry(inside);
    // The examples' first letter stands where the editor's first letter would.
    const QRect text = QRect(editor_->viewport()->mapTo(this, QPoint(0, 0)), editor_->viewport()->size())
                           .marginsRemoved(QMargins() + int(editor_->document()->documentMargin()));
    // Example: the viewport at (1,1) with a document margin of 4 gives a text left of 5; with an
    // inside left of 1, the label gets a left margin of 4. Negative gaps clamp to 0, and the
    // bottom margin stays 0.
    placeholder_->setContentsMargins(std::max(0, text.left() - inside.left()), std::max(0, text.top() - inside.top()),
                                     std::max(0, inside.right() - text.right()), 0);
    // As high as the examples need at this width, so that none of them is cut off at the frame.
    const int needed = std::max(placeholder_->heightForWidth(inside.width()) + 2 * kInset,
                                editor_->minimumSizeHint().height());
    // Setting it only on a change avoids a relayout on each resize that yields the same height.
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
}

} // namespace quillery
