// The command line: runs one of the user's workflows on a text, or lists the workflows. It reads
// the app's settings files and never writes them.

#include "actions/catalog/ActionCatalog.h"
#include "ai/client/HttpSession.h"
#include "app/AppAIServices.h"
#include "app/Preferences.h"
#include "app/AppServices.h"
#include "app/LimitNotice.h"
#include "app/StoredWorkflowList.h"
#include "app/TransformTextIntent.h"
#include "base/LargeBuffers.h"
#include "base/MainThread.h"
#include "base/Utf8.h"
#include "platform/KeychainSecretStore.h"
#include "platform/PlistSettingsSuite.h"
#include "platform/SettingsLocation.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QThreadPool>

#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace quillery;

namespace {

constexpr char kUsage[] =
    "Usage:\n"
    "  quillery                                    open the window\n"
    "  quillery run --workflow ID_OR_NAME [TEXT]   run a workflow on TEXT, or on standard input\n"
    "  quillery list                               list the workflows, one \"id<TAB>name\" per line\n"
    "                                              (control characters and \\ written as \\t \\n \\r \\\\ \\xHH)\n"
    "  quillery --help                             show this text\n"
    "\n"
    "ID_OR_NAME is a workflow's id, or else its name; a name that several workflows share, or one\n"
    "workflow's id that is another's name, is wrong usage. Put \"--\" before a TEXT that starts\n"
    "with \"-\".\n"
    "Exit status: 0 done, 2 wrong usage, 3 no text given, 4 no such workflow (or, for list, the saved\n"
    "workflows cannot be read), 5 a step gave up at a limit (its output is still written; standard\n"
    "error names the step and the limit), 6 an AI step's request failed (the output is still\n"
    "written, with the step's failure text; standard error names the step and the failure; 6 also\n"
    "when another step gave up at a limit, both named).\n";

enum ExitCode : int {
    kExitDone = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitTextInvalid = 3,
    kExitWorkflowInvalid = 4,
    kExitLimitReached = 5,
    kExitRequestFailed = 6,
};

bool writeAll(FILE* stream, const QByteArray& bytes)
{
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size())
        && std::fflush(stream) == 0;
}

int usageError(const char* problem)
{
    writeAll(stderr, QByteArray("quillery: ") + problem + "\n\n" + kUsage);
    return kExitUsage;
}

int fail(QStringView message, int code)
{
    writeAll(stderr, message.toUtf8() + '\n');
    return code;
}

// read() on standard input, again when a signal interrupts it: the number of bytes read, 0 at its
// end, -1 when it cannot be read.
ssize_t readStandardInputInto(char* data, std::size_t size)
{
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, data, size);
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

// Reads standard input to its end through buffer, handing each piece read to visit; false when it
// cannot be read.
template <typename Visit>
bool readStandardInputThrough(QByteArray& buffer, Visit&& visit)
{
    for (;;) {
        const ssize_t count = readStandardInputInto(buffer.data(), std::size_t(buffer.size()));
        if (count <= 0)
            return count == 0;
        visit(QByteArrayView(buffer.constData(), qsizetype(count)));
    }
}

// A buffer of size bytes for blocks of standard input, backed by huge pages where they are granted.
QByteArray inputBuffer(qsizetype size)
{
    QByteArray buffer(size, Qt::Uninitialized);
    adviseHugePages(buffer.data(), std::size_t(buffer.size()));
    return buffer;
}

// Standard input to its end, decoded as strict UTF-8 (*text stays empty when it is not); false
// when it cannot be read. It is read a block at a time through one buffer and decoded straight into
// a text sized from the file when it is a regular file, so that the bytes are never all held. The
// blocks are large enough to be decoded in pieces on every thread.
bool readStandardInput(std::optional<QString>* text)
{
    constexpr qsizetype kBlock = qsizetype(4) << 20;
    struct stat status {};
    qsizetype expected = 0;
    if (::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
        const off_t offset = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (offset >= 0 && status.st_size > offset)
            expected = qsizetype(status.st_size - offset);
    }
    StrictUtf8BlockDecoder decoder(ByteOrderMark::keep, expected, QThreadPool::globalInstance());
    QByteArray block = inputBuffer(kBlock);
    if (!readStandardInputThrough(block, [&decoder](QByteArrayView bytes) { decoder.decode(bytes); }))
        return false;
    *text = decoder.finish();
    return true;
}

