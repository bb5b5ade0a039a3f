#pragma once

#include <QByteArray>
#include <QImage>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace quillery {

class BusyIndicator;
class RunController;

// The picture of a "[<_IMGLink_>]" result, fitted to the view with its aspect ratio kept: the
// downloaded bytes the run stored when there are any and they decode, else the image at the link
// (the result without its markers), fetched through the shared HTTP session; http and https only,
// anything else is never requested. A spinner stands in while the image loads, when it cannot be
// loaded and when the result is no link. Bytes are decoded, and the picture smoothly scaled, on a
// worker; of several loads under way the newest one wins. Nothing is loaded while the view is out
// of sight. Main thread.
class GeneratedImageUIView final : public QWidget {
    Q_OBJECT

public:
    explicit GeneratedImageUIView(RunController& runs, QWidget* parent = nullptr);

    // The picture shown; null while the spinner shows.
    [[nodiscard]] const QImage& image() const { return image_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Source { local, remote };

    void sourcesChanged();
    void refresh();
    void showLink();
    void decode(QByteArray bytes, Source source);
    void decoded(quint64 request, const QImage& image, Source source);
    void display(const QImage& image);
    void requestScaling(QSize pixels);

    RunController& runs_;
    BusyIndicator* busy_;
    bool stale_ = true;
    // Every load gets the next number of its source; only the newest one's answer is taken.
    quint64 localRequest_ = 0;
    quint64 linkRequest_ = 0;

    // The stored bytes last taken, whether they failed to decode, and whether their image shows.
    QByteArray localBytes_;
    bool localFailed_ = false;
    bool showingLocal_ = false;
    // The link last asked for, and its image once it has come.
    QUrl link_;
    QImage linkImage_;

    QImage image_;
    // The picture smoothly scaled, on a worker, for the rectangle it is drawn in, and the scaling
    // under way.
    QImage scaled_;
    qint64 scaledFrom_ = 0;
    QSize scalingTo_;
    qint64 scalingFrom_ = 0;
    quint64 scaleRequest_ = 0;
};

} // namespace quillery
