/*
 * Lays out the window's root: a splitter holding the side menu and the main screen, a dim layer
 * over the main screen, and an animation that slides them. Every change of size, drawn offset or
 * menu width ends in place(), which sets all the geometry for both layouts. On the pad layout the
 * splitter fills the window and its divider can be dragged, with the width saved to settings. On
 * the narrow layout the splitter is wider than the window and shifted left by kMenuWidth minus the
 * drawn offset. The view state's showMenu drives showMenuChanged(), which sets offset_ at once and
 * animates drawnOffset_ toward it.
 */
#include "ui/main/BaseView.h"

#include "app/AppServices.h"
#include "app/ViewState.h"
#include "ui/components/Animations.h"
#include "ui/components/FocusAreas.h"
#include "ui/components/IconLibrary.h"
#include "ui/components/NavigationStack.h"
#include "ui/components/ResponsiveView.h"
#include "ui/main/DimLayer.h"
#include "ui/main/InputResultView.h"
#include "ui/main/MenuContent.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace quillery {

namespace {

// Takes the keyboard focus away, wherever it is, as the phone's keyboard goes down.
void dismissKeyboard()
{
    // Without a focused widget there is nothing to clear, and the call does nothing.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
}

// The divider: a line one pixel wide (the splitter still grabs a few pixels around it).
class DividerHandle final : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(contentsRect(), palette().color(QPalette::Mid));
    }
};

class DividedSplitter final : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    // Qt asks createHandle for every handle it adds, so each divider of this splitter is a
    // DividerHandle.
    QSplitterHandle* createHandle() override { return new DividerHandle(orientation(), this); }
};

} // namespace

BaseView::BaseView(const ScreenContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    splitter_ = new DividedSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("sidebarSplitter"));
    splitter_->setHandleWidth(1);
    splitter_->setChildrenCollapsible(false);
    splitter_->setOpaqueResize(true);
    menu_ = new MenuContent(context_, splitter_);
    menu_->setObjectName(QStringLiteral("menu"));
    // One less, because place() gives the menu its width minus the one-pixel handle: at the
    // smallest pad width of kMinimumMenuWidth, the menu itself gets kMinimumMenuWidth - 1.
    menu_->setMinimumWidth(kMinimumMenuWidth - 1);
    splitter_->addWidget(menu_);
    if (const std::shared_ptr<SettingsSuite>& settings = context_.services.standardSuite) {
        // A stored value of 0 or less keeps kMenuWidth. Any other value is clamped to 220..10000,
        // so a stored 150 becomes 220.
        const qint64 stored = settings->integerValue(kMenuWidthKey.toString());
        if (stored > 0)
            menuWidth_ = int(std::clamp<qint64>(stored, kMinimumMenuWidth, 10'000));
    }
    // Each move of the divider goes to menuWidthDragged, which stores the width only on the pad
    // layout.
    connect(splitter_, &QSplitter::splitterMoved, this, &BaseView::menuWidthDragged);

    main_ = new QWidget(splitter_);
    main_->setObjectName(QStringLiteral("mainScreen"));
    auto* mainLayout = new QVBoxLayout(main_);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    navigation_ = new NavigationStack(main_);
    navigation_->setObjectName(QStringLiteral("navigation"));
    mainLayout->addWidget(navigation_);
    splitter_->addWidget(main_);
    // Index 1 is the main screen: extra width from a growing splitter goes to it, not to the menu.
    splitter_->setStretchFactor(1, 1);
    inputResult_ = new InputResultView(context_, navigation_);
    inputResult_->setObjectName(QStringLiteral("inputResult"));
    navigation_->push(inputResult_, InputResultView::kTitle, inputResult_->commandsButton());
    connect(inputResult_, &InputResultView::listSearchRequested, menu_, &MenuContent::focusSearch);

    menuButton_ = new QToolButton(main_);
    menuButton_->setObjectName(QStringLiteral("sideMenuButton"));
    menuButton_->setIcon(IconLibrary::icon(QStringLiteral("sidebar.leading")));
    menuButton_->setToolTip(tr("Show or hide the menu (F9)"));
    menuButton_->setAccessibleName(tr("Menu"));
    menuButton_->setAutoRaise(true);
    connect(menuButton_, &QToolButton::clicked, this, [this] {
        dismissKeyboard();
        toggleMenu();
    });
    navigation_->bar()->setLeadingWidget(menuButton_);

    dim_ = new DimLayer(this);
    dim_->setObjectName(QStringLiteral("dimLayer"));
    dim_->setOpacity(0);
    // On the narrow layout a click on the dim closes the open menu. On the pad layout the dim
    // stays at opacity 0 and lets clicks through.
    connect(dim_, &DimLayer::clicked, this, [this] {
        if (!isPadLayout())
            toggleMenu();
    });

    // Runs from drawnOffset_ to offset_ in 250 ms. Each value on the way moves everything through
    // setDrawnOffset, and so through place().
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(250);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setDrawnOffset(value.toInt()); });

    // Ctrl+Tab leaves the menu, the input, the editor or a tool bar whichever of its controls has the
    // focus (in the input Tab is a character).
    FocusAreas::installAreaShortcuts(this);

    // F9 acts only on the narrow layout; on the pad layout the menu is always shown.
    auto* toggle = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(toggle, &QShortcut::activated, this, [this] {
        if (!isPadLayout()) {
            dismissKeyboard();
            toggleMenu();
        }
    });
    // Enabled only while the menu is shown (see below), so otherwise Escape stays with the focused
    // widget.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, [this] {
        if (context_.viewState.showMenu())
            context_.viewState.setShowMenu(false);
    });
    connect(&context_.viewState, &ViewState::showMenuChanged, this, [this, close] {
        close->setEnabled(context_.viewState.showMenu());
        showMenuChanged();
    });
    // Applied once by hand, so that the start matches the view state before any change signal
    // arrives.
    close->setEnabled(context_.viewState.showMenu());
    showMenuChanged();
}

