#pragma once

#include "app/ScreenContext.h"

#include <QWidget>

class QFrame;
class QToolButton;
class QVariantAnimation;

namespace quillery {

class ActionsAndWorkFlowsSeqListView;
class InputResultView;
class NavigationStack;

// The side menu: a navigation stack whose root page is the list of workflows and built-in
// sequences.
class MenuContent : public QWidget {
    Q_OBJECT

public:
    explicit MenuContent(const ScreenContext& context, QWidget* parent = nullptr);

    NavigationStack* stack() const { return stack_; }
    ActionsAndWorkFlowsSeqListView* list() const { return list_; }

private:
    NavigationStack* stack_ = nullptr;
    ActionsAndWorkFlowsSeqListView* list_ = nullptr;
};

// Dims the main screen while the side menu is open; a click on it closes the menu. While the menu
// is closed it is fully transparent and lets every click through.
class DimLayer : public QWidget {
    Q_OBJECT

public:
    explicit DimLayer(QWidget* parent = nullptr);

    // 0 (closed) to 0.4 (open).
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    double opacity_ = 0;
};

// The root of the window: the side menu, a divider and the main screen side by side. A wide
// window (the pad layout) always shows the menu, kMenuWidth wide; a narrow one shows only the main
// screen, and opening the menu (AppManager's showMenu) slides everything kMenuWidth to the right
// and dims the main screen.
class BaseView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMenuWidth = 290;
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

    MenuContent* menu() const { return menu_; }
    InputResultView* inputResultView() const { return inputResult_; }
    NavigationStack* navigation() const { return navigation_; }
    QWidget* mainScreen() const { return main_; }
    DimLayer* dimLayer() const { return dim_; }
    QToolButton* menuButton() const { return menuButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMenuChanged();
    void toggleMenu();
    void setDrawnOffset(int offset);
    void place();

    ScreenContext context_;
    MenuContent* menu_ = nullptr;
    QFrame* divider_ = nullptr;
    QWidget* main_ = nullptr;
    NavigationStack* navigation_ = nullptr;
    InputResultView* inputResult_ = nullptr;
    DimLayer* dim_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    int offset_ = 0;
    int drawnOffset_ = 0;
};

} // namespace quillery
