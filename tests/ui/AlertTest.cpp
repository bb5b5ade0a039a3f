/*
 * Tests the alerts that the app state raises through a WindowAlertPresenter over a shown main
 * window. It checks their titles, texts, buttons and roles, and that dismissing them leaves
 * workflows and actions as they were. The WindowAlerts fixture builds an AppManager whose services
 * carry that presenter, so a state call ends in a real QDialog that currentDialog() returns.
 * Further tests check that the typed name is kept as typed, that a second alert waits behind the
 * first, and that alerts are wide enough for their title plus the app's display name. A last test
 * checks that ReviewPromptDialog opens its page only when it has one.
 */
#include "UiTestSupport.h"

#include "UrlRecorder.h"

#include "ui/components/ColorTable.h"
#include "ui/components/DialogSizing.h"
#include "ui/components/WindowAlertPresenter.h"
#include "ui/window/ReviewPromptDialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace quillery;
using namespace quillery::test;

namespace {

// The alerts of a state whose presenter is the real one, over a window.
class WindowAlerts : public UiTest {
protected:
    // The state is built from a copy of the fixture's services with only alertPresenter replaced,
    // so every alert it raises goes through this presenter over the shown window.
    WindowAlerts()
    {
        window.resize(800, 600);
        window.show();
        presenter = std::make_shared<WindowAlertPresenter>(&window);
        AppServices withWindow = services();
        withWindow.alertPresenter = presenter;
        state = std::make_unique<AppManager>(withWindow);
    }
    // Waits for the run workers in the destructor body, before the members are destroyed, so no
    // worker still runs while state is torn down.
    ~WindowAlerts() override { state->runs().waitForRunWorkers(); }

    // Null when no alert is up; tests use it to check that a dismissed alert is gone.
    QDialog* shown() const { return presenter->currentDialog(); }

    // Button titles with their roles, in the order of the dialog's button box.
    static std::vector<std::pair<QString, QDialogButtonBox::ButtonRole>> buttonsOf(QDialog* dialog)
    {
        std::vector<std::pair<QString, QDialogButtonBox::ButtonRole>> result;
        auto* box = dialog->findChild<QDialogButtonBox*>();
        for (QAbstractButton* button : box->buttons())
            result.emplace_back(button->text(), box->buttonRole(button));
        // Sorting by title and then role makes the comparison independent of the platform's button
        // layout: OK and Cancel always compare as {Cancel, OK}.
        std::sort(result.begin(), result.end());
        return result;
    }

    // Returns the first push button whose text matches exactly, or null if there is none.
    static QPushButton* button(QDialog* dialog, const QString& title)
    {
        for (QPushButton* candidate : dialog->findChildren<QPushButton*>())
            if (candidate->text() == title)
                return candidate;
        return nullptr;
    }

    // Declared first, so the window is destroyed after state and presenter.
    QMainWindow window;
    std::shared_ptr<WindowAlertPresenter> presenter;
    std::unique_ptr<AppManager> state;
};

} // namespace

