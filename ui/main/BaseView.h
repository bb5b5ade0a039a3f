#pragma once

#include "app/ScreenContext.h"

#include <QWidget>

class QSplitter;
class QToolButton;
class QVariantAnimation;

namespace quillery {

class DimLayer;
class InputResultView;
class MenuContent;
class NavigationStack;

// The root of the window: the side menu and the main screen side by side in a splitter. A wide
// window (the pad layout) always shows the menu, kMenuWidth wide until the user drags the divider
// (the width is remembered in the standard settings); a narrow one shows only the main screen, and
// opening the menu (the view state's showMenu) slides everything kMenuWidth to the right and dims
// the main screen.
class BaseView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMenuWidth = 290;
    // What a dragged divider leaves the menu, and the main screen beside it.
    static constexpr int kMinimumMenuWidth = 220;
    static constexpr int kMinimumMainWidth = 360;
    static constexpr QStringView kMenuWidthKey = u"SidebarWidth";
    // The dimming reaches this opacity when the menu is fully open.
    static constexpr double kDimmedOpacity = 0.4;

    explicit BaseView(const ScreenContext& context, QWidget* parent = nullptr);
    ~BaseView() override;

    // How far the row is slid: 0 closed, kMenuWidth open. Changes at once; the animation only
    // draws the way there.
    int offset() const { return offset_; }
    // Where the row is drawn now.
    int drawnOffset() const { return drawnOffset_; }
    bool isPadLayout() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMenuChanged();
    void toggleMenu();
    void setDrawnOffset(int offset);
    void place();
    // The menu's width on the pad layout: the user's, kept inside what the window allows.
    int padMenuWidth() const;
    void menuWidthDragged();

    ScreenContext context_;
    QSplitter* splitter_ = nullptr;
    MenuContent* menu_ = nullptr;
    QWidget* main_ = nullptr;
    NavigationStack* navigation_ = nullptr;
    InputResultView* inputResult_ = nullptr;
    DimLayer* dim_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    int offset_ = 0;
    int drawnOffset_ = 0;
    int menuWidth_ = kMenuWidth;
};

} // namespace quillery
