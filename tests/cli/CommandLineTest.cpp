// The command-line program end to end: a child process on settings files written here.

#include "tests/support/BinaryPlists.h"
#include "tests/support/FakeAIService.h"
#include "tests/support/ScopedLang.h"
#include "tests/support/Utf16.h"

#include "actions/ai/TextActionChatGPT.h"
#include "actions/ai/TextActionTextToSpeech.h"
#include "actions/workflows/TextActionCallWorkflow.h"
#include "app/LimitNotice.h"
#include "app/StoredWorkflowList.h"
#include "base/Utf8.h"
#include "engine/RunContext.h"
#include "actions/characters/TextActionRemoveAccents.h"
#include "actions/words/TextActionExtractText.h"
#include "actions/words/TextActionReplaceString.h"
#include "actions/encoding/TextActionEncryption.h"
#include "actions/formats/TextActionHTMLBeautify.h"
#include "actions/formats/TextActionJSON.h"
#include "actions/formats/TextActionMarkdownToHtml.h"
#include "actions/formats/TextActionXML.h"
#include "actions/formats/TextActionXMLtoJSON.h"
#include "actions/formats/TextActionYAMLtoJSON.h"
#include "actions/insert/TextActionRepeatText.h"
#include "engine/TextActionSeq.h"
#include "actions/lines/TextActionReorderLines.h"
#include "actions/lines/TextActionTrimLines.h"
#include "platform/PlistSettingsSuite.h"
#include "platform/plist/PlistValues.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <map>

using namespace quillery;

namespace {

struct Outcome {
    QByteArray out;
    QByteArray err;
    int exitCode = -1;
};

TextActionSeqPtr workflow(const QString& id, const QString& name, ActionList actions)
{
    auto sequence = std::make_shared<TextActionSeq>(name);
    sequence->setId(id);
    sequence->setActionsArray(std::move(actions));
    return sequence;
}

TextActionPtr replacing(const QString& find, const QString& with)
{
    auto action = std::make_shared<TextActionReplaceString>();
    action->setOptions({.replaceString = find, .withString = with});
    return action;
}

class CommandLine : public testing::Test {
protected:
    QString settingsFolder() const { return config.filePath(QStringLiteral("quillery")); }

    // Writes a settings file the way the app does.
    void writeSuite(const QString& fileName, const Dictionary& values) const
    {
        PlistSettingsSuite suite(settingsFolder() + u'/' + fileName, {});
        for (const auto& [key, value] : values)
            suite.setValue(key, value);
        ASSERT_TRUE(suite.flush());
    }

    void saveWorkflows(const std::vector<TextActionSeqPtr>& workflows) const
    {
        ValueList list;
        for (const TextActionSeqPtr& w : workflows)
            list.emplace_back(w->toDictionary(true));
        writeSuite(QStringLiteral("group.plist"),
                   {{QStringLiteral("SavedWorkFlows"), list}, {QStringLiteral("Version"), QStringLiteral("1.0(1)")}});
        writeSuite(QStringLiteral("standard.plist"), {{QStringLiteral("launchCount"), qint64(3)}});
    }

    // Every file under the settings folder with its bytes.
    std::map<QString, QByteArray> settingsFiles() const
    {
        std::map<QString, QByteArray> files;
        QDirIterator it(config.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files[file.fileName()] = file.readAll();
        }
        return files;
    }

    // Runs the program; without input its standard input is closed at once (empty). With an input
    // file, standard input is that file rather than a pipe.
    Outcome run(const QStringList& arguments, const QByteArray& input = QByteArray(), const QString& inputFile = {}) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        process.setProcessEnvironment(environment);
        if (!inputFile.isEmpty())
            process.setStandardInputFile(inputFile);
        process.start(QStringLiteral(QUILLERY_PROGRAM_PATH), arguments);
        EXPECT_TRUE(process.waitForStarted());
        if (inputFile.isEmpty())
            process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return {process.readAllStandardOutput(), process.readAllStandardError(), process.exitCode()};
    }

    QTemporaryDir config;
};

class CommandLineOnSavedWorkflows : public CommandLine {
protected:
    void SetUp() override
    {
        auto trim = std::make_shared<TextActionTrimLines>();
        // The id of the third is the name of the second: it runs neither.
        saveWorkflows({
            workflow(QStringLiteral("A1"), QStringLiteral("Accents"),
                     {std::make_shared<TextActionRemoveAccents>(), replacing(QStringLiteral("x"), QStringLiteral("é😀"))}),
            workflow(QStringLiteral("B2"), QStringLiteral("Trim"), {trim}),
            workflow(QStringLiteral("Trim"), QStringLiteral("Named by another's name"),
                     {replacing(QStringLiteral("a"), QStringLiteral("[a]"))}),
            workflow(QStringLiteral("A1"), QStringLiteral("Duplicate id"), {replacing(QStringLiteral("x"), QStringLiteral("dup"))}),
        });
        before = settingsFiles();
    }

    void TearDown() override
    {
        // Whatever ran, the settings stay byte for byte as they were and nothing was added.
        EXPECT_EQ(settingsFiles(), before);
    }

    std::map<QString, QByteArray> before;
};

} // namespace

