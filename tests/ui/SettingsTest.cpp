/*
 * Drives the settings sheet through the main screen's sheet host. It checks that each control
 * writes its setting to the fixture's stores and view state, and reads it back from them. The
 * fixture's open registers a factory for the sheet under the openSettingOnStart flag, raises that
 * flag and returns the dialog the host built, so every test gets a sheet opened the way the app
 * opens it. Tests that open the sheet more than once first reject it and process events, so the
 * host has closed the earlier sheet. The fixture's secret store, queued file chooser answers and
 * recorded URLs let each test read back what a control did.
 */
#include "UiTestSupport.h"
#include "UrlRecorder.h"

#include "app/ViewState.h"
#include "engine/BundleInfo.h"
#include "sync/SyncSession.h"
#include "ui/components/AppIconChoice.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/NavigationStack.h"
#include "ui/components/SecretField.h"
#include "ui/components/SheetHost.h"
#include "ui/components/Stepper.h"
#include "ui/library/ActionsAndWorkFlowsSeqListView.h"
#include "ui/library/WishViewSheetView.h"
#include "ui/main/InputResultView.h"
#include "ui/main/InputView.h"
#include "ui/sheets/SettingsView.h"
#include "ui/sheets/WelcomeScreenViewV2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillery {
namespace {

using test::child;

// The preference key as a QString, used to look up the API key in the plain store, the group store
// and the secret store.
const QString kApiKey = Preferences::kApiKeyKey.toString();

class Settings : public test::UiTest {
protected:
    // A settings sheet shown over the main screen, as the commands menu opens it.
    SettingsView* open(SettingsLinks links = {})
    {
        // The factory captures links by value, so each call to open builds its sheet with its own
        // links. It is registered before the flag is raised, so the host already has a factory
        // when it reacts.
        sheets()->registerSheet(&manager.viewState(), "openSettingOnStart", [this, links](QWidget* window) {
            return new SettingsView(manager.screenContext(), window, links);
        });
        screen.show();
        manager.viewState().setOpenSettingOnStart(true);
        // Lets the queued reactions to the raised flag run before the dialog is looked up; without
        // this the lookup can come back empty.
        QApplication::processEvents();
        // Yields null if the host built no dialog or one of another type; callers catch that with
        // ASSERT_NE before they touch the sheet.
        return qobject_cast<SettingsView*>(sheets()->dialog(&manager.viewState(), "openSettingOnStart"));
    }

    // Looked up by object name on each call rather than kept in a field.
    SheetHost* sheets() const { return child<SheetHost>(&screen, "sheets"); }

    // Declared after the UiTest base, so manager already exists when the screen is built from its
    // context.
    InputResultView screen{manager.screenContext()};
};

// One loop covers every preference switch: its label, its getter and its stored key, checked in
// both directions.
TEST_F(Settings, SwitchesWriteThePreferencesBothWays)
{
    SettingsView* settings = open();
    ASSERT_NE(settings, nullptr);
    struct Case {
        const char* name;
        const char* text;
        // A pointer to a const member function, so each case can read its own preference through
        // (preferences.*c.get)().
        bool (Preferences::*get)() const;
        QString key;
    };
    const Case cases[] = {
        {"autoLoadClipboard", "Check for new clipboard text ", &Preferences::autoLoadClipboard,
         Preferences::kAutoLoadClipboardKey.toString()},
        {"liveResults", "Live results ", &Preferences::liveResults, Preferences::kLiveResultsKey.toString()},
        {"rememberSelection", "Remember last selected workflow", &Preferences::rememberSelection,
         Preferences::kRememberSelectionKey.toString()},
        {"iCloudSyncEnabled", "Sync Workflows through a folder", &Preferences::iCloudSyncEnabled,
         Preferences::kICloudSyncEnabledKey.toString()},
    };
    Preferences& preferences = manager.preferences();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* box = child<QCheckBox>(settings, c.name);
        ASSERT_NE(box, nullptr);
        // The label is compared exactly, including the trailing space two of the labels carry.
        EXPECT_EQ(box->text(), QString::fromUtf8(c.text));
        // The box must start out mirroring the current preference, whatever the fixture's default
        // is.
        const bool before = (preferences.*c.get)();
        EXPECT_EQ(box->isChecked(), before);
        box->click();
        EXPECT_EQ((preferences.*c.get)(), !before);
        // The click must reach the persisted store too, not only the Preferences object.
        EXPECT_EQ(standard->boolValue(c.key), !before);
        // A change made elsewhere shows.
        box->click();
        // The second click restores the original value, so later cases and tests start from the
        // fixture's defaults.
        EXPECT_EQ((preferences.*c.get)(), before);
    }
    // Changed directly, not through the box; the box must follow the preference on its own.
    preferences.setLiveResults(false);
    EXPECT_FALSE(child<QCheckBox>(settings, "liveResults")->isChecked());
}

