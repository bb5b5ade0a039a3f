#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;

namespace quillery {

class BusyIndicator;
class RunController;

// The picture of a "[<_IMGLink_>]" result, fitted to the view with its aspect ratio kept: the
// downloaded bytes the run stored when there are any and they decode, else the image at the link
// (the result without its markers), fetched through the shared HTTP session; http and https only,
// anything else is never requested. A spinner stands in while the image loads; when it cannot be
// loaded or decoded, a line says why and offers the link to open or copy, and when the result is
// no web address, it says so. Under the picture a line tells the failure of the result's run, where
// a request of it failed (the image of one line or match, when others came). Bytes are decoded,
// and the picture smoothly scaled, on a worker; of several loads under way the newest one wins.
// Nothing is loaded while the view is out of sight. Main thread.
class GeneratedImageUIView final : public QWidget {
    Q_OBJECT

public:
    explicit GeneratedImageUIView(RunController& runs, QWidget* parent = nullptr);

    // The picture shown; null while the spinner or the failure shows.
    [[nodiscard]] const QImage& image() const { return image_; }
    // Why there is no picture, as the line under the view says it (rich text); empty while there
    // is none.
    [[nodiscard]] QString failure() const;
    // The failure of the result's run, as the line under the picture says it; empty when none.
    [[nodiscard]] QString requestFailure() const;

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
    void linkFailed(quint64 request, const QString& why);
    void showLinkState();
    void display(const QImage& image);
    void showFailure(const QString& text);
    void requestScaling(QSize pixels);
    void showRequestFailure();

    RunController& runs_;
    BusyIndicator* busy_;
    QLabel* failure_;
    QLabel* requestFailure_;
    bool stale_ = true;
    // Every load gets the next number of its source; only the newest one's answer is taken.
    quint64 localRequest_ = 0;
    quint64 linkRequest_ = 0;

    // The stored bytes last taken, whether they failed to decode, and whether their image shows.
    QByteArray localBytes_;
    bool localFailed_ = false;
    bool showingLocal_ = false;
    // The link last asked for, and its image once it has come or why it did not.
    QUrl link_;
    QImage linkImage_;
    QString linkFailure_;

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
