/*
 * Shows the release notes as HTML in a window-modal dialog and rebuilds the page whenever
 * Appearance reports a change, so its head matches light or dark. The "Close" button and an
 * unmodified Esc both go through closePage. closePage turns the welcome preference off, writes it
 * out, clears the view state's intro flag, and accepts the dialog if it is still shown. A close
 * from the window system is ignored, while a non-spontaneous close, such as the application's own,
 * goes through.
 */
#include "ui/sheets/WelcomeScreenViewV2.h"

#include "app/AppManager.h"
#include "app/Preferences.h"
#include "app/ViewState.h"
#include "ui/components/Appearance.h"
#include "ui/components/HtmlView.h"
#include "ui/components/NavigationStack.h"
#include "ui/components/SheetHost.h"
#include "ui/components/UiLogging.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

// Outside any namespace, as Qt's resource initialisers are.
static void initNotesResources()
{
    Q_INIT_RESOURCE(quillery_notes);
}

namespace quillery {

WelcomeScreenViewV2::WelcomeScreenViewV2(Preferences& preferences, ViewState& viewState, QWidget* parent)
    : QDialog(parent), preferences_(preferences), viewState_(viewState)
{
    setWindowTitle(title());
    setWindowModality(Qt::WindowModal);
    // Only "Close" ends the page.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
                   & ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
    fitSheetToWindow(*this, QSize(620, 760));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    auto* bar = new NavigationBar(this);
    bar->setTitle(windowTitle());
    // As the default button in a QDialog, Enter presses it and so ends the page the same way.
    close_ = new QPushButton(tr("Close"), bar);
    close_->setObjectName(QStringLiteral("close"));
    close_->setDefault(true);
    bar->setTrailingWidget(close_);
    layout->addWidget(bar);

    page_ = makeHtmlView(this);
    page_->setObjectName(QStringLiteral("releaseNotes"));
    layout->addWidget(page_, 1);

    connect(close_, &QPushButton::clicked, this, &WelcomeScreenViewV2::closePage);
    // Keeps the page's colour-scheme head in step with a light or dark switch while the sheet is
    // open.
    connect(&Appearance::instance(), &Appearance::changed, this, &WelcomeScreenViewV2::showPage);
    showPage();
}

QString WelcomeScreenViewV2::title()
{
    // The text before the first dot: "2.3" gives "2" and "Quillery 2.0"; "10.1.4" gives "Quillery
    // 10.0"; a missing version gives an empty string and plain "Quillery".
    const QString major = AppManager::appVersion().value_or(QString()).section(u'.', 0, 0);
    return major.isEmpty() ? QStringLiteral("Quillery") : QStringLiteral("Quillery %1.0").arg(major);
}

const QString& WelcomeScreenViewV2::releaseNotes()
{
    // Read once per process through a function-local static. A failed open caches an empty string,
    // so the warning is logged only once and every later call returns empty.
    static const QString notes = [] {
        initNotesResources();
        QFile file(QStringLiteral(":/notes/release-notes.html"));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcUi) << "the release notes are missing from the resources";
            return QString();
        }
        return QString::fromUtf8(file.readAll());
    }();
    return notes;
}

QString WelcomeScreenViewV2::pageText(bool dark)
{
    // The dark page's head declares both colour schemes so the web view may render it dark; the
    // light page gets an empty head.
    QString page = dark ? QStringLiteral(" <html>\n <head>\n   <meta name=\"color-scheme\" content=\"light dark\">\n </head>")
                        : QStringLiteral(" <html><head></head>");
    page += releaseNotes();
    // Replaces every "<html>", the prefix's own and any inside the notes, inserting the viewport
    // meta right after each one, ahead of the head.
    page.replace(QStringLiteral("<html>"),
                 QStringLiteral("        <html>\n"
                                "            <meta name=\"viewport\" content=\"width=device-width, shrink-to-fit=YES\">"));
    return page;
}

void WelcomeScreenViewV2::showPage() { page_->setHtml(pageText(Appearance::isDark())); }

void WelcomeScreenViewV2::closePage()
{
    // The preference is written and synchronized before the view state changes, so the choice is
    // stored before the sheet goes away.
    preferences_.setShowWelcomeScreen(false);
    preferences_.synchronize();
    // Clearing the flag closes the sheet.
    viewState_.setOpenIntroScreen(false);
    // Accepts only if the sheet is still shown once the flag has been cleared.
    if (isVisible())
        accept();
}

void WelcomeScreenViewV2::keyPressEvent(QKeyEvent* event)
{
    // As "Close" does, rather than the dialog's reject, which would show the page again next time.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        closePage();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WelcomeScreenViewV2::closeEvent(QCloseEvent* event)
{
    // The window manager's close is refused; the application closing its windows to quit is not.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace quillery
