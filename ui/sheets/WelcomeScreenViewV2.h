#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace quillery {

class HtmlView;
class Preferences;
class ViewState;

// The what's-new page: this major version's release notes in a web view, titled after that version
// ("Quillery 2.0" throughout version 2).
// Only its "Close" and Esc end it, which also keeps it from showing at the next start: the window
// manager's close does nothing, and it has no close button of its own (quitting still closes it).
// The page follows light and dark.
class WelcomeScreenViewV2 final : public QDialog {
    Q_OBJECT

public:
    // "Quillery" and the major version of the app's version, "2.0" for 2.3; "Quillery" alone
    // without a version.
    [[nodiscard]] static QString title();

    WelcomeScreenViewV2(Preferences& preferences, ViewState& viewState, QWidget* parent = nullptr);

    // The release notes, a fragment that ends the document.
    [[nodiscard]] static const QString& releaseNotes();
    // The page for a dark or light appearance: the head that declares the colour schemes (an
    // empty one in light), the release notes, and the viewport declared right after <html>.
    [[nodiscard]] static QString pageText(bool dark);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showPage();
    void closePage();

    Preferences& preferences_;
    ViewState& viewState_;
    HtmlView* page_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace quillery