TEST_F(Settings, TheStepperStoresTheFontSizeAndThePreviewFollowsClamped)
{
    SettingsView* settings = open();
    auto* preview = child<MyTextEditor>(settings, "fontSizePreview");
    auto* value = child<QLabel>(settings, "fontSizeValue");
    auto* stepper = child<Stepper>(settings, "fontSizeStepper");
    // The main screen's input editor follows each step as well.
    auto* input = child<InputView>(&screen, "input")->findChild<QPlainTextEdit*>();
    // Every widget comes from an object-name lookup; asserting them together stops the test before
    // any null dereference.
    ASSERT_TRUE(preview && value && stepper && input);
    EXPECT_EQ(preview->text(), SettingsView::kDemoText);
    const QString key = Preferences::kFontSizeKey.toString();
    struct Case {
        int from;
        bool up;
        int stored; // what the step leaves stored and shown
        // The point size both the preview and the main input editor must use after the step.
        int drawn;
    };
    // Stepping down from 2 stores 1 but draws 6, so the drawn size is clamped at 6 while the
    // stored one is not. Stepping up from 999911 stores 999912 but draws 200. From 1 or 999912 the
    // stored value stays put.
    const Case cases[] = {
        {16, true, 17, 17},
        {16, false, 15, 15},
        {2, false, 1, 6},
        {1, false, 1, 6},               // the bottom end
        {999911, true, 999912, 200},
        {999912, true, 999912, 200},    // the top end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        manager.preferences().setFontSize(c.from);
        // Clearing the key first lets the check at the loop's end tell whether this step wrote
        // anything.
        standard->removeValue(key);
        c.up ? stepper->stepUp() : stepper->stepDown();
        EXPECT_EQ(manager.preferences().fontSize(), c.stored);
        EXPECT_EQ(value->text(), QString::number(c.stored));
        EXPECT_EQ(preview->font().pointSize(), c.drawn);
        EXPECT_EQ(input->font().pointSize(), c.drawn);
        // The sample shows whole, its end inside the preview.
        QApplication::processEvents();
        QTextCursor end(preview->document());
        end.movePosition(QTextCursor::End);
        // A scroll range of zero plus an end cursor inside the viewport means the whole sample
        // fits at that size.
        EXPECT_EQ(preview->verticalScrollBar()->maximum(), 0);
        EXPECT_LE(preview->cursorRect(end).bottom(), preview->viewport()->height());
        EXPECT_GE(preview->height(), 50);
        // Only when the step changed the value must the store hold the new number; e.g. {1, false}
        // leaves the key absent.
        if (c.stored != c.from)
            EXPECT_EQ(standard->integerValue(key), c.stored);
        else
            EXPECT_FALSE(standard->contains(key)) << "a step past the end writes nothing";
    }
}