bool writeFully(QByteArrayView bytes)
{
    for (const char* next = bytes.begin(); next < bytes.end();) {
        const ssize_t count = ::write(STDOUT_FILENO, next, std::size_t(bytes.end() - next));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        next += count;
    }
    return true;
}

// Standard input's bytes as they came, checked as strict UTF-8 on the way (large blocks in pieces on
// every thread), copied as little as possible. A regular file is checked through one buffer and
// later copied by the kernel from the file to standard output: its bytes are never all held, and
// never mapped (making fresh pages of a process's memory costs more than the rest of the work).
// Anything else is read in large blocks that are kept as they are.
class StandardInputBytes {
public:
    // False when standard input cannot be read.
    bool read()
    {
        const std::optional<bool> checked = checkRegularFile();
        return checked ? *checked : readBlocks();
    }

    [[nodiscard]] bool isEmpty() const { return size_ == 0; }
    [[nodiscard]] bool isStrictUtf8() { return validator_.finish(); }

    bool writeToStandardOutput() const
    {
        if (fileStart_)
            return sendFile(*fileStart_);
        return std::all_of(blocks_.begin(), blocks_.end(), [](const QByteArray& block) { return writeFully(block); });
    }

private:
    // Whether a kernel copy between these files is not available, as opposed to having failed.
    static bool copyUnavailable(int error)
    {
        return error == EINVAL || error == ENOSYS || error == EXDEV || error == EOPNOTSUPP || error == EBADF
            || error == ESPIPE;
    }

    // Checks a regular file from the current position to its end; false when it cannot be read,
    // nothing (having read nothing) when standard input is not one.
    std::optional<bool> checkRegularFile()
    {
        struct stat status {};
        if (::fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode))
            return std::nullopt;
        const off_t start = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (start < 0)
            return std::nullopt;
        // Large enough to be checked in pieces on every thread.
        constexpr qsizetype kBlock = qsizetype(4) << 20;
        QByteArray block = inputBuffer(kBlock);
        if (!readStandardInputThrough(block, [this](QByteArrayView bytes) { add(bytes); }))
            return false;
        fileStart_ = start;
        return true;
    }

    // The rest of standard input, in blocks that are kept.
    bool readBlocks()
    {
        constexpr qsizetype kBlock = qsizetype(4) << 20;
        for (;;) {
            QByteArray block(kBlock, Qt::Uninitialized);
            qsizetype filled = 0;
            while (filled < block.size()) {
                const ssize_t count = readStandardInputInto(block.data() + filled, std::size_t(block.size() - filled));
                if (count < 0)
                    return false;
                if (count == 0)
                    break;
                filled += qsizetype(count);
            }
            if (filled == 0)
                return true;
            block.truncate(filled);
            add(block);
            blocks_.push_back(std::move(block));
            if (filled < kBlock)
                return true; // a block is read until it is full or nothing is left
        }
    }

    // The checked bytes of the file, from start on, copied by the kernel from standard input to
    // standard output where it can (a regular file, a pipe), so that they never pass through this
    // process; read again and written otherwise. A file cut short since it was checked fails the
    // copy.
    bool sendFile(off_t start) const
    {
        off_t offset = start;
        const off_t end = start + off_t(size_);
        using Copy = ssize_t (*)(off_t* from, std::size_t count);
        const Copy copies[] = {
            [](off_t* from, std::size_t count) {
                return ::copy_file_range(STDIN_FILENO, from, STDOUT_FILENO, nullptr, count, 0);
            },
            [](off_t* from, std::size_t count) { return ::sendfile(STDOUT_FILENO, STDIN_FILENO, from, count); },
        };
        for (const Copy copy : copies) {
            while (offset < end) {
                constexpr std::size_t kMostPerCall = std::size_t(1) << 30;
                const ssize_t count = copy(&offset, std::min(std::size_t(end - offset), kMostPerCall));
                if (count > 0)
                    continue;
                if (count < 0 && errno == EINTR)
                    continue;
                if (count < 0 && copyUnavailable(errno))
                    break;
                return false;
            }
        }
        QByteArray block(std::min<qsizetype>(end - offset, qsizetype(1) << 20), Qt::Uninitialized);
        while (offset < end) {
            const ssize_t count = ::pread(STDIN_FILENO, block.data(),
                                          std::min(std::size_t(end - offset), std::size_t(block.size())), offset);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0 || !writeFully(QByteArrayView(block.constData(), qsizetype(count))))
                return false;
            offset += count;
        }
        return true;
    }

    void add(QByteArrayView bytes)
    {
        validator_.check(bytes);
        size_ += bytes.size();
    }

    std::optional<off_t> fileStart_; // where the checked bytes start in standard input's file
    std::vector<QByteArray> blocks_;
    StrictUtf8Validator validator_{QThreadPool::globalInstance()};
    qsizetype size_ = 0;
};

