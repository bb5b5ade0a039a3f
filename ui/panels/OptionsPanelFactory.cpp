#include "ui/panels/OptionsPanelFactory.h"

#include "engine/ActionFactory.h"
#include "engine/TextAction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillery {

namespace {

ScopedOptionsPanelFactory::Factory& overridingFactory()
{
    static ScopedOptionsPanelFactory::Factory factory;
    return factory;
}

// Wraps in a narrow side menu rather than widening the list. Its height follows its width after a
// resize instead of through the layout's height-for-width pass, which would lay out the text of
// every row of a long workflow on every change of the list.
class NoticeLabel final : public QLabel {
public:
    NoticeLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        const int height = QLabel::heightForWidth(width());
        if (height > 0 && height != minimumHeight())
            setMinimumHeight(height);
    }
};

// A full-width grey line of text, centred, inside the default margins.
void addNotice(QWidget* panel, const QString& text)
{
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    auto* label = new NoticeLabel(text, panel);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(label, 1);
    column->addLayout(row);
}

} // namespace

QWidget* createOptionsPanel(TextAction& action, const ScreenContext& context, QWidget* parent)
{
    if (const auto& factory = overridingFactory())
        return factory(action, context, parent);
    if (!kindHasOptions(action.type()))
        return new ActionWithNoOptionsPanelView(action, context, parent);
    return new PendingOptionsPanelView(action, context, parent);
}

ScopedOptionsPanelFactory::ScopedOptionsPanelFactory(Factory factory) { overridingFactory() = std::move(factory); }

ScopedOptionsPanelFactory::~ScopedOptionsPanelFactory() { overridingFactory() = {}; }

ActionWithNoOptionsPanelView::ActionWithNoOptionsPanelView(TextAction& action, const ScreenContext&, QWidget* parent)
    : QWidget(parent), action_(&action)
{
    addNotice(this, kText);
}

PendingOptionsPanelView::PendingOptionsPanelView(TextAction& action, const ScreenContext&, QWidget* parent)
    : QWidget(parent), action_(&action)
{
    addNotice(this, kText);
}

} // namespace quillery