TEST_F(Settings, TheKeyMovesIntoTheSecretStoreAndNeverBackIntoThePlainFile)
{
    struct Case {
        const char* name;
        std::optional<QString> plain;
        std::optional<QString> stored;
        QString shown;
    };
    // The key starts in the plain file, in the secret store or nowhere. In each case the field
    // shows it and it ends up only in the secret store.
    const Case cases[] = {
        {"only in the plain file", QStringLiteral("sk-plain"), std::nullopt, QStringLiteral("sk-plain")},
        {"only in the secret store", std::nullopt, QStringLiteral("sk-stored"), QStringLiteral("sk-stored")},
        {"nowhere", std::nullopt, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared every round, so a plain value from an earlier case cannot leak into the next.
        standard->removeValue(kApiKey);
        if (c.plain)
            standard->setValue(kApiKey, *c.plain);
        secrets->changeElsewhere(kApiKey, c.stored);

        SettingsView* settings = open();
        auto* field = child<SecretField>(settings, "apiKey");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->value(), c.shown);
        EXPECT_EQ(field->placeholderText(), QStringLiteral("sk-..........."));
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        // The secret store holds what the field shows, or nothing when the field is empty.
        EXPECT_EQ(secrets->secret(kApiKey), c.shown.isEmpty() ? std::nullopt : std::optional(c.shown));
        // Opening the sheet must leave neither the standard store nor the group store holding the
        // key.
        EXPECT_FALSE(standard->contains(kApiKey));
        EXPECT_FALSE(group->contains(kApiKey));
        // Closing and processing events lets the host drop this sheet before the next case opens
        // another.
        settings->reject();
        QApplication::processEvents();
    }

    SettingsView* settings = open();
    auto* field = child<SecretField>(settings, "apiKey");
    field->setFocus();
    // Typing alone, with no confirm step, must already reach both the secret store and
    // Preferences.
    QTest::keyClicks(field, QStringLiteral("sk-typed"));
    EXPECT_EQ(secrets->secret(kApiKey), QStringLiteral("sk-typed"));
    EXPECT_EQ(manager.preferences().apiKey(), QStringLiteral("sk-typed"));
    EXPECT_FALSE(standard->contains(kApiKey));
    // The display text must not contain the typed letters, since the field masks them.
    EXPECT_FALSE(field->displayText().contains(u't'));
    settings->reject();
    QApplication::processEvents();

    // A key longer than the field shows is kept whole and edited whole, as any field's value;
    // Undo in the masked field changes nothing.
    const QString longKey = QStringLiteral("sk-") + QString(20'001, u'k');
    secrets->changeElsewhere(kApiKey, longKey);
    settings = open();
    field = child<SecretField>(settings, "apiKey");
    EXPECT_EQ(field->value(), longKey);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, QStringLiteral("x"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    // The x lands at TextField::kLongestShownValue rather than at the key's full length of 20004.
    // End therefore reaches only the end of the shown part, while the hidden tail is kept and
    // saved whole.
    const QString edited = QString(longKey).insert(TextField::kLongestShownValue, u'x');
    EXPECT_EQ(field->value(), edited);
    EXPECT_EQ(manager.preferences().apiKey(), edited);
    EXPECT_EQ(secrets->secret(kApiKey), edited);
}

TEST_F(Settings, VersionClosesSettingsThenOpensWhatsNew)
{
    SettingsView* settings = open();
    auto* version = child<QLabel>(settings, "version");
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(version->text().contains(AppManager::versionText()));
    // Starts true so the final check also fails if the signal never fires. The lambda records
    // whether settings were still open at the moment the intro was requested.
    bool settingsOpenWhenIntroAsked = true;
    QObject::connect(&manager.viewState(), &ViewState::openIntroScreenChanged, settings, [&] {
        settingsOpenWhenIntroAsked = manager.viewState().openSettingOnStart();
    });
    // Scrolled into view so the synthetic click lands on the visible label.
    child<QScrollArea>(settings, "settingsForm")->ensureWidgetVisible(version);
    QApplication::processEvents();
    QTest::mouseClick(version, Qt::LeftButton, {}, version->rect().center());
    EXPECT_FALSE(manager.viewState().openSettingOnStart());
    EXPECT_TRUE(manager.viewState().openIntroScreen());
    // Proves the order: the settings flag was already false when the intro flag changed.
    EXPECT_FALSE(settingsOpenWhenIntroAsked);
}

TEST_F(Settings, BothDoneButtonsAndEscOnlyClose)
{
    for (const char* closer : {"done", "doneBottom", "Esc"}) {
        SCOPED_TRACE(closer);
        SettingsView* settings = open();
        ASSERT_NE(settings, nullptr);
        // A snapshot of every stored value, so the check after closing shows that no way of
        // closing writes anything.
        const Dictionary before = standard->values();
        if (QString::fromUtf8(closer) == u"Esc")
            QTest::keyClick(settings, Qt::Key_Escape);
        else
            child<QPushButton>(settings, closer)->click();
        EXPECT_FALSE(manager.viewState().openSettingOnStart());
        // Unlike the version label, closing must not open the intro screen.
        EXPECT_FALSE(manager.viewState().openIntroScreen());
        EXPECT_TRUE(standard->values() == before);
        QApplication::processEvents();
    }
}

TEST_F(Settings, TheChosenIconIsAppliedAndKeptForTheNextStart)
{
    const QString key = Preferences::kAlternateIconNameKey.toString();
    // Icons are compared by their rendered 32×32 pixels.
    const auto shown = [](const QIcon& icon) { return icon.pixmap(QSize(32, 32)).toImage(); };

    SettingsView* settings = open();
    child<QToolButton>(settings, "AppIcon3")->click();
    EXPECT_EQ(standard->stringValue(key), QStringLiteral("AppIcon3"));
    EXPECT_EQ(shown(QApplication::windowIcon()), shown(AppIconChoice::icon(u"AppIcon3")));
    // Guards the equality checks: if both icons drew alike, they would pass trivially.
    EXPECT_NE(shown(AppIconChoice::icon(u"AppIcon3")), shown(AppIconChoice::icon(AppIconChoice::kPrimary)));
    settings->reject();
    QApplication::processEvents();

    // Shown as chosen when the settings open again; the primary one removes the name.
    settings = open();
    EXPECT_TRUE(child<QToolButton>(settings, "AppIcon3")->isChecked());
    child<QToolButton>(settings, "AppIcon1")->click();
    // Choosing the primary icon removes the stored name rather than storing it.
    EXPECT_FALSE(standard->contains(key));
    EXPECT_EQ(shown(QApplication::windowIcon()), shown(AppIconChoice::icon(AppIconChoice::kPrimary)));
    settings->reject();
    QApplication::processEvents();

    // A stored name that is none of them is the primary icon.
    standard->setValue(key, QStringLiteral("AppIcon9"));
    settings = open();
    EXPECT_TRUE(child<QToolButton>(settings, "AppIcon1")->isChecked());
    // Applying the unknown stored name must fall back to the primary window icon, as the sheet's
    // checked button already showed.
    AppIconChoice::apply(standard->stringValue(key));
    EXPECT_EQ(shown(QApplication::windowIcon()), shown(AppIconChoice::icon(AppIconChoice::kPrimary)));
}

TEST_F(Settings, TheSyncFolderIsChosenAndReadBySync)
{
    SettingsView* settings = open();
    auto* folder = child<QLabel>(settings, "syncFolder");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->text(), QStringLiteral("None"));

    // A queued answer of std::nullopt makes the chooser report a cancel; the cancel must store no
    // folder path.
    fileAnswers = {std::nullopt}; // cancelled
    child<QPushButton>(settings, "chooseSyncFolder")->click();
    QApplication::processEvents();
    EXPECT_FALSE(standard->contains(SyncSession::kFolderPathKey.toString()));
    ASSERT_EQ(fileRequests.size(), 1u);
    // With no folder stored yet, the request carries an empty directory.
    EXPECT_EQ(fileRequests.back().directory, QString()) << "no folder yet: the chooser's own start";

    const QString path = dataFolder.filePath(QStringLiteral("Sync"));
    fileAnswers = {path};
    child<QPushButton>(settings, "chooseSyncFolder")->click();
    QApplication::processEvents();
    ASSERT_EQ(fileRequests.size(), 2u);
    EXPECT_EQ(fileRequests.back().mode, FileChooserRequest::Mode::Folder);
    EXPECT_EQ(manager.syncSession().folderPath(), path);
    // The label shows the chosen path with the platform's native separators.
    EXPECT_EQ(folder->text(), QDir::toNativeSeparators(path));

    // Choosing again starts in the folder chosen.
    child<QPushButton>(settings, "chooseSyncFolder")->click();
    QApplication::processEvents();
    ASSERT_EQ(fileRequests.size(), 3u);
    EXPECT_EQ(fileRequests.back().directory, path);
}

TEST_F(Settings, TheKeyRowSaysSoWhenTheKeyIsKeptInTheSettingsFile)
{
    SettingsView* settings = open();
    auto* note = child<ElidedLabel>(settings, "apiKeyStorage");
    // While the key sits in a keyring the storage note stays hidden.
    EXPECT_FALSE(note->isVisible()) << "kept in a keyring";
    secrets->keepInSettingsFile(true);
    // Switching the secret store to the settings file shows the note without reopening the sheet.
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), SettingsView::kApiKeyInFileNote);
    // At most one and a half line heights, so the elided note stays on a single line.
    EXPECT_LE(note->height(), note->fontMetrics().height() * 3 / 2) << "one line";
}