// Writes text as UTF-8 to standard output a block at a time, the blocks encoded on every thread, so
// that no second copy of the whole text is made. A lone surrogate is written as "?", as this
// program has always written it.
bool writeUtf8(QStringView text)
{
    return encodeUtf8InBlocks(text, LoneSurrogate::questionMark, *QThreadPool::globalInstance(), writeFully);
}

// The user's workflows from the app-group settings. A saved list that cannot be read gives no
// workflows, is told on standard error and clears *readable.
std::shared_ptr<const WorkflowListSource> loadWorkflows(const PlistSettingsSuite& groupSuite, bool* readable = nullptr)
{
    StoredWorkflowList stored = readStoredWorkflowList(groupSuite, AppServices().bundledWorkflowsPath);
    if (readable)
        *readable = stored.problem.isEmpty();
    if (!stored.problem.isEmpty())
        writeAll(stderr, "quillery: the saved workflows cannot be used (" + stored.problem.toUtf8() + ")\n");
    const QString customCaseWords = groupSuite.stringValue(Preferences::kCustomCaseWordsKey.toString())
                                        .value_or(defaultCustomCaseWords());
    return std::make_shared<FixedWorkflowListSource>(std::move(stored.workflows), customCaseWords);
}

// text as UTF-8 for one field of a listed line or for a line on standard error: control characters
// (C0, DEL and C1) and the backslash as C escapes, so that a stored tab, line break or terminal
// escape can neither make a false line nor reach the terminal.
QByteArray escapedControls(const QString& text)
{
    QByteArray field;
    field.reserve(text.size());
    qsizetype plainStart = 0;
    const auto flushPlain = [&](qsizetype end) {
        field += QStringView(text).sliced(plainStart, end - plainStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (!control && c != u'\\')
            continue;
        flushPlain(i);
        plainStart = i + 1;
        switch (c) {
        case u'\t': field += "\\t"; break;
        case u'\n': field += "\\n"; break;
        case u'\r': field += "\\r"; break;
        case u'\\': field += "\\\\"; break;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            const char escape[] = {'\\', 'x', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
            field.append(escape, sizeof escape);
        }
        }
    }
    flushPlain(text.size());
    return field;
}

int listWorkflows()
{
    QByteArray lines;
    const auto addLine = [&](const TextActionSeq& workflow) {
        lines += escapedControls(workflow.id()) + '\t' + escapedControls(workflow.name()) + '\n';
    };
    // A long saved list is read one workflow at a time; whatever that cannot take exactly is read
    // whole, as the run command reads it.
    if (!forEachStoredWorkflow(SettingsLocation::fromEnvironment().groupSuitePath(), addLine)) {
        lines.clear();
        bool readable = true;
        const PlistSettingsSuite groupSuite(SettingsLocation::fromEnvironment().groupSuitePath(), {.readOnly = true});
        for (const TextActionSeqPtr& workflow : loadWorkflows(groupSuite, &readable)->workflows())
            addLine(*workflow);
        // Fails as run does: an empty listing would pass for a user without workflows.
        if (!readable)
            return kExitWorkflowInvalid;
    }
    return writeAll(stdout, lines) ? kExitDone : kExitFailed;
}

struct RunArguments {
    QByteArray workflow;
    std::optional<QByteArray> text;
};

// The arguments after "run"; nothing after a usage error has been reported.
std::optional<RunArguments> parseRunArguments(const std::vector<QByteArray>& arguments, int* exitCode)
{
    std::optional<QByteArray> workflow;
    std::vector<QByteArray> texts;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        if (optionsEnded || !argument.startsWith('-') || argument == "-") {
            texts.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--workflow" || argument.startsWith("--workflow=")) {
            if (workflow) {
                *exitCode = usageError("--workflow is given twice");
                return std::nullopt;
            }
            if (argument != "--workflow") {
                workflow = argument.mid(qsizetype(sizeof("--workflow=") - 1));
            } else if (i + 1 < arguments.size()) {
                workflow = arguments[++i];
            } else {
                *exitCode = usageError("--workflow needs a workflow's id or name");
                return std::nullopt;
            }
        } else {
            *exitCode = usageError(QByteArray("unknown option " + argument).constData());
            return std::nullopt;
        }
    }
    if (!workflow) {
        *exitCode = usageError("run needs --workflow ID_OR_NAME");
        return std::nullopt;
    }
    if (texts.size() > 1) {
        *exitCode = usageError("run takes one TEXT; quote a text with spaces");
        return std::nullopt;
    }
    RunArguments result{*workflow, std::nullopt};
    if (!texts.empty())
        result.text = texts.front();
    return result;
}