TEST_F(CommandLineOnSavedWorkflows, RunsAWorkflowAndWritesItsResultBytesExactly)
{
    struct Case {
        QStringList arguments;
        QByteArray input;
        QByteArray out;
    };
    const Case cases[] = {
        // UTF-8 in and out, the trailing line break kept, no line break added.
        {{"run", "--workflow", "A1", "Crème x\n"}, {}, "Creme é😀\n"},
        {{"run", "--workflow=A1", "x"}, {}, "é😀"},
        // Standard input when there is no TEXT, read to its end.
        {{"run", "--workflow", "A1"}, "brûlée\nx\n\n", "brulee\né😀\n\n"},
        // A name, when no id matches.
        {{"run", "--workflow", "Accents", "ü"}, {}, "u"},
        // A text of blanks is a text; here its result is empty.
        {{"run", "--workflow", "B2", "  \t"}, {}, ""},
        {{"run", "--workflow", "B2"}, " \n", "\n"},
        // After "--", a text may start with a dash.
        {{"run", "--workflow", "B2", "--", "-x "}, {}, "-x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = run(c.arguments, c.input);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, QByteArray());
        EXPECT_EQ(outcome.exitCode, 0);
    }
}

TEST_F(CommandLine, RunsAnAIConversionAgainstTheServiceTheEnvironmentNames)
{
    test::FakeAIService service;
    service.setReply("/v1/chat/completions",
                     test::FakeAIService::Reply::json(R"({"id":"c","object":"chat.completion","created":1,"model":"gpt-4o",
                         "choices":[{"index":0,"message":{"role":"assistant","content":"Shorter."},"finish_reason":"stop"}]})"));
    auto chat = std::make_shared<TextActionChatGPT>();
    chat->setOptions({.prompt = QStringLiteral("Shorten")});
    saveWorkflows({workflow(QStringLiteral("AI1"), QStringLiteral("Rewrite"), {chat})});
    writeSuite(QStringLiteral("group.plist"), {{QStringLiteral("apiKey"), QStringLiteral("sk-from-settings")}});
    const std::map<QString, QByteArray> before = settingsFiles();

    QTemporaryDir cache;
    qputenv("QUILLERY_AI_BASE_URL", service.baseURL().toUtf8());
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const Outcome outcome = run({"run", "--workflow", "Rewrite", "A rather long sentence."});
    qunsetenv("QUILLERY_AI_BASE_URL");
    qunsetenv("XDG_CACHE_HOME");

    EXPECT_EQ(outcome.out, QByteArray("Shorter."));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    const std::vector<test::FakeAIService::Request> requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().header("Authorization"), QByteArray("Bearer sk-from-settings"));
    EXPECT_TRUE(requests.front().body.contains("A rather long sentence."));
    EXPECT_EQ(settingsFiles(), before);
}