TEST_F(Settings, TheVersionRowAndTheWhatsNewTitleShowTheOneAppVersion)
{
    // Restores the global bundle info in its destructor, including when an ASSERT leaves the test
    // early.
    struct Restore {
        BundleInfo original = BundleInfo::current();
        ~Restore() { BundleInfo::setCurrent(original); }
    } restore;
    struct Case {
        BundleInfo version;
        const char* row;
        const char* title;
    };
    // Version 3.4 with build 9 gives the row 3.4(9) and a title with only the major number and .0.
    // An empty version gives () and the bare name.
    for (const Case& c : {Case{{QStringLiteral("3.4"), QStringLiteral("9")}, "3.4(9)", "Quillery 3.0"},
                          Case{{}, "()", "Quillery"}}) {
        BundleInfo::setCurrent(c.version);
        // Built directly, without the sheet host, since only the label text is read.
        SettingsView settings(manager.screenContext());
        EXPECT_TRUE(child<QLabel>(&settings, "version")->text().contains(QLatin1String(c.row))) << c.row;
        WelcomeScreenViewV2 page(manager.preferences(), manager.viewState());
        EXPECT_EQ(page.windowTitle(), QLatin1String(c.title));
    }
}

TEST_F(Settings, LinksOpenTheirPagesAndAnEmptyAddressHidesItsRow)
{
    {
        // With default, empty links, the developer, rate and support rows are not created at all.
        SettingsView* settings = open();
        for (const char* name : {"developer", "rate", "contactSupport"})
            EXPECT_EQ(settings->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
        settings->reject();
        QApplication::processEvents();
    }

    test::UrlRecorder browser;
    // Sends https URLs to the recorder's open slot instead of a browser; it is unset before the
    // check.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    const SettingsLinks links{QStringLiteral("A. Developer"), QUrl(QStringLiteral("https://developer.example/")),
                              QUrl(QStringLiteral("https://developer.example/contact")),
                              QUrl(QStringLiteral("https://project.example/"))};
    SettingsView* settings = open(links);
    EXPECT_TRUE(child<QLabel>(settings, "developer")->text().contains(QStringLiteral("A. Developer")));
    auto* rate = child<QPushButton>(settings, "rate");
    EXPECT_EQ(rate->accessibleName(), QStringLiteral("\u2B50\u2B50\u2B50\u2B50\u2B50"));
    // The rate button opens the project page first, ahead of the three clicked labels.
    rate->click();
    for (const char* name : {"apiKeysPage", "developer", "contactSupport"}) {
        auto* link = child<QLabel>(settings, name);
        child<QScrollArea>(settings, "settingsForm")->ensureWidgetVisible(link);
        QApplication::processEvents();
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The URLs must arrive in click order: project, API keys page, developer, support.
    EXPECT_EQ(browser.opened, (QList<QUrl>{links.project, SettingsView::kApiKeysPage, links.developer, links.support}));
}

TEST_F(Settings, SuggestFeatureShowsTheRequestPageAndItsDoneGoesBack)
{
    SettingsView* settings = open();
    auto* stack = settings->findChild<NavigationStack*>();
    ASSERT_NE(stack, nullptr);
    child<QPushButton>(settings, "suggestFeature")->click();
    // Depth 1 is the settings page; the request page is pushed on top of it.
    ASSERT_EQ(stack->depth(), 2);
    auto* wish = qobject_cast<WishViewSheetView*>(stack->currentPage());
    ASSERT_NE(wish, nullptr);
    EXPECT_TRUE(wish->isVisible());
    child<QPushButton>(wish, "done")->click();
    EXPECT_EQ(stack->depth(), 1);
    // Done on the request page only pops the stack; the settings flag stays raised.
    EXPECT_TRUE(manager.viewState().openSettingOnStart()) << "the settings stay open";

    // Esc on the request page goes back too.
    child<QPushButton>(settings, "suggestFeature")->click();
    ASSERT_EQ(stack->depth(), 2);
    // Esc goes to the focused widget if there is one, else to the current page, matching where a
    // user's key press would land.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : stack->currentPage(), Qt::Key_Escape);
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_TRUE(manager.viewState().openSettingOnStart());
}

TEST_F(Settings, TheCommandAndTheListsGearOpenIt)
{
    // The settings command is a QAction found by object name on the main screen.
    auto* command = child<QAction>(&screen, "settings");
    ASSERT_NE(command, nullptr);
    screen.show();
    command->trigger();
    QApplication::processEvents();
    auto* sheet = qobject_cast<SettingsView*>(sheets()->dialog(&manager.viewState(), "openSettingOnStart"));
    ASSERT_NE(sheet, nullptr);
    sheet->reject();
    QApplication::processEvents();

    NavigationStack stack;
    ActionsAndWorkFlowsSeqListView list(manager.screenContext(), stack);
    stack.show();
    list.setIsShowingSettings(true);
    QApplication::processEvents();
    // The list has its own sheet host, keyed to its own isShowingSettings flag rather than the
    // view state's.
    sheet = qobject_cast<SettingsView*>(child<SheetHost>(&list, "sheets")->dialog(&list, "isShowingSettings"));
    ASSERT_NE(sheet, nullptr);
    child<QPushButton>(sheet, "done")->click();
    // Done on that sheet clears the list's flag.
    EXPECT_FALSE(list.isShowingSettings());
}

} // namespace
} // namespace quillery
