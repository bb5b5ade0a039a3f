#include "ui/main/BaseView.h"

#include "app/ViewState.h"
#include "ui/components/Animations.h"
#include "ui/components/IconLibrary.h"
#include "ui/components/NavigationStack.h"
#include "ui/components/ResponsiveView.h"
#include "ui/main/DimLayer.h"
#include "ui/main/InputResultView.h"
#include "ui/main/MenuContent.h"

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quillery {

namespace {

// Takes the keyboard focus away, wherever it is, as the phone's keyboard goes down.
void dismissKeyboard()
{
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
}

} // namespace

BaseView::BaseView(const ScreenContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    menu_ = new MenuContent(context_, this);
    menu_->setObjectName(QStringLiteral("menu"));
    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::VLine);
    divider_->setFrameShadow(QFrame::Plain);
    divider_->setForegroundRole(QPalette::Mid);

    main_ = new QWidget(this);
    main_->setObjectName(QStringLiteral("mainScreen"));
    auto* mainLayout = new QVBoxLayout(main_);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    navigation_ = new NavigationStack(main_);
    navigation_->setObjectName(QStringLiteral("navigation"));
    mainLayout->addWidget(navigation_);
    inputResult_ = new InputResultView(context_, navigation_);
    inputResult_->setObjectName(QStringLiteral("inputResult"));
    navigation_->push(inputResult_, InputResultView::kTitle, inputResult_->commandsButton());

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
    connect(dim_, &DimLayer::clicked, this, [this] {
        if (!isPadLayout())
            toggleMenu();
    });

    animation_ = new QVariantAnimation(this);
    animation_->setDuration(250);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setDrawnOffset(value.toInt()); });

    auto* toggle = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(toggle, &QShortcut::activated, this, [this] {
        if (!isPadLayout()) {
            dismissKeyboard();
            toggleMenu();
        }
    });
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, [this] {
        if (context_.viewState.showMenu())
            context_.viewState.setShowMenu(false);
    });
    connect(&context_.viewState, &ViewState::showMenuChanged, this, [this, close] {
        close->setEnabled(context_.viewState.showMenu());
        showMenuChanged();
    });
    close->setEnabled(context_.viewState.showMenu());
    showMenuChanged();
}

BaseView::~BaseView() = default;

bool BaseView::isPadLayout() const { return width() >= Properties::kPadWidth; }

void BaseView::toggleMenu() { context_.viewState.setShowMenu(!context_.viewState.showMenu()); }

void BaseView::showMenuChanged()
{
    dismissKeyboard();
    if (isPadLayout())
        return;
    const bool show = context_.viewState.showMenu();
    int target = offset_;
    if (show && offset_ == 0)
        target = kMenuWidth;
    else if (!show && offset_ == kMenuWidth)
        target = 0;
    if (target == offset_)
        return;
    offset_ = target;
    animation_->stop();
    if (!animationsEnabled()) {
        setDrawnOffset(offset_);
        return;
    }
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

void BaseView::place()
{
    const int height = this->height();
    const bool pad = isPadLayout();
    menuButton_->setVisible(!pad);
    const int shift = pad ? 0 : drawnOffset_;
    // The menu sits just left of the main screen, off-screen while the phone layout keeps it closed.
    const int menuLeft = pad ? 0 : shift - kMenuWidth;
    menu_->setGeometry(menuLeft, 0, kMenuWidth - 1, height);
    divider_->setGeometry(menuLeft + kMenuWidth - 1, 0, 1, height);
    const QRect mainRect = pad ? QRect(kMenuWidth, 0, std::max(0, width() - kMenuWidth), height)
                               : QRect(shift, 0, width(), height);
    main_->setGeometry(mainRect);
    dim_->setGeometry(mainRect);
    dim_->setOpacity(pad ? 0.0 : double(shift) / kMenuWidth * kDimmedOpacity);
    dim_->raise();
}

} // namespace quillery