// Sort Lines keeps lines that differ only in letter case together in whatever locale the command
// line runs, those that name no language included.
TEST_F(CommandLine, SortsLinesAlphabeticallyWithCasesTogetherInEveryLocale)
{
    saveWorkflows({workflow(QStringLiteral("S1"), QStringLiteral("Sort"), {std::make_shared<TextActionReorderLines>()})});
    for (const char* lang : {"en_US.UTF-8", "C", "C.UTF-8", "POSIX", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(lang ? lang : "(no LANG)");
        const test::ScopedLang scoped(lang);
        const Outcome outcome = run({"run", "--workflow", "Sort"}, "kiwi\nFig\nKiwi\nfig");
        EXPECT_EQ(outcome.out, QByteArray("fig\nFig\nkiwi\nKiwi"));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    }
}

TEST_F(CommandLineOnSavedWorkflows, FailuresGiveTheirMessageAndExitCode)
{
    struct Case {
        QStringList arguments;
        QByteArray input;
        QByteArray err;
        int exitCode;
    };
    const QByteArray textInvalid = "The entered text was invalid\n";
    const Case cases[] = {
        {{"run", "--workflow", "A1", ""}, {}, textInvalid, 3},
        {{"run", "--workflow", "A1"}, {}, textInvalid, 3},
        // Bytes that are not UTF-8 are refused rather than altered.
        {{"run", "--workflow", "A1"}, "caf\xe9", textInvalid, 3},
        // The text is checked first.
        {{"run", "--workflow", "missing", ""}, {}, textInvalid, 3},
        {{"run", "--workflow", "missing", "x"}, {}, "quillery: no workflow has the id or name \"missing\"\n", 4},
        {{"run", "--workflow", "a1", "x"}, {}, "quillery: no workflow has the id or name \"a1\"\n", 4},
        {{"run", "--workflow", "", "x"}, {}, "quillery: no workflow has the id or name \"\"\n", 4},
        {{"run", "--workflow", "Trim", "a "},
         {},
         "quillery: \"Trim\" is the id of one workflow and the name of another (ids Trim, B2); run the one named so by "
         "its id, or rename it\n",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = run(c.arguments, c.input);
        EXPECT_EQ(outcome.out, QByteArray());
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
    }
}

// A step that gives up at a limit does not pass for success: the output is still written, one line
// on standard error names the step (as the user named it, control characters escaped) and the
// limit, and the exit status says so.
TEST_F(CommandLine, AStepThatGivesUpAtALimitIsNamedOnStandardError)
{
    auto repeat = std::make_shared<TextActionRepeatText>();
    repeat->setOptions({qint64(1) << 27, QStringLiteral("\\n")});
    repeat->setName(QStringLiteral("Many\ncopies"));
    saveWorkflows({workflow(QStringLiteral("R1"), QStringLiteral("Repeat"), {replacing(QStringLiteral("x"), QStringLiteral("y")), repeat})});

    const Outcome outcome = run({"run", "--workflow", "Repeat", "abc"});
    EXPECT_EQ(outcome.out, QByteArray("abc"));
    EXPECT_TRUE(outcome.err.startsWith("quillery: Step 2 “Many\\ncopies” gave up: its result would be longer than "))
        << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.endsWith(" characters.\n")) << outcome.err.toStdString();
    EXPECT_EQ(outcome.err.count('\n'), 1);
    EXPECT_EQ(outcome.exitCode, 5);

    // Within the limit the same workflow succeeds, silently.
    repeat->setOptions({2, QStringLiteral("-")});
    saveWorkflows({workflow(QStringLiteral("R1"), QStringLiteral("Repeat"), {repeat})});
    const Outcome within = run({"run", "--workflow", "Repeat", "abc"});
    EXPECT_EQ(within.out, QByteArray("abc-abc"));
    EXPECT_EQ(within.err, QByteArray());
    EXPECT_EQ(within.exitCode, 0);
}

// An XML document refused for what its entity references expand to is told so on standard error,
// in the words of the window's notice for the same run, whichever bound of the reader refused it.
// Entities that refer to each other make a document that is not valid, as the window shows it.
TEST_F(CommandLine, AnXMLDocumentRefusedForItsEntityReferencesIsToldSo)
{
    const TextActionSeqPtr beautify =
        workflow(QStringLiteral("X1"), QStringLiteral("Beautify"), {std::make_shared<TextActionXML>()});
    const TextActionSeqPtr toJson =
        workflow(QStringLiteral("X2"), QStringLiteral("To JSON"), {std::make_shared<TextActionXMLtoJSON>()});
    saveWorkflows({beautify, toJson});
    // A 3 KB entity of plain text written in each of 6,000 sections: the sections' own text and
    // their default role take the book past 16 MB. Entities three deep: the XML library's own bound.
    const QByteArray legalSections = "<!DOCTYPE book [<!ENTITY legal \"" + QByteArray(3000, 'l') +
                                     "\"><!ATTLIST section role CDATA \"terms\">]><book>" +
                                     QByteArray("<section><title>Terms</title><para>&legal;</para></section>\n").repeated(6000) +
                                     "</book>";
    const QByteArray amplified = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"" + QByteArray("&a;").repeated(10) +
                                 "\"><!ENTITY c \"" + QByteArray("&b;").repeated(10) + "\">]><r>&c;</r>";
    // A 3 KB entity in a namespace declaration of each of 6,000 elements, beside a namespace default
    // declared for an element type never used.
    const QByteArray namespaced = "<!DOCTYPE r [<!ATTLIST q xmlns CDATA \"urn:q\"><!ENTITY big \"" + QByteArray(3000, 'b') +
                                  "\">]><r>" + QByteArray("<p xmlns:p=\"&big;\">x</p>\n").repeated(6000) + "</r>";
    const QByteArray parameterLoop = "<!DOCTYPE r [<!ENTITY % a \"&#37;b;\"><!ENTITY % b \"&#37;a;\">%a;]><r/>";
    const QByteArray expansion = "the document's entity references would expand it to more than 16 times its size and 16 MB.";
    const QByteArray amplification =
        "the references inside the document's entities would expand past the XML reader's amplification limit.";
    const QByteArray notValid; // no limit reached
    const struct {
        const TextActionSeqPtr& workflow;
        const QByteArray& document;
        const QByteArray& reason;
    } cases[] = {
        {beautify, legalSections, expansion},
        {toJson, legalSections, expansion},
        {beautify, amplified, amplification},
        {toJson, amplified, amplification},
        {beautify, namespaced, expansion},
        {toJson, namespaced, expansion},
        {beautify, parameterLoop, notValid},
        {toJson, parameterLoop, notValid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workflow->name().toStdString() + ": " + c.document.left(40).toStdString());
        const Outcome outcome = run({"run", "--workflow", c.workflow->id()}, c.document);
        RunIdentifier runs;
        const RunResult shown = c.workflow->run(QString::fromLatin1(c.document), RunContext(runs));
        if (&c.reason == &notValid) {
            EXPECT_EQ(outcome.out, kNotValidXMLText.toUtf8());
            EXPECT_EQ(outcome.err, QByteArray());
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(shown.text, kNotValidXMLText);
            EXPECT_FALSE(shown.limitReached);
            continue;
        }
        EXPECT_TRUE(outcome.out == c.document) << outcome.out.left(200).toStdString();
        const QByteArray step = c.workflow->actionsArray().front()->name().toUtf8();
        EXPECT_EQ(outcome.err.toStdString(), ("quillery: Step 1 “" + step + "” gave up: " + c.reason + '\n').toStdString());
        EXPECT_EQ(outcome.exitCode, 5);
        ASSERT_TRUE(shown.limitReached);
        EXPECT_EQ(outcome.err.toStdString(), "quillery: " + limitNotice(*shown.limitReached).toStdString() + '\n');
    }
}

// A step whose AI request failed does not pass for success either: the output is its failure text
// as the window shows it, without a marker; one line on standard error names the step and the
// failure, and the status is 6, also when another step gave up at a limit (both are named).
TEST_F(CommandLine, AFailedAIStepIsNamedOnStandardErrorAndExitsWithSix)
{
    test::FakeAIService service;
    service.setReply("/v1/chat/completions",
                     test::FakeAIService::Reply::json(R"({"error":{"message":"","type":"invalid_request_error"}})", 401));
    test::FakeAIService::Reply page = test::FakeAIService::Reply::json("<html>" + QByteArray(2000, ' ') + "</html>", 503);
    page.headers = {{"Content-Type", "text/html"}};
    service.setReply("/v1/audio/speech", page);
    auto chat = std::make_shared<TextActionChatGPT>();
    auto speech = std::make_shared<TextActionTextToSpeech>();
    auto repeat = std::make_shared<TextActionRepeatText>();
    repeat->setOptions({qint64(1) << 27, QStringLiteral("\\n")});
    auto call = std::make_shared<TextActionCallWorkflow>();
    call->updateOptions([](TextActionCallWorkflowOptions& options) { options.workflowID = QStringLiteral("S1"); });
    saveWorkflows({workflow(QStringLiteral("C1"), QStringLiteral("Rewrite"), {chat}),
                   workflow(QStringLiteral("S1"), QStringLiteral("Speak"), {speech}),
                   workflow(QStringLiteral("B1"), QStringLiteral("Both"), {repeat, chat}),
                   workflow(QStringLiteral("K1"), QStringLiteral("Caller"), {call})});
    writeSuite(QStringLiteral("group.plist"), {{QStringLiteral("apiKey"), QStringLiteral("sk-refused")}});

    const QByteArray unauthorized =
        "The AI service refused the request (401 Unauthorized): check the API key in Settings.";
    const QByteArray unavailable = "The AI service is unavailable (503).";
    const QByteArray chatStep = "Step 1 “" + chat->name().toUtf8() + "” failed: ";
    const struct {
        const char* workflow;
        QByteArray out;
        QByteArray err;
    } cases[] = {
        {"Rewrite", unauthorized, "quillery: " + chatStep + unauthorized + '\n'},
        {"Speak", unavailable, "quillery: Step 1 “" + speech->name().toUtf8() + "” failed: " + unavailable + '\n'},
        // The window shows the same words for a speech step reached through a call.
        {"Caller", unavailable,
         "quillery: Step 1 “" + call->name().toUtf8() + "” did not finish: in “Speak”, step 1 “" + speech->name().toUtf8()
             + "” failed: " + unavailable + '\n'},
        {"Both", unauthorized,
         "quillery: Step 1 “" + repeat->name().toUtf8() + "” gave up: its result would be longer than "},
    };
    QTemporaryDir cache;
    qputenv("QUILLERY_AI_BASE_URL", service.baseURL().toUtf8());
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workflow);
        const Outcome outcome = run({"run", "--workflow", c.workflow, "abc"});
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_TRUE(outcome.err.startsWith(c.err)) << outcome.err.toStdString();
        EXPECT_EQ(outcome.exitCode, 6);
    }
    const Outcome both = run({"run", "--workflow", "Both", "abc"});
    EXPECT_TRUE(both.err.endsWith("\nquillery: Step 2 “" + chat->name().toUtf8() + "” failed: " + unauthorized + '\n'))
        << both.err.toStdString();
    EXPECT_EQ(both.err.count('\n'), 2);
    qunsetenv("QUILLERY_AI_BASE_URL");
    qunsetenv("XDG_CACHE_HOME");
}

