#pragma once

#include <QSize>
#include <QWidget>

namespace quillery {

// The window's shape as the root layout sees it.
struct Properties {
    // Windows at least this wide take the pad layout (the side menu always shown).
    static constexpr int kPadWidth = 800;

    bool isLandscape = false; // wider than high
    bool isiPad = false;      // the pad idiom: at least kPadWidth wide
    bool isSplit = false;     // the window does not fill its screen
    QSize size;

    [[nodiscard]] static Properties of(const QSize& size, bool isSplit);
    friend bool operator==(const Properties&, const Properties&) = default;
};

// Hosts the root content and tells it the window's Properties on every resize.
class ResponsiveView final : public QWidget {
    Q_OBJECT

public:
    explicit ResponsiveView(QWidget* parent = nullptr);

    // The view fills itself with content (owned).
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return content_; }

    [[nodiscard]] Properties properties() const;
    // Whether the window of widget is neither maximized nor full screen.
    [[nodiscard]] static bool isSplitWindow(const QWidget* widget);

signals:
    void propertiesChanged(const quillery::Properties& properties);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_ = nullptr;
};

} // namespace quillery
