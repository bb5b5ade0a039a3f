#include "actions/encoding/TextActionEncryption.h"
#include "actions/formats/TextActionHTMLBeautify.h"
#include "actions/formats/TextActionJSON.h"
#include "actions/formats/TextActionXML.h"
#include "actions/formats/TextActionXMLtoJSON.h"
#include "actions/formats/TextActionYAMLtoJSON.h"
#include "engine/RunContext.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quillery;

namespace {

// A copy that shares no storage with text, so that an action may take it over.
QString deepCopy(const QString& text) { return QString(text.constData(), text.size()); }

std::shared_ptr<TextAction> yaml(YAMLType conversion)
{
    auto action = std::make_shared<TextActionYAMLtoJSON>();
    action->setOptions({conversion});
    return action;
}

std::shared_ptr<TextAction> encryption()
{
    auto action = std::make_shared<TextActionEncryption>();
    action->setOptions({EncryptionOrDecryption::encryption, QStringLiteral("pw")});
    return action;
}

} // namespace

// The writers that lay a document out again or encrypt it write at most the run's output limit,
// counted in UTF-16 units (non-ASCII text makes more bytes than units): an output of exactly the
// limit is written, one unit more gives the input back unchanged and says so, also when the action
// was handed the input to take over.
TEST(OutputLimitWriters, WriteUpToTheRunsLimitAndGiveTheInputBackPastIt)
{
    struct Case {
        const char* what;
        std::function<std::shared_ptr<TextAction>()> make;
        QString input;
    };
    const Case cases[] = {
        {"Beautify JSON", [] { return std::make_shared<TextActionJSON>(); },
         QStringLiteral(u"{\"é\":[[1,{\"😀\":\"x/y\"}]],\"k\":[[[{}]]]}")},
        // A repeated key is laid out from the whole value instead of while reading.
        {"Beautify JSON, repeated key", [] { return std::make_shared<TextActionJSON>(); },
         QStringLiteral(u"{\"a\":1,\"a\":[[\"é\",[2]]]}")},
        {"JSON to YAML", [] { return yaml(YAMLType::toYAML); },
         QStringLiteral(u"{\"b\":[[1,[2]],{\"c\":\"é\"}],\"a\":[[[\"x\"]]]}")},
        // A top-level sequence is written element by element, anything else as a whole.
        {"YAML to JSON, sequence", [] { return yaml(YAMLType::toJson); }, QStringLiteral(u"[[1, [2]], [3, {é: [[x]]}]]")},
        {"YAML to JSON, mapping", [] { return yaml(YAMLType::toJson); }, QStringLiteral(u"a: [1, [2, [3]]]\nb: é😀")},
        {"Beautify XML", [] { return std::make_shared<TextActionXML>(); },
         QStringLiteral(u"<a><b c=\"é\"><d><e/></d><d>t😀</d></b></a>")},
        {"XML to JSON", [] { return std::make_shared<TextActionXMLtoJSON>(); },
         QStringLiteral(u"<a><b c=\"é\"><d><e/></d><d>t😀</d></b></a>")},
        {"Beautify HTML", [] { return std::make_shared<TextActionHTMLBeautify>(); },
         QStringLiteral(u"<div><p>é😀</p><ul><li>a</li><li>b</li></ul></div>")},
        {"Encryption", encryption, QStringLiteral(u"secret é 😀")},
    };
    RunIdentifier runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<TextAction> action = c.make();
        const QString full = action->transform(c.input, RunContext(runs));
        ASSERT_GT(full.size(), c.input.size());
        for (const qsizetype limit : {full.size(), full.size() - 1}) {
            const RunContext context(runs, {.outputLimit = limit});
            const bool fits = limit == full.size();
            for (const bool taken : {false, true}) {
                SCOPED_TRACE(taken ? "taken" : "shared");
                const QString result =
                    taken ? action->transformTaking(deepCopy(c.input), context) : action->transform(c.input, context);
                // Each encryption is made with fresh salts: only its size is known.
                if (fits && action->type() == TextActionType::encryption)
                    EXPECT_EQ(result.size(), full.size());
                else
                    EXPECT_EQ(result, fits ? full : c.input) << limit;
                const std::optional<LimitReached> reached = context.takeLimitReached();
                EXPECT_EQ(reached ? std::optional(reached->limit) : std::nullopt,
                          fits ? std::nullopt : std::optional(StepLimit::output));
            }
        }
    }
}