// A speech step run on chosen lines or matches, directly or through a call, of which every part or
// one of three is refused: the output holds the failure text in each refused part's place and no
// marker anywhere; one line on standard error, status 6.
TEST_F(CommandLine, ASpeechPartRefusedOnChosenLinesOrMatchesLeavesItsFailureInItsPlace)
{
    test::FakeAIService service;
    test::FakeAIService::Reply spoken;
    spoken.headers = {{"Content-Type", "audio/mpeg"}};
    spoken.body = QByteArray(4096, 's');
    service.setReply("/v1/audio/speech", spoken);
    test::FakeAIService::Reply page = test::FakeAIService::Reply::json("<html>" + QByteArray(2000, ' ') + "</html>", 503);
    page.headers = {{"Content-Type", "text/html"}};
    service.setReplyWhenBodyHolds("/v1/audio/speech", "FAIL", page);
    const auto onParts = [](const QString& id, RunToLinesType mode, const QString& filter) {
        const TextActionSeqPtr sequence = workflow(id, id, {std::make_shared<TextActionTextToSpeech>()});
        sequence->setRunToLinesType(mode);
        sequence->setFilterText(filter);
        return sequence;
    };
    auto call = std::make_shared<TextActionCallWorkflow>();
    call->updateOptions([](TextActionCallWorkflowOptions& options) { options.workflowID = QStringLiteral("Lines"); });
    saveWorkflows({onParts(QStringLiteral("Last"), RunToLinesType::lastLine, QString()),
                   onParts(QStringLiteral("Lines"), RunToLinesType::startingWithText, QStringLiteral("X ")),
                   onParts(QStringLiteral("Matches"), RunToLinesType::regex, QStringLiteral("X [^\\n]*")),
                   workflow(QStringLiteral("Caller"), QStringLiteral("Caller"), {call})});
    writeSuite(QStringLiteral("group.plist"), {{QStringLiteral("apiKey"), QStringLiteral("sk-test")}});

    const QByteArray failure = "The AI service is unavailable (503).";
    const QByteArray everyRefused = "X FAIL one\nkept line\nX FAIL two\nX FAIL three";
    const QByteArray oneRefused = "X one\nkept line\nX FAIL two\nX three";
    const QByteArray every = failure + "\nkept line\n" + failure + '\n' + failure;
    const QByteArray one = "\nkept line\n" + failure + '\n';
    const struct {
        const char* workflow;
        const QByteArray& input;
        QByteArray out;
    } rows[] = {
        {"Last", everyRefused, "X FAIL one\nkept line\nX FAIL two\n" + failure},
        {"Lines", everyRefused, every},
        {"Lines", oneRefused, one},
        {"Matches", everyRefused, every},
        {"Matches", oneRefused, one},
        {"Caller", everyRefused, every},
        {"Caller", oneRefused, one},
    };
    QTemporaryDir cache;
    qputenv("QUILLERY_AI_BASE_URL", service.baseURL().toUtf8());
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.workflow) + ": " + row.input.toStdString());
        const Outcome outcome = run({"run", "--workflow", row.workflow}, row.input);
        EXPECT_EQ(outcome.out.toStdString(), row.out.toStdString());
        EXPECT_FALSE(outcome.out.contains("[<_")) << outcome.out.toStdString();
        EXPECT_TRUE(outcome.err.startsWith("quillery: Step 1 “")) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.endsWith("failed: " + failure + '\n')) << outcome.err.toStdString();
        EXPECT_EQ(outcome.err.count('\n'), 1);
        EXPECT_EQ(outcome.exitCode, 6);
    }
    qunsetenv("QUILLERY_AI_BASE_URL");
    qunsetenv("XDG_CACHE_HOME");
}

