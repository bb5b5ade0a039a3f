#pragma once

#include "media/QRCode.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

namespace quillery {

// Shows the image of a QR-code description, fitted to the view by its content mode, and draws it
// again when the description, the view's size or the mode changes. Each layout pass gives the
// description the size the mode wants and renders a copy of it on a worker; renderings are
// numbered, so an older one never replaces a newer image. A change of the description, the mode or
// the sizing behaviour lays the view out again on the next turn of the event loop (a LayoutRequest
// event to the view itself). The view is drawn pixel by pixel, so the modules stay sharp. Main
// thread.
class QRCodeView final : public QWidget {
    Q_OBJECT

public:
    // The wanted size: the view's size, the square of its shorter side, the square of its longer
    // side, or, for any other value, none (the code's own size).
    enum class ContentMode : int { scaleToFill = 0, scaleAspectFit = 1, scaleAspectFill = 2, center = 4 };
    enum class SizingBehavior : int {
        // When the wanted size is smaller than the code at one pixel per module, render at that
        // size instead.
        alwaysRender = 0,
        // When the code cannot be drawn at the wanted size, or would be cropped, show nothing.
        hideWhenTooSmall = 1,
    };

    explicit QRCodeView(QWidget* parent = nullptr);
    ~QRCodeView() override;

    [[nodiscard]] const std::optional<QRCode>& qrCode() const { return qrCode_; }
    // An equal description (or none for none) changes nothing.
    void setQRCode(std::optional<QRCode> code);
    [[nodiscard]] ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    [[nodiscard]] SizingBehavior sizingBehavior() const { return sizingBehavior_; }
    // Every write lays the view out again, also of the same value.
    void setSizingBehavior(SizingBehavior behavior);

    // The image shown; null for none.
    [[nodiscard]] const QImage& image() const { return image_; }
    // The image's size in points once one is shown.
    [[nodiscard]] QSize sizeHint() const override;

signals:
    void imageChanged();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Rendering;

    void requestLayout();
    void layoutCode();
    void rendered(quint64 request, const Rendering& rendering);

    std::optional<QRCode> qrCode_;
    ContentMode contentMode_ = ContentMode::scaleToFill;
    SizingBehavior sizingBehavior_ = SizingBehavior::hideWhenTooSmall;
    QImage image_;
    quint64 requested_ = 0;
    // The rendering's way back to the view: a weak handle that a worker may hold and let go of in
    // standard atomics, where a QPointer would touch Qt's own tracking of the view from the worker.
    std::shared_ptr<QRCodeView*> self_ = std::make_shared<QRCodeView*>(this);
    quint64 shown_ = 0;
    // The code's own size, found by an alwaysRender rendering, and the description it holds for;
    // later layouts keep it rather than ask again for a size that cannot be drawn.
    std::optional<QRCode> nativeOf_;
};

} // namespace quillery
