/*
 * Builds the user-facing sentence for a step that gave up at a limit or whose service request
 * failed. reason() turns the limit into a clause and puts any number it quotes in the user's
 * locale. requestFailedNotice folds the failure's lines into one line. Both pass their clause to
 * placedNotice, which names the outermost step, the chain of called workflows and the innermost
 * step.
 */
#include "app/LimitNotice.h"

#include "engine/RunContext.h"
#include "formats/xml/SimpleXMLParser.h"

#include <QLocale>
#include <QStringList>

namespace quillery {

namespace {

QString reason(const LimitReached& reached)
{
    // The default locale formats the numbers, so in an English locale 1000 shows as 1,000.
    const QLocale locale;
    switch (reached.limit) {
    case StepLimit::output:
        return QStringLiteral("its result would be longer than %1 characters").arg(locale.toString(qlonglong(reached.outputLimit)));
    case StepLimit::workingMemory:
        // The memory limit is held in bytes; shifting right by 20 divides by 1,048,576 and gives
        // whole MB.
        return QStringLiteral("it would need more than %1 MB of working memory").arg(locale.toString(kWorkingMemoryLimit >> 20));
    case StepLimit::matchingWork:
        return QStringLiteral("matching its pattern took too long");
    case StepLimit::matchingMemory:
        return QStringLiteral("matching its pattern needed too much memory");
    case StepLimit::checkingWork:
        return QStringLiteral("the document is too large to check");
    case StepLimit::entityExpansion:
        return QStringLiteral("the document's entity references would expand it to more than %1 times its size and %2 MB")
            .arg(xml::kTextGrowthLimit)
            .arg(xml::kMinimumTextBudget >> 20);
    case StepLimit::entityAmplification:
        return QStringLiteral("the references inside the document's entities would expand past the XML reader's "
                              "amplification limit");
    case StepLimit::nestedEntityExpansions:
        return QStringLiteral("the references inside the document's entities would be expanded more than %1 times")
            .arg(locale.toString(reached.expansionsAllowed));
    case StepLimit::readingTime:
        return QStringLiteral("the document took too long to read");
    case StepLimit::nesting:
        return QStringLiteral("the document nests too deep to read");
    case StepLimit::calculationSize:
        return QStringLiteral("a calculation has too many numbers and operators");
    case StepLimit::calledWorkflowRuns:
        return QStringLiteral("the run would call workflows more than %1 times")
            .arg(locale.toString(qulonglong(RunContext::kMaxCalledWorkflowRuns)));
    case StepLimit::calledWorkflowText:
        return QStringLiteral("the run had already handed the workflows it called as much text as it may");
    case StepLimit::workflowNesting:
        return QStringLiteral("the workflow it calls is already running, or calls nest more than %1 deep")
            .arg(RunContext::kMaxNestedWorkflows);
    }
    // The switch has no default, so only a value outside the listed limits reaches this fallback.
    return QStringLiteral("it reached a limit");
}

QString quoted(const QString& name) { return QStringLiteral("“%1”").arg(name); }

// "step 3 “Repeat Text”", or the workflow's own run over chosen lines or matches.
QString stepName(const LimitReached::Place& place)
{
    // Step 0 stands for the workflow's own run over lines or matches, not for a numbered step.
    if (place.step == 0)
        return place.overMatches ? QStringLiteral("the run over the matches") : QStringLiteral("the run over the chosen lines");
    return QStringLiteral("step %1 %2").arg(place.step).arg(quoted(place.actionName));
}

QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// The sentence that names the step at the end of places, and each workflow called on the way.
QString placedNotice(const std::vector<LimitReached::Place>& places, const QString& what)
{
    // With no places the step cannot be named, so the sentence starts with "A step".
    if (places.empty())
        return QStringLiteral("A step %1").arg(what);
    const QString innermost = QStringLiteral("%1 %2").arg(stepName(places.back()), what);
    // A single place is a step of the top workflow, so no called workflows are named.
    if (places.size() == 1)
        return capitalized(innermost);
    QStringList called;
    // Each place after the first names a workflow called on the way. For example, places [step 2
    // “Call Workflow”, step 1 in “Inner”] give: Step 2 “Call Workflow” did not finish: in “Inner”,
    // step 1 …
    for (std::size_t i = 1; i < places.size(); ++i)
        called << quoted(places[i].workflowName);
    return QStringLiteral("%1 did not finish: in %2, %3")
        .arg(capitalized(stepName(places.front())), called.join(QStringLiteral(" › ")), innermost);
}

} // namespace

QString limitNotice(const LimitReached& reached)
{
    return placedNotice(reached.places, QStringLiteral("gave up: %1.").arg(reason(reached)));
}

QString requestFailedNotice(const RequestFailed& failed)
{
    // A failure of several lines (the service's, or the missing key's) on one, each a sentence.
    QStringList lines = failed.failure.split(u'\n');
    for (QString& line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    // Every line except the last gets a full stop unless it already ends in . ! ? : or ;, so the
    // sentences stay apart when joined. For example, "Unavailable\nTry later" becomes
    // "Unavailable. Try later". Blank lines were removed above, so back() always has a character
    // to read.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!QStringView(u".!?:;").contains(lines[i].back()))
            lines[i].append(u'.');
    }
    // Unlike limitNotice, this adds no full stop after the failure text.
    return placedNotice(failed.places, QStringLiteral("failed: %1").arg(lines.join(u' ')));
}

} // namespace quillery