// A format action given a text that opens with U+FEFF, as an argument or on standard input, gives
// the bytes the engine gives for it: the command line reads the text as the window hands it over.
TEST_F(CommandLine, FormatActionsGiveTheEngineBytesForATextOpeningWithAZeroWidthNoBreakSpace)
{
    auto toJson = std::make_shared<TextActionYAMLtoJSON>();
    toJson->updateOptions([](TextActionYAMLtoJSONOptions& o) { o.conversion = YAMLType::toJson; });
    auto toYaml = std::make_shared<TextActionYAMLtoJSON>();
    toYaml->updateOptions([](TextActionYAMLtoJSONOptions& o) { o.conversion = YAMLType::toYAML; });
    const struct {
        TextActionSeqPtr workflow;
        QString text;
    } cases[] = {
        {workflow(QStringLiteral("json"), QStringLiteral("JSON"), {std::make_shared<TextActionJSON>()}),
         test::u16(u"\uFEFF[\"\uFEFFa\",\n\"\uFEFFb\"]")},
        {workflow(QStringLiteral("yaml"), QStringLiteral("YAML"), {toJson}), test::u16(u"\uFEFFa: \uFEFFb\nc: |\n  \uFEFFd\n")},
        {workflow(QStringLiteral("to-yaml"), QStringLiteral("To YAML"), {toYaml}), test::u16(u"\uFEFF{\"\uFEFFa\":1}")},
        {workflow(QStringLiteral("xml"), QStringLiteral("XML"), {std::make_shared<TextActionXML>()}),
         test::u16(u"\uFEFF<a>\uFEFFb\n\uFEFFc</a>")},
        {workflow(QStringLiteral("xml-json"), QStringLiteral("XML to JSON"), {std::make_shared<TextActionXMLtoJSON>()}),
         test::u16(u"\uFEFF<a>\uFEFFb</a>")},
        {workflow(QStringLiteral("markdown"), QStringLiteral("Markdown"), {std::make_shared<TextActionMarkdownToHtml>()}),
         test::u16(u"\uFEFF# a\n\uFEFFb")},
        {workflow(QStringLiteral("html"), QStringLiteral("HTML"), {std::make_shared<TextActionHTMLBeautify>()}),
         test::u16(u"\uFEFF<p>\uFEFFa\n\uFEFFb</p>")},
    };
    std::vector<TextActionSeqPtr> workflows;
    for (const auto& c : cases)
        workflows.push_back(c.workflow);
    saveWorkflows(workflows);
    for (const auto& c : cases) {
        // The text, and the mark alone.
        for (const QString& text : {c.text, test::u16(u"\uFEFF")}) {
            SCOPED_TRACE(c.workflow->name().toStdString() + ": " + text.toStdString());
            RunIdentifier runs;
            const QByteArray expected = c.workflow->run(text, RunContext(runs)).text.toUtf8();
            const QString& id = c.workflow->id();
            for (const Outcome& outcome : {run({"run", "--workflow", id, text}), run({"run", "--workflow", id}, text.toUtf8())}) {
                EXPECT_EQ(outcome.out, expected);
                EXPECT_EQ(outcome.err, QByteArray());
                EXPECT_EQ(outcome.exitCode, 0);
            }
        }
    }
}

// Input larger than the blocks it is read and written in, with sequences of every length across
// their boundaries, from a pipe and from a file; bytes cut short at the very end are still refused.
TEST_F(CommandLineOnSavedWorkflows, LargeInputsComeBackWholeFromPipesAndFiles)
{
    QByteArray text;
    while (text.size() < (3 << 20))
        text += "line \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 x\n";
    const QTemporaryDir inputs;
    const QString file = inputs.filePath(QStringLiteral("input.txt"));
    const auto writeInput = [&](const QByteArray& bytes) {
        QFile input(file);
        ASSERT_TRUE(input.open(QIODevice::WriteOnly));
        ASSERT_EQ(input.write(bytes), bytes.size());
    };
    // The Trim workflow leaves these lines as they are.
    const QStringList arguments{"run", "--workflow", "B2"};
    writeInput(text);
    for (const Outcome& outcome : {run(arguments, text), run(arguments, {}, file)}) {
        EXPECT_TRUE(outcome.out == text) << outcome.out.size() << " bytes out of " << text.size();
        EXPECT_EQ(outcome.exitCode, 0);
    }
    writeInput(text + "\xf0\x9f\x98");
    const Outcome cutShort = run(arguments, {}, file);
    EXPECT_EQ(cutShort.out, QByteArray());
    EXPECT_EQ(cutShort.err, "The entered text was invalid\n");
    EXPECT_EQ(cutShort.exitCode, 3);
}

// A workflow without enabled actions answers standard input's bytes without making a text of them;
// the outcome is the one of the general path (the same text given as an argument), refusals
// included.
TEST_F(CommandLine, PassThroughGivesWhatTheGeneralPathGives)
{
    auto disabled = std::make_shared<TextActionTrimLines>();
    disabled->setEnabled(false);
    saveWorkflows({workflow(QStringLiteral("E"), QStringLiteral("Empty"), {}),
                   workflow(QStringLiteral("D"), QStringLiteral("Disabled"), {disabled})});
    const QByteArray inputs[] = {
        "plain line\n\n  \t \nanother one  \n",
        "  caf\xc3\xa9 nai\xcc\x88ve \xe3\x80\x80\n",
        "Stra\xc3\x9f" "e \xc3\x9f\xc3\x9f \xe1\xba\x9e SS",
        "\xf0\x9f\x98\x80 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\n",
        "   one line without a break   ",
        "a \r\n\r\n  \r\nb\r\n",
        "\xef\xbb\xbf" "after a byte order mark",
        "caf\xe9",
        "\xed\xa0\x80",
        "a\xf0\x9f\x98",
        " ",
    };
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("input.txt"));
    for (const QByteArray& input : inputs) {
        SCOPED_TRACE(input.toHex().toStdString());
        // Invalid bytes cannot be an argument as they are: then the refusal is the expected outcome.
        const std::optional<QString> text = decodeUtf8Strictly(input, ByteOrderMark::keep);
        const bool valid = text.has_value();
        const Outcome general = valid ? run({"run", "--workflow", "E", *text}) : Outcome{};
        const Outcome expected = valid ? general : Outcome{{}, "The entered text was invalid\n", 3};
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(input), input.size());
        }
        for (const char* id : {"E", "D"}) {
            for (const Outcome& outcome : {run({"run", "--workflow", id}, input), run({"run", "--workflow", id}, {}, file)}) {
                EXPECT_EQ(outcome.out, expected.out);
                EXPECT_EQ(outcome.err, expected.err);
                EXPECT_EQ(outcome.exitCode, expected.exitCode);
            }
        }
        if (valid) {
            EXPECT_EQ(general.out, input);
        }
    }
    // Empty standard input is no text.
    const Outcome empty = run({"run", "--workflow", "E"});
    EXPECT_EQ(empty.out, QByteArray());
    EXPECT_EQ(empty.exitCode, 3);

    // Larger than a block read from a pipe, with sequences across the blocks; cut short at the end.
    QByteArray large;
    while (large.size() < (9 << 20))
        large += "line \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 x\n";
    const Outcome whole = run({"run", "--workflow", "E"}, large);
    EXPECT_TRUE(whole.out == large) << whole.out.size() << " bytes out of " << large.size();
    EXPECT_EQ(whole.exitCode, 0);
    const Outcome cutShort = run({"run", "--workflow", "E"}, large + "\xf0\x9f\x98");
    EXPECT_EQ(cutShort.out, QByteArray());
    EXPECT_EQ(cutShort.exitCode, 3);
}

