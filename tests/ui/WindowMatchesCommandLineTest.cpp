// The window and the command line give the same bytes for the same text: a text pasted into the
// input goes to the actions exactly as `quillery run` reads it from its standard input.

#include "UiTestSupport.h"

#include "actions/characters/TextActionRemoveCharacters.h"
#include "actions/insert/TextActionAddPrefix.h"
#include "actions/lines/TextActionNumberLines.h"
#include "actions/words/TextActionReplaceString.h"
#include "app/RunController.h"
#include "platform/PlistSettingsSuite.h"
#include "ui/components/PlainTextEdit.h"
#include "ui/main/InputResultView.h"
#include "ui/main/InputView.h"
#include "ui/main/ResultAreaView.h"
#include "ui/main/SizedTextEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quillery {
namespace {

TextActionSeqPtr workflow(const QString& id, ActionList actions)
{
    auto sequence = test::sequenceOf(id, std::move(actions));
    sequence->setId(id);
    return sequence;
}

template <class Action, class Options>
TextActionPtr actionWith(Options options)
{
    auto action = std::make_shared<Action>();
    action->setOptions(std::move(options));
    return action;
}

class WindowAndCommandLine : public test::UiTest {
protected:
    // The workflows saved where the command line reads them, as the app saves them.
    void save(const std::vector<TextActionSeqPtr>& workflows)
    {
        ValueList list;
        for (const TextActionSeqPtr& saved : workflows)
            list.emplace_back(saved->toDictionary(true));
        PlistSettingsSuite suite(config.filePath(QStringLiteral("quillery/group.plist")), {});
        suite.setValue(QStringLiteral("SavedWorkFlows"), list);
        ASSERT_TRUE(suite.flush());
    }

    // What `quillery run` writes for the text.
    QByteArray commandLine(const QString& id, const QString& text) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUILLERY_PROGRAM_PATH), {QStringLiteral("run"), QStringLiteral("--workflow"), id});
        EXPECT_TRUE(process.waitForStarted());
        process.write(text.toUtf8());
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }

    QTemporaryDir config;
};

// A table of texts holding every character the window must keep (a U+FEFF at the start, at a line's
// start and alone among them), through workflows that keep, remove, replace and add characters and
// number lines: pasted into the window's input (Ctrl+V) as another program offers them,
// the result, and what Ctrl+C takes from the result view, are byte for byte the command line's.
TEST_F(WindowAndCommandLine, GiveTheSameBytesForAPastedText)
{
#ifdef __SANITIZE_THREAD__
    // The command line is started by a clone sharing this process's memory, which ThreadSanitizer
    // takes for a fork among the window's threads: it ends the program at the next thread or, told
    // not to, stops checking the thread that started the process.
    GTEST_SKIP() << "ThreadSanitizer cannot follow a process started among threads";
#endif
    TextActionRemoveCharactersOptions invisible;
    invisible.removeCharactersType = RemoveCharactersType::invisibleUnicodeCharacters;
    TextActionReplaceStringOptions replace;
    replace.replaceString = QStringLiteral("\u00A0");
    replace.withString = QStringLiteral("[nbsp]");
    TextActionAddPrefixOptions prefix;
    prefix.prefix = QStringLiteral("> ");
    const std::vector<TextActionSeqPtr> workflows = {
        workflow(QStringLiteral("none"), {}),
        workflow(QStringLiteral("invisible"), {actionWith<TextActionRemoveCharacters>(invisible)}),
        workflow(QStringLiteral("replace"), {actionWith<TextActionReplaceString>(replace)}),
        workflow(QStringLiteral("prefix"), {actionWith<TextActionAddPrefix>(prefix)}),
        workflow(QStringLiteral("number"), {std::make_shared<TextActionNumberLines>()}),
    };
    save(workflows);
    const QString texts[] = {
        QStringLiteral("a\u00A0b\u2028c  d"),
        QStringLiteral("first\r\nsecond\rthird\nfourth\u2029fifth\r\n"),
        QStringLiteral("bom\uFEFFshy\u00ADzw\u200B\u200C\u200D|tab\tvt\vff\f|\U0001F600|e\u0301|\u00A0\u00A0"),
        QStringLiteral("\r\n\r\n\n\r\r\u2028"),
        QStringLiteral("\uFEFFat the start"),
        QStringLiteral("a line\n\uFEFFstarting with it\r\n\uFEFF"),
        QStringLiteral("\uFEFF"),
    };

    InputResultView screen(manager.screenContext());
    screen.resize(600, 700);
    screen.show();
    QApplication::processEvents();
    PlainTextEdit* input = test::child<InputView>(&screen, "input")->editor()->editor();
    SizedTextEditor* result = test::child<ResultAreaView>(&screen, "resultArea")->textEditor();
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const TextActionSeqPtr& sequence : workflows) {
        activate(sequence);
        for (const QString& text : texts) {
            SCOPED_TRACE(testing::Message() << sequence->id().toStdString() << ": " << text.toUtf8().toHex(' ').toStdString());
            // As another program offers it: its UTF-8 bytes.
            auto* offered = new QMimeData;
            offered->setData(QStringLiteral("text/plain;charset=utf-8"), text.toUtf8());
            offered->setData(QStringLiteral("text/plain"), text.toUtf8());
            clipboard->setMimeData(offered);
            input->setFocus();
            QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
            ASSERT_EQ(manager.runs().inputString(), text);
            scheduler->advance(RunController::kInputDebounce);
            finishRuns();
            const QByteArray expected = commandLine(sequence->id(), text);
            EXPECT_EQ(manager.runs().resultString().toUtf8().toHex(' '), expected.toHex(' '));

            result->editor()->setFocus();
            QTest::keyClick(result->editor(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(result->editor(), Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(clipboard->text().toUtf8().toHex(' '), expected.toHex(' '));
        }
    }
}

} // namespace
} // namespace quillery
