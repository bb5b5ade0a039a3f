#include "ui/media/AudioPlayerUIView.h"

#include "app/AppServices.h"
#include "app/RunController.h"
#include "engine/TextActionSeq.h"
#include "ui/components/Appearance.h"
#include "ui/components/IconLibrary.h"
#include "ui/components/ShareMenu.h"
#include "ui/components/UiLogging.h"
#include "ui/main/ResultViewChoice.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace quillery {

namespace {

constexpr int kStandardMargin = 16;
constexpr int kCardRadius = 20;

// The card behind the controls: the base colour, translucent over the backdrop, in a rounded
// rectangle; thinner in dark.
class PlayerCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Base);
        fill.setAlphaF(Appearance::isDark() ? 0.55f : 0.85f);
        QColor edge = palette().color(QPalette::Mid);
        edge.setAlphaF(0.35f);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    }
};

QToolButton* plainButton(const char* name, int side, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    button->setIconSize(QSize(side, side));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Slider positions are whole milliseconds.
int milliseconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    return int(std::min(seconds * 1000.0, double(std::numeric_limits<int>::max())));
}

} // namespace

AudioPlayerUIView::AudioPlayerUIView(RunController& runs, const AppServices& services,
                                     AudioPlaybackFactory makePlayback, QWidget* parent)
    : QWidget(parent), runs_(runs), services_(services), makePlayback_(std::move(makePlayback)),
      ticks_(new QTimer(this))
{
    setAccessibleName(tr("Speech player"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kStandardMargin, kStandardMargin, kStandardMargin, kStandardMargin);
    layout->setSpacing(20);

    errorText_ = new QLabel(this);
    errorText_->setObjectName(QStringLiteral("audioError"));
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* card = new PlayerCard(this);
    card->setObjectName(QStringLiteral("audioCard"));
    card->setMaximumWidth(kCardMaxWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(kStandardMargin, kStandardMargin, kStandardMargin, kStandardMargin);
    cardLayout->setSpacing(5);

    noOutput_ = new QLabel(kNoAudioOutput, card);
    noOutput_->setObjectName(QStringLiteral("noAudioOutput"));
    noOutput_->setWordWrap(true);
    noOutput_->setAlignment(Qt::AlignCenter);
    noOutput_->setForegroundRole(QPalette::PlaceholderText);
    noOutput_->hide();
    cardLayout->addWidget(noOutput_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(15);
    backButton_ = plainButton("skipBackward", 36, card);
    backButton_->setToolTip(tr("Go backward 5 sec"));
    backButton_->setAccessibleName(backButton_->toolTip());
    playButton_ = plainButton("playPause", 44, card);
    forwardButton_ = plainButton("skipForward", 36, card);
    forwardButton_->setToolTip(tr("Go forward 5 sec"));
    forwardButton_->setAccessibleName(forwardButton_->toolTip());
    buttons->addStretch(1);
    buttons->addWidget(backButton_);
    buttons->addWidget(playButton_);
    buttons->addWidget(forwardButton_);
    buttons->addStretch(1);
    cardLayout->addLayout(buttons);

    slider_ = new QSlider(Qt::Horizontal, card);
    slider_->setObjectName(QStringLiteral("audioPosition"));
    slider_->setAccessibleName(tr("Position"));
    slider_->setRange(0, 0);
    slider_->setSingleStep(1000);
    slider_->setPageStep(int(kSkipSeconds * 1000));
    cardLayout->addWidget(slider_);

    auto* times = new QHBoxLayout;
    times->setContentsMargins(kStandardMargin, 0, kStandardMargin, 0);
    elapsed_ = new QLabel(card);
    elapsed_->setObjectName(QStringLiteral("elapsedTime"));
    total_ = new QLabel(card);
    total_->setObjectName(QStringLiteral("totalTime"));
    for (QLabel* label : {elapsed_, total_})
        label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    shareButton_ = plainButton("shareAudio", 33, card);
    shareButton_->setToolTip(tr("Share"));
    shareButton_->setAccessibleName(tr("Share audio"));
    // Keeps its place while there is no file, so the times do not move.
    QSizePolicy keepsPlace = shareButton_->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    shareButton_->setSizePolicy(keepsPlace);
    times->addWidget(elapsed_);
    times->addStretch(1);
    times->addWidget(shareButton_);
    times->addStretch(1);
    times->addWidget(total_);
    cardLayout->addLayout(times);

    layout->addStretch(1);
    layout->addWidget(errorText_);
    layout->addStretch(1);
    // As wide as there is room for, up to its maximum, and centred.
    auto* cardRow = new QHBoxLayout;
    cardRow->addStretch(1);
    cardRow->addWidget(card, 100);
    cardRow->addStretch(1);
    layout->addLayout(cardRow);
    layout->addStretch(1);

    ticks_->setObjectName(QStringLiteral("progressTicks"));
    ticks_->setInterval(kTick);
    connect(ticks_, &QTimer::timeout, this, &AudioPlayerUIView::updateProgress);
    connect(backButton_, &QToolButton::clicked, this, [this] { skip(-kSkipSeconds); });
    connect(forwardButton_, &QToolButton::clicked, this, [this] { skip(kSkipSeconds); });
    connect(playButton_, &QToolButton::clicked, this, &AudioPlayerUIView::togglePlayback);
    connect(shareButton_, &QToolButton::clicked, this, &AudioPlayerUIView::share);
    connect(slider_, &QSlider::actionTriggered, this, [this] { seek(slider_->sliderPosition() / 1000.0); });
    connect(&runs_, &RunController::speechPublished, this, [this] {
        if (isVisible())
            setupAudioPlayer();
    });
    connect(&runs_, &RunController::resultOriginChanged, this, &AudioPlayerUIView::showErrorText);

    applyIcons();
    showErrorText();
    refreshControls();
}

AudioPlayerUIView::~AudioPlayerUIView() = default;

QString AudioPlayerUIView::formatTime(double seconds)
{
    // Negative, NaN and infinite times have no whole seconds to show.
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return QStringLiteral("00:00");
    const auto whole = qint64(std::min(seconds, 1e15));
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void AudioPlayerUIView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    inSight_ = true;
    // Coming back from a minimised window is no new appearance: the sound played on meanwhile.
    if (event->spontaneous())
        updateProgress();
    else
        setupAudioPlayer();
}

void AudioPlayerUIView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    inSight_ = false;
    followPlayback();
    if (event->spontaneous())
        return;
    // Out of sight the player goes, and its sound with it.
    releasePlayer();
}

void AudioPlayerUIView::releasePlayer()
{
    loading_.reset();
    player_.reset();
    isPlaying_ = false;
    totalTime_ = 0;
    currentTime_ = 0;
    loadError_.clear();
    showErrorText();
    refreshControls();
    followPlayback();
}

void AudioPlayerUIView::setupAudioPlayer()
{
    // The one before goes first: kept while this one loads, it would hold the connection this one
    // gets, one that ended with its sound server if that has been restarted since. With no speech,
    // as after a failed run, none of an earlier run stays on offer.
    releasePlayer();
    const QByteArray bytes = runs_.audioData();
    if (bytes.isEmpty())
        return;
    loading_ = makePlayback_();
    AudioPlayback* playback = loading_.get();
    followAudioOutput(*playback);
    connect(playback, &AudioPlayback::audioOutputChanged, this, [this, playback] { followAudioOutput(*playback); });
    connect(playback, &AudioPlayback::loaded, this, [this, playback] {
        if (loading_.get() == playback)
            adoptLoadedPlayer();
    });
    connect(playback, &AudioPlayback::failed, this, [this, playback](const QString& description) {
        qCWarning(lcUi).noquote() << "Error loading audio: " + description;
        if (loading_.get() != playback)
            return;
        loadError_ = tr("The audio cannot be played: %1").arg(description);
        showErrorText();
        // It is the sender: deleted once its signal is done.
        loading_.release()->deleteLater();
    });
    playback->load(bytes);
}

void AudioPlayerUIView::followAudioOutput(const AudioPlayback& playback)
{
    // Until the playback has learnt it, the word of the one before stands.
    if (const std::optional<bool> output = playback.hasAudioOutput())
        audioOutputMissing_ = !*output;
    refreshControls();
}

void AudioPlayerUIView::adoptLoadedPlayer()
{
    player_ = std::move(loading_);
    totalTime_ = player_->duration();
    player_->play();
    isPlaying_ = true;
    refreshControls();
    followPlayback();
}

void AudioPlayerUIView::updateProgress()
{
    if (player_) {
        currentTime_ = player_->position();
        isPlaying_ = player_->isPlaying();
        // Some backends know the length only a moment after loading.
        totalTime_ = player_->duration();
    }
    refreshControls();
    followPlayback();
}

void AudioPlayerUIView::followPlayback()
{
    if (!(player_ && isPlaying_ && inSight_))
        ticks_->stop();
    else if (!ticks_->isActive())
        ticks_->start();
}

void AudioPlayerUIView::skip(double seconds)
{
    // From the time shown at the last tick; the playback bounds it.
    seek(currentTime_ + seconds);
}

void AudioPlayerUIView::seek(double seconds)
{
    if (!player_)
        return;
    player_->setPosition(seconds);
    if (!ticks_->isActive())
        updateProgress();
}

void AudioPlayerUIView::togglePlayback()
{
    // The speech step, which may sit in a workflow the sequence calls.
    const TextActionPtr speech = runs_.resultStep();
    if ((speech && speech->optionsChanged()) || runs_.audioData().isEmpty()) {
        // The speech is made anew and arrives as the run publishes it.
        runs_.runNow();
        return;
    }
    if (!player_)
        return;
    if (isPlaying_)
        player_->pause();
    else
        player_->play();
    isPlaying_ = !isPlaying_;
    refreshControls();
    followPlayback();
}

void AudioPlayerUIView::share()
{
    const QUrl file = runs_.tmpAudioFile();
    if (!file.isLocalFile())
        return;
    // It goes once the share has ended: closing comes first, while a save may still ask for a file.
    auto* menu = new ShareMenu(services_, this);
    connect(menu, &ShareMenu::completed, menu, &QObject::deleteLater);
    if (!menu->popupFor(ShareItem::ofFile(file.toLocalFile()), shareButton_->mapToGlobal(shareButton_->rect().bottomLeft())))
        menu->deleteLater();
}

void AudioPlayerUIView::showErrorText()
{
    // A failed synthesis's own text comes before why its audio could not be loaded.
    const QString failure = speechFailureText(runs_.resultRequestFailed());
    const QString text = failure.isEmpty() ? loadError_ : failure;
    errorText_->setText(text);
    errorText_->setVisible(!text.isEmpty());
}

void AudioPlayerUIView::refreshControls()
{
    if (!slider_->isSliderDown()) {
        const QSignalBlocker quiet(slider_);
        slider_->setRange(0, milliseconds(totalTime_));
        slider_->setValue(milliseconds(currentTime_));
    }
    elapsed_->setText(formatTime(currentTime_));
    total_->setText(formatTime(totalTime_));
    const QString playLabel = isPlaying_ ? QStringLiteral("pause") : QStringLiteral("play");
    if (playButton_->toolTip() != playLabel) {
        playButton_->setToolTip(playLabel);
        playButton_->setAccessibleName(playLabel);
        applyIcons();
    }
    shareButton_->setVisible(runs_.tmpAudioFile().isLocalFile());
    noOutput_->setVisible(audioOutputMissing_);
}

void AudioPlayerUIView::applyIcons()
{
    backButton_->setIcon(IconLibrary::icon(u"gobackward.5", QPalette::Highlight));
    playButton_->setIcon(IconLibrary::icon(isPlaying_ ? u"pause" : u"play", QPalette::Highlight));
    forwardButton_->setIcon(IconLibrary::icon(u"goforward.5", QPalette::Highlight));
    shareButton_->setIcon(IconLibrary::icon(u"square.and.arrow.up", QPalette::Highlight));
}

void AudioPlayerUIView::paintEvent(QPaintEvent*)
{
    // Dark: the player sits on black, edge to edge.
    if (Appearance::isDark()) {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
    }
}

} // namespace quillery