// What ID_OR_NAME means among the workflows: the first workflow with that id, else the one with that
// name; nothing when none has that id or name, or when it could mean several (ambiguous: their ids,
// the one whose id it is first when idNamedToo).
struct WorkflowChoice {
    std::optional<Workflow> chosen;
    QStringList ambiguous;
    bool idNamedToo = false;
};

WorkflowChoice chooseWorkflow(const TransformTextIntentHandler& handler, const QString& idOrName)
{
    WorkflowChoice choice;
    handler.provideWorkflowOptionsCollectionForTransformText(
        TransformTextIntent(), [&](WorkflowOptionsCollection options, std::optional<QString>) {
            const auto byId = std::find_if(options.items.begin(), options.items.end(),
                                           [&](const Workflow& w) { return w.workflowID == idOrName; });
            QStringList named;
            for (const Workflow& workflow : options.items) {
                // The workflow whose id it is, named so too, is the same one.
                if (workflow.name == idOrName && workflow.workflowID != idOrName) {
                    if (!choice.chosen)
                        choice.chosen = workflow;
                    named << workflow.workflowID.value_or(QString());
                }
            }
            if (byId != options.items.end()) {
                choice.chosen = *byId;
                if (!named.isEmpty()) {
                    choice.idNamedToo = true;
                    choice.ambiguous = QStringList{idOrName} + named;
                }
            } else if (named.size() > 1) {
                choice.ambiguous = named;
            }
        });
    if (!choice.ambiguous.isEmpty())
        choice.chosen.reset();
    return choice;
}

// ID_OR_NAME could mean several workflows: running either could be the wrong one.
int refuseAmbiguous(const QString& idOrName, const QStringList& ids, bool idNamedToo)
{
    QByteArray line = idNamedToo ? "quillery: \"" + escapedControls(idOrName) + "\" is the id of one workflow and the name of another (ids"
                                 : "quillery: several workflows are named \"" + escapedControls(idOrName) + "\" (ids";
    for (qsizetype i = 0; i < ids.size(); ++i)
        line += (i ? ", " : " ") + escapedControls(ids[i]);
    writeAll(stderr, line + (idNamedToo ? "); run the one named so by its id, or rename it\n" : "); give the id of the one to run\n"));
    return kExitUsage;
}

int refuseUnknown(const QString& idOrName)
{
    writeAll(stderr, "quillery: no workflow has the id or name \"" + escapedControls(idOrName) + "\"\n");
    return kExitWorkflowInvalid;
}

