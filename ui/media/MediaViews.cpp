/*
 * Registers one factory for each media result kind with ResultAreaView; each factory builds its
 * view from the screen context when a result area asks for it.
 */
#include "ui/media/MediaViews.h"

#include "app/ScreenContext.h"
#include "ui/main/ResultAreaView.h"
#include "ui/media/AudioPlayerUIView.h"
#include "ui/media/GeneratedImageUIView.h"
#include "ui/media/QRCodeUIView.h"
#include "ui/media/QtAudioPlayback.h"

namespace quillery {

void registerMediaViews()
{
    ResultAreaView::registerMediaView(ResultViewKind::speech, [](const ScreenContext& context, QWidget* parent) {
        // Each call of this factory makes a new QtAudioPlayback for the player.
        return new AudioPlayerUIView(context.runs, context.services,
                                     [] { return std::make_unique<QtAudioPlayback>(); }, parent);
    });
    ResultAreaView::registerMediaView(ResultViewKind::qrCode, [](const ScreenContext& context, QWidget* parent) {
        return new QRCodeUIView(context.runs, context.results, parent);
    });
    ResultAreaView::registerMediaView(ResultViewKind::image, [](const ScreenContext& context, QWidget* parent) {
        return new GeneratedImageUIView(context.runs, parent);
    });
}

} // namespace quillery