// A file passed through reaches any kind of standard output whole: a file (which the kernel copies
// to), a file opened for appending (which it does not), a pipe; and from where standard input
// stood, not from the start of the file.
TEST_F(CommandLine, PassThroughOfAFileReachesEveryKindOfOutput)
{
    saveWorkflows({workflow(QStringLiteral("E"), QStringLiteral("Empty"), {})});
    QByteArray text;
    while (text.size() < (3 << 20))
        text += "line \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 x\n";
    const QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("in.txt"));
    const QString out = folder.filePath(QStringLiteral("out.txt"));
    struct Case {
        const char* script; // $0 is the program, $1 the input file, $2 the output file
        QByteArray input;
        QByteArray expected; // in the output file, or on the pipe when the script writes none
        int exitCode;
    };
    const char* const toFile = "exec \"$0\" run --workflow E < \"$1\" > \"$2\"";
    const Case cases[] = {
        {toFile, text, text, 0},
        {"printf 'kept\\n' > \"$2\"; exec \"$0\" run --workflow E < \"$1\" >> \"$2\"", text, "kept\n" + text, 0},
        {"exec \"$0\" run --workflow E < \"$1\" | cat", text, text, 0},
        {"{ dd bs=1 count=5 of=/dev/null 2>/dev/null; exec \"$0\" run --workflow E; } < \"$1\" > \"$2\"", text,
         text.sliced(5), 0},
        {toFile, text + "\xf0\x9f\x98", {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        QFile::remove(out);
        {
            QFile input(in);
            ASSERT_TRUE(input.open(QIODevice::WriteOnly));
            ASSERT_EQ(input.write(c.input), c.input.size());
        }
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        shell.setProcessEnvironment(environment);
        shell.start(QStringLiteral("/bin/sh"), {"-c", c.script, QStringLiteral(QUILLERY_PROGRAM_PATH), in, out});
        ASSERT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(shell.exitCode(), c.exitCode);
        QFile written(out);
        const QByteArray result = written.open(QIODevice::ReadOnly) ? written.readAll() : shell.readAllStandardOutput();
        EXPECT_TRUE(result == c.expected) << result.size() << " bytes out of " << c.expected.size();
    }
}

TEST_F(CommandLineOnSavedWorkflows, WrongUsageExitsWithTwo)
{
    const QStringList cases[] = {
        {"run"},
        {"run", "text"},
        {"run", "--workflow"},
        {"run", "--workflow", "A1", "one", "two"},
        {"run", "--workflow", "A1", "--workflow", "B2", "x"},
        {"run", "--workflow", "A1", "--verbose", "x"},
        {"list", "extra"},
        {"transform"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Outcome outcome = run(arguments, "input");
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.out, QByteArray());
        EXPECT_TRUE(outcome.err.contains("Usage:"));
    }

    for (const char* help : {"--help", "-h", "help"}) {
        const Outcome usage = run({QString::fromLatin1(help)});
        EXPECT_EQ(usage.exitCode, 0);
        EXPECT_TRUE(usage.out.startsWith("Usage:"));
    }
}

TEST(CommandLineProgram, LoadsNeitherWidgetsNorWebEngine)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(QUILLERY_PROGRAM_PATH)});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    ASSERT_TRUE(libraries.contains("libQt6Core")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libQt6Widgets")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libQt6WebEngine")) << libraries.toStdString();
}