TEST_F(WindowAlerts, TheStatesAlertsShowTheirTextsAndButtons)
{
    state->library().addEmptyWorkflow(QStringLiteral("Notes"));
    const QString id = state->library().workflowsSeqArray().back()->id();
    using Role = QDialogButtonBox::ButtonRole;
    // Already in sorted order, to match what buttonsOf returns.
    const std::vector<std::pair<QString, Role>> okCancel = {{"Cancel", Role::RejectRole}, {"OK", Role::AcceptRole}};

    struct FieldCase {
        std::function<void()> open;
        QString title, message, text, placeholder;
    };
    // Duplicate proposes the name plus " copy", while New starts with an empty field.
    const FieldCase fieldCases[] = {
        {[&] { state->library().showRenameWorkflowAlert(id); }, "Rename Workflow", "Please give new name", "Notes", "Workflow name"},
        {[&] { state->library().showDuplicateWorkflowAlert(id); }, "Duplicate Workflow", "Please give a name", "Notes copy", "Workflow name"},
        {[&] { state->library().showNewWorkflowAlert(); }, "New Workflow", "Please give a name", "", "Workflow name"},
    };
    for (const FieldCase& c : fieldCases) {
        SCOPED_TRACE(c.title.toStdString());
        c.open();
        auto* dialog = qobject_cast<QInputDialog*>(shown());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->windowTitle(), c.title);
        // The label holds the title and the message joined by a newline.
        EXPECT_EQ(dialog->labelText(), c.title + u'\n' + c.message);
        EXPECT_EQ(dialog->textValue(), c.text);
        EXPECT_EQ(dialog->findChild<QLineEdit*>()->placeholderText(), c.placeholder);
        EXPECT_EQ(buttonsOf(dialog), okCancel);
        // Esc rejects the dialog; processing events lets the presenter drop it before shown() is
        // checked.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(shown(), nullptr);
    }
    // After three escaped alerts, the rename was not applied and the last workflow is still the
    // one named Notes.
    EXPECT_EQ(state->library().workflowsSeqArray().back()->name(), "Notes") << "Esc answers Cancel";

    // Deleting a workflow or one of its actions: the name on a line of its own, Delete drawn as
    // destructive, and both Enter and Esc answer Cancel.
    const TextActionSeqPtr notes = state->library().workflowsSeqArray().back();
    // Adds one action named T, so the delete-action case has a target.
    state->editing().addAction(notes, test::actionsNamed(QStringLiteral("T")).front());
    const QString actionId = notes->actionsArray().front()->id();
    struct DeleteCase {
        std::function<void()> open;
        QString title, message;
    };
    const DeleteCase deleteCases[] = {
        {[&] { state->library().showDeleteWorkflowAlert(id); }, "Delete Workflow",
         "Are you sure you want to delete workflow?\n\u201CNotes\u201D"},
        {[&] { state->editing().showDeleteActionAlert(notes, actionId); }, "Delete Action",
         "Are you sure you want to delete action?\n\u201CT\u201D"},
    };
    for (const DeleteCase& c : deleteCases) {
        // Return and Enter are distinct keys; with Cancel as the default button, both of them, and
        // Esc, must answer Cancel.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            SCOPED_TRACE(c.title.toStdString() + " " + QKeySequence(key).toString().toStdString());
            c.open();
            auto* box = qobject_cast<QMessageBox*>(shown());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), c.title);
            EXPECT_EQ(box->informativeText(), c.message);
            EXPECT_EQ(buttonsOf(box),
                      (std::vector<std::pair<QString, Role>>{{"Cancel", Role::RejectRole}, {"Delete", Role::DestructiveRole}}));
            EXPECT_EQ(box->defaultButton()->text(), "Cancel");
            EXPECT_EQ(box->escapeButton()->text(), "Cancel");
            // The destructive button's text takes ColorTable's red.
            EXPECT_EQ(button(box, "Delete")->palette().color(QPalette::ButtonText), ColorTable::color(u"red"));
            // The key goes to the focused widget, falling back to the box itself when nothing has
            // focus.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : static_cast<QWidget*>(box), key);
            QApplication::processEvents();
            EXPECT_EQ(shown(), nullptr);
            EXPECT_EQ(state->library().workflowsSeqArray().back()->id(), id) << "the workflow stays";
            EXPECT_EQ(notes->actionsArray().size(), 1u) << "the action stays";
        }
    }

    // Text that cannot be parsed as workflows makes the import raise its failure alert.
    state->library().importWorkflows(QStringLiteral("not a workflow file"), false);
    auto* box = qobject_cast<QMessageBox*>(shown());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Import");
    EXPECT_EQ(box->informativeText(), "Could not load workflows");
    // A single accepting button titled "Ok", unlike the input dialogs' "OK".
    EXPECT_EQ(buttonsOf(box), (std::vector<std::pair<QString, Role>>{{"Ok", Role::AcceptRole}}));
    button(box, "Ok")->click();
    QApplication::processEvents();
    EXPECT_EQ(shown(), nullptr);
}

TEST_F(WindowAlerts, OkPassesTheTypedNameUnchanged)
{
    state->library().addEmptyWorkflow(QStringLiteral("Notes"));
    const TextActionSeqPtr workflow = state->library().workflowsSeqArray().back();
    state->library().showRenameWorkflowAlert(workflow->id());
    auto* dialog = qobject_cast<QInputDialog*>(shown());
    ASSERT_NE(dialog, nullptr);
    QLineEdit* field = dialog->findChild<QLineEdit*>();
    // Selecting all makes the typed text replace "Notes" rather than extend it.
    field->selectAll();
    // Lower-case text with a period checks that the name reaches the workflow exactly as typed.
    QTest::keyClicks(field, QStringLiteral("lower case. still lower"));
    button(dialog, "OK")->click();
    QApplication::processEvents();
    EXPECT_EQ(workflow->name(), "lower case. still lower");
}

