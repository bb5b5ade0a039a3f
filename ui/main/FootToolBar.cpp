/*
 * Builds the strip of five tool buttons under a result and wires each to the shared controllers in
 * the ScreenContext. The full-screen button flips a view-state flag. Replace, run and copy call
 * the result and run controllers directly. Share picks what to share from the last result and
 * opens this bar's own ShareMenu just under the button.
 */
#include "ui/main/FootToolBar.h"

#include "app/AppManager.h"
#include "ui/components/IconLibrary.h"
#include "ui/components/ScreenPlacement.h"
#include "ui/components/ShareMenu.h"
#include "ui/components/UiLogging.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace quillery {

namespace {

QToolButton* iconButton(QWidget* parent, const QString& symbol, int size, const QString& text)
{
    auto* button = new QToolButton(parent);
    button->setIcon(IconLibrary::icon(symbol));
    // The icon is drawn 4 pixels larger than the given size: 23 for 19, 26 for 22.
    button->setIconSize(QSize(size + 4, size + 4));
    button->setAutoRaise(true);
    button->setToolTip(text);
    button->setAccessibleName(text);
    // Reached by Tab but not by a click, so clicking a button leaves the keyboard focus where it
    // was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

FootToolBar::FootToolBar(const ScreenContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kEdgeInset, 0, kEdgeInset, 0);
    fullScreen_ = iconButton(this, QStringLiteral("arrow.up.left.and.arrow.down.right"), 19, tr("Show the result full screen"));
    replaceInput_ = iconButton(this, QStringLiteral("arrow.turn.left.up"), 19, tr("Replace Input with results"));
    run_ = iconButton(this, QStringLiteral("play"), 22, tr("Update results"));
    share_ = iconButton(this, QStringLiteral("square.and.arrow.up"), 22, tr("Share"));
    copy_ = iconButton(this, QStringLiteral("doc.on.doc"), 19, tr("Copy results"));
    layout->addWidget(fullScreen_);
    // A stretch before each of the four later buttons spreads all five evenly, with the outer ones
    // kept kEdgeInset from the edges.
    for (QToolButton* button : {replaceInput_, run_, share_, copy_}) {
        layout->addStretch(1);
        layout->addWidget(button);
    }
    // Focus given to the bar as a whole lands on its first button.
    setFocusProxy(fullScreen_);

    connect(fullScreen_, &QToolButton::clicked, this, [this] {
        context_.viewState.setVewFullResultsScreen(!context_.viewState.vewFullResultsScreen());
    });
    connect(replaceInput_, &QToolButton::clicked, this, [this] { context_.results.replaceInputWithResults(); });
    connect(run_, &QToolButton::clicked, this, [this] { context_.runs.runNow(); });
    connect(share_, &QToolButton::clicked, this, &FootToolBar::share);
    connect(copy_, &QToolButton::clicked, this, [this] { context_.results.copyResults(); });
    // The menu asks for the review itself when it closes.
    shareMenu_ = new ShareMenu(context_.services, this);
    shareMenu_->setObjectName(QStringLiteral("shareMenu"));
    keepDropDownInWindow(*shareMenu_, *share_);
    // Both handlers run on completion in the order connected: first the review request, then the
    // debug line.
    connect(shareMenu_, &ShareMenu::completed, &context_.app, &AppManager::requestReviewIfNeeded);
    connect(shareMenu_, &ShareMenu::completed, this, [] { qCDebug(lcUi) << "Dismiss"; });
}

void FootToolBar::share()
{
    // A speech result shares its audio file, or the input when there is none.
    ShareItem item;
    if (context_.results.lastActionIsTextToSpeech()) {
        const QUrl audio = context_.runs.tmpAudioFile();
        // A speech result whose audio URL is not a local file falls back to the input text.
        // Anything neither speech nor plain text is shared as an image.
        item = audio.isLocalFile() ? ShareItem::ofFile(audio.toLocalFile()) : ShareItem::ofText(context_.runs.inputString());
    } else if (context_.results.resultIsPlainText()) {
        item = ShareItem::ofText(context_.runs.resultString());
    } else {
        item = ShareItem::ofImage(context_.results.resultImage());
    }
    // The menu opens at the share button's bottom-left corner, mapped to screen coordinates.
    shareMenu_->popupFor(item, share_->mapToGlobal(QPoint(0, share_->height())));
}

} // namespace quillery
