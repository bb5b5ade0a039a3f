#include "ui/main/InputView.h"

#include "app/Preferences.h"
#include "app/RunController.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/PlainTextEdit.h"
#include "ui/main/SizedTextEditor.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillery {

InputView::InputView(const ScreenContext& context, const QString& placeholderText, QWidget* parent)
    : QWidget(parent), context_(context)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window's own text: Tab types a tab there (Ctrl+Tab and Shift+Tab leave it).
    editor_ = new SizedTextEditor(false, this, PlainTextEdit::TabKey::typesTab);
    editor_->setAccessibleName(tr("Input"));
    layout->addWidget(editor_);
    setFocusProxy(editor_);

    // Over the editor, but every click goes through to it.
    placeholder_ = new QLabel(placeholderText, this);
    placeholder_->setObjectName(QStringLiteral("placeholder"));
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    placeholder_->setWordWrap(true);
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setForegroundRole(QPalette::PlaceholderText);
    QFont placeholderFont = placeholder_->font();
    placeholderFont.setPointSize(kPlaceholderFontSize);
    placeholder_->setFont(placeholderFont);

    connect(editor_, &SizedTextEditor::edited, this, [this] {
        writing_ = true;
        context_.runs.inputEdited(*this);
        writing_ = false;
        updatePlaceholder();
    });
    connect(&context_.runs, &RunController::inputStringChanged, this, &InputView::inputChanged);
    connect(&context_.preferences, &Preferences::fontSizeChanged, this, &InputView::applyFont);

    applyFont();
    editor_->setText(context_.runs.inputString());
    updatePlaceholder();
}

InputView::~InputView() { context_.runs.inputSourceGone(*this); }

QString InputView::inputText() const { return editor_->text(); }

void InputView::inputChanged()
{
    // What the user typed is there already; only the program's own changes are loaded.
    if (!writing_ && context_.runs.inputString() != editor_->text())
        editor_->replaceText(context_.runs.inputString());
    updatePlaceholder();
}

void InputView::focusEditor() { editor_->setFocus(Qt::OtherFocusReason); }

void InputView::updatePlaceholder()
{
    // Also while the editor has the focus, which it has from the start, as Qt's own fields show
    // theirs.
    placeholder_->setVisible(context_.runs.inputString().isEmpty());
}

void InputView::applyFont()
{
    QFont font = editor_->font();
    font.setPointSize(editorPointSize(context_.preferences.fontSize()));
    editor_->setTextFont(font);
}

void InputView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeholder_->setGeometry(rect().adjusted(1, 1, -1, -1));
    placeholder_->raise();
}

} // namespace quillery