// The libraries that the command line loads only when a workflow needs them (or never: the
// window's), as the dynamic loader reports every file it maps, at start and later.
TEST_F(CommandLine, LoadsHeavyLibrariesOnlyForTheActionsThatNeedThem)
{
    auto phoneNumbers = std::make_shared<TextActionExtractText>();
    TextActionExtractTextOptions phoneOptions;
    phoneOptions.extractTextType = ExtractTextType::phoneNumbers;
    phoneNumbers->setOptions(phoneOptions);
    auto encryption = std::make_shared<TextActionEncryption>();
    encryption->setOptions({.password = QStringLiteral("pw")});
    saveWorkflows({workflow(QStringLiteral("T"), QStringLiteral("Trim"), {std::make_shared<TextActionTrimLines>()}),
                   workflow(QStringLiteral("P"), QStringLiteral("Phone numbers"), {phoneNumbers}),
                   workflow(QStringLiteral("E"), QStringLiteral("Encrypt"), {encryption})});

    // (Not Qt D-Bus: Qt GUI needs it, and the sanitizer builds link it whether it is used or not.)
    const QByteArrayList heavy = {"libphonenumber", "libprotobuf", "libQt6Network", "libqt6keychain",
                                  "libcrypto.so", "libQt6Widgets", "libQt6WebEngine"};
    const struct {
        QStringList arguments;
        QByteArray out; // what the output holds
        QByteArrayList loaded; // of the heavy ones
    } cases[] = {
        {{"list"}, "Phone numbers", {}},
        {{"--help"}, "Usage:", {}},
        {{"run", "--workflow", "T", " x "}, "x", {}},
        {{"run", "--workflow", "P", "Call 650-253-0000 now"}, "650-253-0000", {"libphonenumber", "libprotobuf"}},
        {{"run", "--workflow", "E", "secret"}, "=", {"libcrypto.so"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QTemporaryDir trace;
        qputenv("LD_DEBUG", "files");
        qputenv("LD_DEBUG_OUTPUT", trace.filePath(QStringLiteral("ld")).toUtf8());
        const Outcome outcome = run(c.arguments);
        qunsetenv("LD_DEBUG");
        qunsetenv("LD_DEBUG_OUTPUT");
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.contains(c.out) && !outcome.out.contains("Error")) << outcome.out.toStdString();

        QByteArray files;
        for (const QString& name : QDir(trace.path()).entryList(QDir::Files)) {
            QFile log(trace.filePath(name));
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            for (const QByteArray& line : log.readAll().split('\n')) {
                if (const qsizetype at = line.indexOf("file="); at >= 0)
                    files += line.mid(at) + '\n';
            }
        }
        ASSERT_TRUE(files.contains("libQt6Core")) << "no loader trace";
        for (const QByteArray& library : heavy)
            EXPECT_EQ(files.contains(library), c.loaded.contains(library)) << library.toStdString();
    }
}

TEST_F(CommandLineOnSavedWorkflows, ListsTheWorkflowsInListOrder)
{
    const Outcome outcome = run({"list"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.err, QByteArray());
    EXPECT_EQ(outcome.out, "A1\tAccents\nB2\tTrim\nTrim\tNamed by another's name\nA1\tDuplicate id\n");
}

TEST_F(CommandLine, ListWritesControlCharactersOfIdsAndNamesAsEscapes)
{
    saveWorkflows({
        workflow(QStringLiteral("X\tY\n"), QStringLiteral("two\nlines\r"), {}),
        workflow(QStringLiteral("C:\\dir"),
                 QString::fromUtf16(u"\x1b[31mred\x1b[0m \x7f\x9b\x01 \u00e9\U0001F600"), {}),
    });
    const Outcome outcome = run({"list"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, QByteArray("X\\tY\\n\ttwo\\nlines\\r\n"
                                      "C:\\\\dir\t\\x1b[31mred\\x1b[0m \\x7f\\x9b\\x01 ")
                               + QStringLiteral("\u00e9\U0001F600\n").toUtf8());
}

// The saved list is read one workflow at a time when the file allows it; a file left to the general
// reader (here for a comment) and a side file of unsaved changes take the full reading. All give the
// lines the saved list holds, in its order, without the entries that are not workflows.
TEST_F(CommandLine, ListingGivesTheSameLinesWhicheverWayTheFileIsRead)
{
    // Favourites among them stay where they are.
    ValueList saved;
    QByteArray expected;
    for (int i = 0; i < 300; ++i) {
        const QString id = QStringLiteral("id-%1").arg(i);
        const QString name = QStringLiteral("W%1 <&> \"\u00e9\U0001F600\"").arg(i);
        Dictionary entry = workflow(id, i % 7 == 0 ? name + u'\t' : name, {replacing(QStringLiteral("a"), QStringLiteral("b"))})
                               ->toDictionary(true);
        entry.insert_or_assign(QStringLiteral("isFavorite"), i % 5 == 0);
        saved.emplace_back(std::move(entry));
        expected += (id + u'\t' + name).toUtf8() + (i % 7 == 0 ? "\\t\n" : "\n");
        if (i % 50 == 0)
            saved.emplace_back(QStringLiteral("not a workflow"));
    }
    writeSuite(QStringLiteral("group.plist"), {{QStringLiteral("SavedWorkFlows"), saved}, {QStringLiteral("Version"), QStringLiteral("1.0(1)")}});
    const QString path = settingsFolder() + QStringLiteral("/group.plist");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();

    const Outcome streamed = run({"list"});
    EXPECT_EQ(streamed.exitCode, 0);
    EXPECT_EQ(streamed.err, QByteArray());
    EXPECT_EQ(streamed.out, expected);

    QByteArray commented = written;
    commented.replace("<dict>", "<dict><!-- kept by hand -->");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(commented);
    file.close();
    const Outcome whole = run({"list"});
    EXPECT_EQ(whole.exitCode, 0);
    EXPECT_EQ(whole.out, expected);

    // Unsaved changes of another process replace the list.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(written);
    file.close();
    writeSuite(QStringLiteral("group.plist.pending-20260101T000000000Z-7"),
               {{QStringLiteral("Changed"), Dictionary{{QStringLiteral("SavedWorkFlows"), ValueList{saved[2]}}}},
                {QStringLiteral("Removed"), ValueList()}});
    const Outcome pending = run({"list"});
    EXPECT_EQ(pending.exitCode, 0);
    EXPECT_EQ(pending.out, expected.split('\n')[1] + '\n');
}

TEST_F(CommandLine, WithoutASavedListUsesTheShippedWorkflowsAndCreatesNothing)
{
    const std::optional<SequenceList> shipped = readBundledWorkflows(QStringLiteral(":/workflows.json"));
    ASSERT_TRUE(shipped && !shipped->empty());
    const TextActionSeqPtr tidy = shipped->front();
    ASSERT_TRUE(tidy->isFavorite());
    const QString input = QStringLiteral("  one   two  \n\n three\n");
    RunIdentifier runs;
    const QString expected = tidy->run(input, RunContext(runs)).text;
    ASSERT_NE(expected, input);

    // No settings files at all, then a group suite that holds other keys only.
    for (bool groupFileExists : {false, true}) {
        if (groupFileExists)
            writeSuite(QStringLiteral("group.plist"), {{QStringLiteral("CustomCaseWords_List"), QStringLiteral("iOS")}});
        const std::map<QString, QByteArray> before = settingsFiles();

        const Outcome listed = run({"list"});
        EXPECT_EQ(listed.exitCode, 0);
        EXPECT_TRUE(listed.out.startsWith((tidy->id() + u'\t' + tidy->name() + u'\n').toUtf8())) << listed.out.data();
        EXPECT_EQ(listed.out.count('\n'), qsizetype(shipped->size()));

        const Outcome ran = run({"run", "--workflow", tidy->name()}, input.toUtf8());
        EXPECT_EQ(ran.exitCode, 0);
        EXPECT_EQ(ran.out, expected.toUtf8());
        EXPECT_EQ(settingsFiles(), before);
    }
}

// run and list fail alike, without touching the file: a truncated file, and a binary one of a few
// hundred bytes whose shared arrays stand for millions of values.
TEST_F(CommandLine, AnUnreadableSettingsFileIsLeftAloneAndGivesNoWorkflows)
{
    const std::pair<const char*, QByteArray> files[] = {
        {"truncated", "<?xml version=\"1.0\"?><plist><dict><key>SavedWorkFlows</key><array>"},
        {"shared arrays", test::binaryPlistSharingArrays(21)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QDir().mkpath(settingsFolder()));
        QFile file(settingsFolder() + QStringLiteral("/group.plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        const std::map<QString, QByteArray> before = settingsFiles();

        const Outcome listed = run({"list"});
        EXPECT_EQ(listed.exitCode, 4);
        EXPECT_EQ(listed.out, QByteArray());
        EXPECT_TRUE(listed.err.contains("saved workflows cannot be used"));

        const Outcome ran = run({"run", "--workflow", "W", "x"});
        EXPECT_EQ(ran.exitCode, 4);
        EXPECT_TRUE(ran.err.endsWith("quillery: no workflow has the id or name \"W\"\n")) << ran.err.toStdString();
        EXPECT_EQ(settingsFiles(), before);
    }
}

// Binary writers store an equal text once: files where every workflow names one long text, which
// stands for many times the file's size, are listed whole.
TEST_F(CommandLine, ListsBinaryFilesThatStoreAnEqualTextOnce)
{
    const struct {
        int workflows;
        int units;
    } cases[] = {{100, 20000}, {1000, 10000}, {30, 1000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.workflows) + " workflows of a " + std::to_string(c.units) + "-unit text");
        const QString shared(c.units, u'd');
        ValueList saved;
        QByteArray expected;
        for (int i = 0; i < c.workflows; ++i) {
            const TextActionSeqPtr listed = workflow(QStringLiteral("id-%1").arg(i), QStringLiteral("W%1").arg(i),
                                                     {replacing(QStringLiteral("a"), shared)});
            listed->setDescription(shared);
            saved.emplace_back(listed->toDictionary(true));
            expected += (listed->id() + u'\t' + listed->name() + u'\n').toUtf8();
        }
        const PlistNode root = toPlist(
            Value(Dictionary{{QStringLiteral("SavedWorkFlows"), saved}, {QStringLiteral("Version"), QStringLiteral("1.0(1)")}}));
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(root.get(), &bytes, &length);
        const std::unique_ptr<char, void (*)(char*)> owner(bytes, plist_to_bin_free);
        ASSERT_TRUE(bytes);
        EXPECT_LT(qint64(length), qint64(c.units) * c.workflows / 4);
        ASSERT_TRUE(QDir().mkpath(settingsFolder()));
        QFile file(settingsFolder() + QStringLiteral("/group.plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes, length), qint64(length));
        file.close();

        const Outcome listed = run({"list"});
        EXPECT_EQ(listed.exitCode, 0);
        EXPECT_EQ(listed.err, QByteArray());
        EXPECT_EQ(listed.out, expected);
    }
}

// Two workflows may share a name (the same file imported twice, copies of devices that did not see
// each other), or one's id be another's name: that runs neither, while an id still runs exactly
// its workflow, however the settings file is read.
TEST_F(CommandLine, ANameTwoWorkflowsShareRunsNeitherAndAnIdStillSelects)
{
    saveWorkflows({workflow(QStringLiteral("S-1"), QStringLiteral("Same\n"), {replacing(QStringLiteral("a"), QStringLiteral("1"))}),
                   workflow(QStringLiteral("S-2"), QStringLiteral("Same\n"), {replacing(QStringLiteral("a"), QStringLiteral("2"))}),
                   workflow(QStringLiteral("U-1"), QStringLiteral("Unique"), {replacing(QStringLiteral("a"), QStringLiteral("u"))}),
                   workflow(QStringLiteral("N-1"), QStringLiteral("U-1"), {replacing(QStringLiteral("a"), QStringLiteral("n"))}),
                   workflow(QStringLiteral("O-1"), QStringLiteral("O-1"), {replacing(QStringLiteral("a"), QStringLiteral("o"))})});
    const QString path = settingsFolder() + QStringLiteral("/group.plist");
    for (const bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "read whole");
        if (!streamed) {
            // A comment the streamed reading does not take: the file is read through a suite.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QByteArray written = file.readAll();
            file.close();
            written.replace("<dict>", "<dict><!-- kept by hand -->");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(written);
        }
        const Outcome shared = run({"run", "--workflow", "Same\n", "a"});
        EXPECT_EQ(shared.exitCode, 2);
        EXPECT_EQ(shared.out, QByteArray());
        EXPECT_EQ(shared.err, "quillery: several workflows are named \"Same\\n\" (ids S-1, S-2); give the id of the one to run\n");
        EXPECT_EQ(run({"run", "--workflow", "S-2", "a"}).out, "2");
        EXPECT_EQ(run({"run", "--workflow", "Unique", "a"}).out, "u");
        // An id that is another workflow's name is as ambiguous; the one named so by its id runs.
        const Outcome idNamedToo = run({"run", "--workflow", "U-1", "a"});
        EXPECT_EQ(idNamedToo.exitCode, 2);
        EXPECT_EQ(idNamedToo.out, QByteArray());
        EXPECT_EQ(idNamedToo.err, "quillery: \"U-1\" is the id of one workflow and the name of another (ids U-1, N-1); "
                                  "run the one named so by its id, or rename it\n");
        EXPECT_EQ(run({"run", "--workflow", "N-1", "a"}).out, "n");
        // A workflow named as its own id is no other.
        EXPECT_EQ(run({"run", "--workflow", "O-1", "a"}).out, "o");
    }
}