// A workflow that passes its text through answers the text of standard input as it is: its bytes go
// back out once they are known to be a text (strict UTF-8, at least one character), without the
// text ever being made.
int passStandardInputThrough()
{
    StandardInputBytes input;
    if (!input.read()) {
        writeAll(stderr, "quillery: standard input cannot be read\n");
        return fail(kTextInvalidMessage, kExitTextInvalid);
    }
    if (input.isEmpty() || !input.isStrictUtf8())
        return fail(kTextInvalidMessage, kExitTextInvalid);
    return input.writeToStandardOutput() ? kExitDone : kExitFailed;
}

// The result on standard output; a step that gave up at a limit, and one whose request failed, are
// named on standard error. A failed request decides the status: the output then holds no answer at
// all where that step's was due.
int writeResult(const TransformTextIntentResponse& response)
{
    if (!writeUtf8(response.result.value_or(QString())))
        return kExitFailed;
    // The notices quote names the user chose, and the service's words.
    if (response.limitReached)
        writeAll(stderr, "quillery: " + escapedControls(limitNotice(*response.limitReached)) + '\n');
    if (response.requestFailed) {
        writeAll(stderr, "quillery: " + escapedControls(requestFailedNotice(*response.requestFailed)) + '\n');
        return kExitRequestFailed;
    }
    return response.limitReached ? kExitLimitReached : kExitDone;
}

int runWorkflow(QCoreApplication& application, const RunArguments& arguments)
{
    const QString idOrName = decodeUtf8Leniently(arguments.workflow);
    // Only the workflow run and those it calls are built from a long saved list; whatever that
    // cannot take exactly is read whole.
    std::optional<StoredWorkflowsForRun> stored =
        readStoredWorkflowsForRun(SettingsLocation::fromEnvironment().groupSuitePath(), idOrName);
    std::optional<PlistSettingsSuite> groupSuite;
    const auto openGroupSuite = [&groupSuite]() -> PlistSettingsSuite& {
        if (!groupSuite)
            groupSuite.emplace(SettingsLocation::fromEnvironment().groupSuitePath(),
                               PlistSettingsSuite::Options{.readOnly = true});
        return *groupSuite;
    };
    const std::shared_ptr<const WorkflowListSource> workflows =
        stored ? std::make_shared<FixedWorkflowListSource>(std::move(stored->workflows), stored->customCaseWords)
               : loadWorkflows(openGroupSuite());
    // The key, read-only, from the keyring or else the private settings file; asked for only when
    // a workflow could use it. The store answers runs on the worker while this thread's event loop
    // runs.
    std::shared_ptr<AIActionServices> aiServices;
    const SequenceList list = workflows->workflows();
    if (std::any_of(list.begin(), list.end(), [](const TextActionSeqPtr& w) { return holdsAIAction(*w); })) {
        auto secrets = std::make_shared<KeychainSecretStore>(openGroupSuite(), makeDesktopKeyring(),
                                                             KeychainSecretStore::Options{.readOnly = true});
        aiServices = std::make_shared<AppAIServices>(std::move(secrets), nullptr);
    }
    const TransformTextIntentHandler handler(workflows, aiServices);
    TransformTextIntent intent;
    if (stored && !stored->namedAlike.isEmpty())
        return refuseAmbiguous(idOrName, stored->namedAlike, stored->idNamedToo);
    // No workflow has that id or name: said once the text is found usable, which is checked first.
    bool unknown = false;
    if (stored) {
        unknown = !stored->runId;
        const QString id = stored->runId.value_or(idOrName);
        intent.workflow = Workflow(id, id);
        intent.workflow->workflowID = id;
    } else {
        const WorkflowChoice choice = chooseWorkflow(handler, idOrName);
        if (!choice.ambiguous.isEmpty())
            return refuseAmbiguous(idOrName, choice.ambiguous, choice.idNamedToo);
        unknown = !choice.chosen;
        intent.workflow = choice.chosen.value_or(Workflow(idOrName, idOrName));
        intent.workflow->workflowID = intent.workflow->workflowID.value_or(idOrName);
    }

    if (arguments.text) {
        intent.text = decodeUtf8Strictly(*arguments.text, ByteOrderMark::keep);
    } else if (handler.passesTextThrough(*intent.workflow)) {
        return passStandardInputThrough();
    } else if (!readStandardInput(&intent.text)) {
        writeAll(stderr, "quillery: standard input cannot be read\n");
    }

    // The text first, as handling checks it first: no or empty text is the text's failure.
    bool textUsable = false;
    handler.resolveTextForTransformText(intent, [&](const TransformTextTextResolutionResult& result) {
        textUsable = result.kind() == ResolutionKind::success;
    });
    if (!textUsable)
        return fail(kTextInvalidMessage, kExitTextInvalid);
    if (unknown)
        return refuseUnknown(idOrName);

    // The AI actions' HTTP session, on its own thread, made only when a workflow holds an AI
    // action (the network library is loaded with it); shut down before the application object
    // goes, after which a late request fails at once instead of waiting.
    const std::shared_ptr<ai::ThreadedHttpSession> session = aiServices ? ai::makeNetworkHttpSession() : nullptr;
    ai::installSharedHttpSession(session);
    const auto shutDownSession = qScopeGuard([&session] {
        ai::installSharedHttpSession(nullptr);
        if (session)
            session->shutDown();
    });

    // The run goes on a worker while this thread keeps its event loop, which actions that wait on
    // the network rely on; the answer comes back to this thread. A joined std::thread has ended
    // whole, its thread-local destructors (the cipher library's per-thread state) included, before
    // the exit handlers run; a finished QThread may still be running them.
    int exitCode = kExitFailed;
    std::thread worker([&handler, &intent, &exitCode] {
        handler.handleTransformText(std::move(intent), [&](const TransformTextIntentResponse& response) {
            // Our own main-thread queue: its hand-over is visible to ThreadSanitizer, unlike Qt's.
            postToMainThread([&exitCode, response] {
                if (response.code() == TransformTextIntentResponseCode::success)
                    exitCode = writeResult(response);
                else if (response.error == kWorkflowIdInvalidMessage)
                    exitCode = fail(*response.error, kExitWorkflowInvalid);
                else
                    exitCode = fail(response.error.value_or(kTextInvalidMessage.toString()), kExitTextInvalid);
                QCoreApplication::exit(exitCode);
            });
        });
    });
    application.exec();
    worker.join();
    return exitCode;
}