TEST_F(WindowAlerts, ASecondAlertWaitsForTheFirst)
{
    std::vector<QString> pressed;
    auto alert = [&](const QString& title) {
        Alert a;
        a.title = title;
        // The Go action captures the title by value, so pressed records which alert answered;
        // Cancel has no action.
        a.buttons.push_back({QStringLiteral("Go"), AlertButtonRole::Default, [&pressed, title](const auto&) { pressed.push_back(title); }});
        a.buttons.push_back({QStringLiteral("Cancel"), AlertButtonRole::Cancel, {}});
        return a;
    };
    presenter->present(alert("<b>first</b>"));
    // Presented while the first is up, so it waits: waitingCount is 1 until the first closes.
    presenter->present(alert("second"));
    auto* first = qobject_cast<QMessageBox*>(shown());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "<b>first</b>");
    for (QLabel* label : first->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << "texts that quote the user are never markup";
    EXPECT_EQ(presenter->waitingCount(), 1);
    EXPECT_EQ(first->defaultButton()->text(), "Go") << "the first Default button is the default";

    // Return presses the default Go button; processing events lets the presenter show the waiting
    // second alert.
    QTest::keyClick(first, Qt::Key_Return);
    QApplication::processEvents();
    auto* second = qobject_cast<QMessageBox*>(shown());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), "second");
    EXPECT_EQ(presenter->waitingCount(), 0);
    button(second, "Go")->click();
    QApplication::processEvents();
    EXPECT_EQ(pressed, (std::vector<QString>{"<b>first</b>", "second"}));
}

TEST_F(WindowAlerts, AlertsAreWideEnoughForTheirTitleWithTheAppsName)
{
    // Qt hands the window manager "title — display name".
    const QString displayName = QGuiApplication::applicationDisplayName();
    // A fixed display name makes the expected width the same on every machine; the old one is
    // restored at the end.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillery"));
    // The width is measured in the bold MDI subwindow title font.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    struct Case {
        const char* title;
        bool field;
    };
    for (const Case& c : {Case{"Import", false}, Case{"Delete Workflow", false}, Case{"New Workflow", true},
                          Case{"Create Workflow based on this action, with a longer title", true}}) {
        Alert alert;
        alert.title = QString::fromUtf8(c.title);
        if (c.field)
            alert.textField = AlertTextField{};
        alert.buttons.push_back({QStringLiteral("Ok"), AlertButtonRole::Default, {}});
        presenter->present(alert);
        QDialog* dialog = shown();
        ASSERT_NE(dialog, nullptr);
        QApplication::processEvents();
        // The width of the title as it is shown, which together with kTitleBarControlsWidth is the
        // least the dialog may have.
        const int shownTitle = QFontMetrics(titleFont).horizontalAdvance(alert.title + QStringLiteral(" \u2014 Quillery"));
        EXPECT_GE(dialog->width(), shownTitle + kTitleBarControlsWidth) << c.title;
        // Still its content's height: nothing stretched but the width.
        EXPECT_LE(dialog->height(), dialog->sizeHint().height() + 1) << c.title;
        dialog->reject();
        QApplication::processEvents();
    }
    QGuiApplication::setApplicationDisplayName(displayName);
}

TEST(ReviewPrompt, RatesThroughTheProjectPageAndShowsNothingWithoutOne)
{
    UrlRecorder recorder;
    // Routes https openings to the recorder's open slot, so the test records them.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QMainWindow window;
    window.show();

    // With an empty URL, requesting a review shows nothing.
    ReviewPromptDialog none(&window, QUrl());
    none.requestReview();
    EXPECT_EQ(none.currentDialog(), nullptr);

    const QUrl page(QStringLiteral("https://example.org/quillery"));
    ReviewPromptDialog prompt(&window, page);
    for (const char* answer : {"Not Now", "Rate Quillery…"}) {
        prompt.requestReview();
        QMessageBox* box = prompt.currentDialog();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Enjoying Quillery?");
        QStringList titles;
        for (QAbstractButton* button : box->buttons())
            titles << button->text();
        titles.sort();
        EXPECT_EQ(titles, QStringList({"Not Now", "Rate Quillery…"}));
        // A request while the prompt is up opens no second one.
        prompt.requestReview(); // already up: nothing more
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QString::fromUtf8(answer))
                button->click();
        QApplication::processEvents();
        EXPECT_EQ(prompt.currentDialog(), nullptr);
    }
    // Only "Rate Quillery…" opens the page, exactly once; "Not Now" opens nothing.
    EXPECT_EQ(recorder.opened, QList<QUrl>({page}));
    // Removes the handler so later tests open https URLs as usual.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