BaseView::~BaseView() = default;

bool BaseView::isPadLayout() const { return width() >= Properties::kPadWidth; }

void BaseView::toggleMenu() { context_.viewState.setShowMenu(!context_.viewState.showMenu()); }

void BaseView::showMenuChanged()
{
    dismissKeyboard();
    // On the pad layout showMenu moves nothing. offset_ keeps its value and place() ignores it
    // there.
    if (isPadLayout())
        return;
    const bool show = context_.viewState.showMenu();
    // offset_ only moves between its two resting values: shown goes from 0 to kMenuWidth, hidden
    // from kMenuWidth to 0.
    int target = offset_;
    if (show && offset_ == 0)
        target = kMenuWidth;
    else if (!show && offset_ == kMenuWidth)
        target = 0;
    if (target == offset_)
        return;
    offset_ = target;
    animation_->stop();
    // With animations off, the row jumps straight to the new offset.
    if (!animationsEnabled()) {
        setDrawnOffset(offset_);
        return;
    }
    // Starting from drawnOffset_, not the old offset_, lets a reversal halfway continue from where
    // the row is drawn now.
    animation_->setStartValue(drawnOffset_);
    animation_->setEndValue(offset_);
    animation_->start();
}

void BaseView::setDrawnOffset(int offset)
{
    drawnOffset_ = offset;
    place();
}

void BaseView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

int BaseView::padMenuWidth() const
{
    // Example: a stored 400 in a 700-pixel window becomes min(400, 700 - 360) = 340. In a
    // 500-pixel window the upper bound is max(220, 140) = 220, so the main screen gets less than
    // its minimum.
    return std::clamp(menuWidth_, kMinimumMenuWidth, std::max(kMinimumMenuWidth, width() - kMinimumMainWidth));
}

void BaseView::menuWidthDragged()
{
    if (!isPadLayout())
        return;
    // The handle's pixel is added back because place() gives the menu the stored width minus the
    // handle; storing the sum keeps the two in step.
    menuWidth_ = menu_->width() + splitter_->handleWidth();
    if (const std::shared_ptr<SettingsSuite>& settings = context_.services.standardSuite)
        settings->setValue(kMenuWidthKey.toString(), Value(qint64(menuWidth_)));
}

void BaseView::place()
{
    const int height = this->height();
    const bool pad = isPadLayout();
    menuButton_->setVisible(!pad);
    // Example on the narrow layout: 400 wide with drawnOffset_ 145. Then menuLeft is 145 - 290 =
    // -145 and the splitter spans 690 pixels from -145. The main screen starts at x 145 and the
    // dim is 145 / 290 * 0.4 = 0.2.
    const int shift = pad ? 0 : drawnOffset_;
    const int menuWidth = pad ? padMenuWidth() : kMenuWidth;
    // The menu sits just left of the main screen, off-screen while the phone layout keeps it
    // closed; only the pad layout's divider can be dragged.
    const int menuLeft = pad ? 0 : shift - kMenuWidth;
    const int mainWidth = pad ? std::max(0, width() - menuWidth) : width();
    // A minimum of its own also stands for the content's hint, which the splitter would otherwise
    // keep, squeezing the menu on the narrow layout.
    main_->setMinimumWidth(std::max(1, pad ? std::min(kMinimumMainWidth, mainWidth) : 1));
    // Only the pad layout's divider can be dragged; on the narrow layout the menu stays kMenuWidth
    // wide.
    splitter_->handle(1)->setEnabled(pad);
    splitter_->setGeometry(menuLeft, 0, menuWidth + mainWidth, height);
    // The handle's pixel comes out of the menu's share, so the main screen begins exactly at
    // menuLeft + menuWidth, where the dim layer is placed.
    splitter_->setSizes({menuWidth - splitter_->handleWidth(), mainWidth});
    const QRect mainRect(menuLeft + menuWidth, 0, mainWidth, height);
    dim_->setGeometry(mainRect);
    // The opacity grows in step with the slide: 0 when closed, kDimmedOpacity at the full
    // kMenuWidth.
    dim_->setOpacity(pad ? 0.0 : double(shift) / kMenuWidth * kDimmedOpacity);
    // Raised on every placement, so the dim stays above the splitter.
    dim_->raise();
}

} // namespace quillery
