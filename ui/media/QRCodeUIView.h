#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace quillery {

class ResultCommands;
class RunController;

// The QR code of a "[<_QR-Code_>]" result, or the placeholder picture when none can be made,
// fitted to the view with its aspect ratio kept and scaled pixel by pixel, so the modules stay
// sharp, with kBottomPadding below it. The code is made once per result, when the view is in sight,
// and scaled once per size or device pixel ratio, never per paint. Main thread.
class QRCodeUIView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBottomPadding = 10;

    QRCodeUIView(RunController& runs, const ResultCommands& results, QWidget* parent = nullptr);

    // The picture for the current result (null until the view has been shown).
    [[nodiscard]] const QImage& image() const { return image_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void resultChanged();
    void makeImage();
    [[nodiscard]] QRect imageRect() const;

    RunController& runs_;
    const ResultCommands& results_;
    QImage image_;
    bool imageStale_ = true;
    // The picture scaled for the rectangle it was last drawn in.
    QPixmap scaled_;
    qint64 scaledFrom_ = 0;
};

} // namespace quillery
