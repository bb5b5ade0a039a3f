#include "ui/components/QRCodeView.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTest>

#include <gtest/gtest.h>

namespace quillery {
namespace {

using ContentMode = QRCodeView::ContentMode;
using SizingBehavior = QRCodeView::SizingBehavior;

QRCode codeOf(const char* text, std::optional<QSizeF> size = QRCodeAppearance::kDefaultSize)
{
    return QRCode(QByteArray(text), QRCode::InputCorrection::low, QRCodeAppearance{.size = size, .scale = 1.0});
}

// Counts the layout passes asked of the view.
class LayoutRequests final : public QObject {
public:
    explicit LayoutRequests(QWidget* view) { view->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return false;
    }
    int count = 0;
};

// Lets the queued layouts and the renderings they start finish, however long a busy machine takes:
// a layout runs on a turn of the loop, its rendering on the global pool, and the image comes back
// posted to the loop, where it may ask for another layout.
void settle(QRCodeView& view)
{
    QSignalSpy images(&view, &QRCodeView::imageChanged);
    for (qsizetype seen = -1; seen != images.size();) {
        seen = images.size();
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

TEST(QRCodeViewSizing, TheModeDecidesTheSizeAskedFor)
{
    const struct {
        ContentMode mode;
        std::optional<QSizeF> asked;
    } cases[] = {
        {ContentMode::scaleAspectFit, QSizeF(200, 200)},
        {ContentMode::scaleAspectFill, QSizeF(300, 300)},
        {ContentMode::scaleToFill, QSizeF(300, 200)},
        {ContentMode::center, std::nullopt},
        {ContentMode(7), std::nullopt},
    };
    for (const auto& c : cases) {
        QRCodeView view;
        view.resize(300, 200);
        view.show();
        view.setContentMode(c.mode);
        view.setSizingBehavior(SizingBehavior::alwaysRender);
        view.setQRCode(codeOf("hello"));
        settle(view);
        ASSERT_TRUE(view.qrCode());
        EXPECT_EQ(view.qrCode()->size(), c.asked) << int(c.mode);
        ASSERT_FALSE(view.image().isNull()) << int(c.mode);
        if (c.asked) {
            EXPECT_EQ(view.image().deviceIndependentSize(), *c.asked);
        }
    }
}

TEST(QRCodeViewSizing, OnlyAChangedDescriptionLaysTheViewOutAgain)
{
    QRCodeView view;
    view.resize(120, 120);
    view.show();
    view.setContentMode(ContentMode::scaleAspectFit);
    view.setQRCode(codeOf("hello"));
    settle(view);
    EXPECT_EQ(view.sizeHint(), QSize(120, 120));

    LayoutRequests layouts(&view);
    view.setQRCode(*view.qrCode());
    view.setQRCode(codeOf("hello", QSizeF(120, 120)));
    QCoreApplication::processEvents();
    EXPECT_EQ(layouts.count, 0) << "an equal description";

    view.setSizingBehavior(view.sizingBehavior());
    QCoreApplication::processEvents();
    EXPECT_EQ(layouts.count, 1) << "every write of the sizing behaviour";

    view.setQRCode(std::nullopt);
    settle(view);
    const int afterClearing = layouts.count;
    view.setQRCode(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(layouts.count, afterClearing);
}

TEST(QRCodeViewSizing, TooSmallOrCroppedShowsNothingUnlessAlwaysRendered)
{
    QRCodeView view;
    view.setContentMode(ContentMode::scaleAspectFill);
    view.resize(300, 200);
    view.show();
    view.setQRCode(codeOf("hello"));
    settle(view);
    EXPECT_TRUE(view.image().isNull()) << "filling a view that is not square crops the code";
    view.resize(250, 250);
    settle(view);
    EXPECT_EQ(view.image().deviceIndependentSize(), QSizeF(250, 250));

    // Smaller than the code at one pixel per module (21 modules and the quiet zone).
    view.setContentMode(ContentMode::scaleAspectFit);
    view.resize(10, 10);
    settle(view);
    EXPECT_TRUE(view.image().isNull());

    LayoutRequests layouts(&view);
    view.setSizingBehavior(SizingBehavior::alwaysRender);
    settle(view);
    ASSERT_FALSE(view.image().isNull());
    const QSizeF native = view.image().deviceIndependentSize();
    EXPECT_GT(native.width(), 10);
    EXPECT_EQ(view.qrCode()->size(), native) << "the code's own size is written back";
    const int settled = layouts.count;
    QTest::qWait(100);
    EXPECT_EQ(layouts.count, settled) << "the layouts come to rest";

    // A message too long for any QR code leaves the view empty in both behaviours.
    view.setQRCode(QRCode(QByteArray(8000, 'x'), QRCode::InputCorrection::high));
    settle(view);
    EXPECT_TRUE(view.image().isNull());
}

TEST(QRCodeViewSizing, TheNewestDescriptionWins)
{
    QRCodeView view;
    view.resize(200, 200);
    view.show();
    view.setContentMode(ContentMode::scaleAspectFit);
    // Each one laid out and rendered on a worker of its own, which may end in any order.
    for (int i = 0; i < 20; ++i) {
        view.setQRCode(codeOf(QByteArray::number(i).constData()));
        QCoreApplication::processEvents();
    }
    settle(view);
    EXPECT_EQ(view.image(), codeOf("19", QSizeF(200, 200)).image());
}

} // namespace
} // namespace quillery