// Replaces this process with the window program, which lies beside this one. Only returns when that
// fails.
int openWindow(char* argv[])
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string window = (error ? std::filesystem::path(argv[0]) : self).parent_path() / "quillery-window";
    char* windowArguments[] = {const_cast<char*>(window.c_str()), nullptr};
    execv(window.c_str(), windowArguments);
    const int reason = errno;
    writeAll(stderr, QByteArray("quillery: the window cannot be opened: ") + window.c_str() + ": " + std::strerror(reason)
                         + "\n\n" + kUsage);
    return kExitFailed;
}

} // namespace

int main(int argc, char* argv[])
{
    // No arguments: the window, without loading any of what the command line needs.
    if (argc <= 1)
        return openWindow(argv);

    QCoreApplication application(argc, argv);
    // The shipped workflows: a statically linked library's resources register only when asked to.
    Q_INIT_RESOURCE(quillery_app_workflows);
    installAllActionKinds();

    // The raw bytes: texts are decoded as UTF-8 here, whatever the locale says.
    std::vector<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);

    if (arguments.front() == "--help" || arguments.front() == "-h" || arguments.front() == "help")
        return writeAll(stdout, kUsage) ? kExitDone : kExitFailed;

    const QByteArray command = arguments.front();
    arguments.erase(arguments.begin());
    if (command == "list") {
        if (!arguments.empty())
            return usageError("list takes no arguments");
        return listWorkflows();
    }
    if (command == "run") {
        int exitCode = kExitUsage;
        const std::optional<RunArguments> runArguments = parseRunArguments(arguments, &exitCode);
        if (!runArguments)
            return exitCode;
        return runWorkflow(application, *runArguments);
    }
    return usageError(QByteArray("unknown command " + command).constData());
}
