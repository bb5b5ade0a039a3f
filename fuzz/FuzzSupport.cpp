/*
 * Shared setup and helpers for the fuzz targets. It prepares the process once, reports a broken
 * invariant as a crash, turns raw bytes into UTF-16 text or hexadecimal, and builds stored values
 * through ValueDrawer. The drawer's methods all consume one FuzzedDataProvider in call order:
 * workflowDictionary calls actionDictionary, which calls valueLike, which falls back to anyValue,
 * string, integer and real. So the order of the draws decides which bytes become which value. All
 * strings of one drawer share hugeStringBudget_.
 */
#include "FuzzSupport.h"

#include "actions/catalog/ActionCatalog.h"
#include "base/Environment.h"
#include "base/Json.h"
#include "engine/ActionFactory.h"
#include "engine/TextAction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quillery::fuzz {

void initialize()
{
    // The application object reads its arguments for good, so it gets its own, not libFuzzer's.
    static int argc = 1;
    static char name[] = "fuzzer";
    static char* argv[] = {name, nullptr};
    // Static and never deleted, so the application object is made once and lives until the process
    // ends.
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    Q_UNUSED(application);
    installAllActionKinds();
    // A fixed clock and seed, so a run gives the same results whenever it is run.
    Environment::install(Environment::pinned(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()), 42));
}

void runPostedJobs()
{
    // Delivers only events already posted; events that these handlers post in turn wait for the
    // next call.
    QCoreApplication::sendPostedEvents();
}

void fail(const char* what, const QString& details)
{
    std::fprintf(stderr, "\n*** %s\n%s\n", what, qUtf8Printable(details));
    std::fflush(stderr);
    // abort need not flush stdio, hence the fflush first; libFuzzer then keeps the input as a
    // crash.
    std::abort();
}

QString describe(const Dictionary& dictionary)
{
    const std::optional<QByteArray> text = json::write(json::toJson(Value(dictionary)), {.pretty = true});
    // json::write gives nothing for a value JSON cannot hold, such as NaN.
    return text ? QString::fromUtf8(*text) : QStringLiteral("(a dictionary that JSON cannot hold)");
}

QString utf16Units(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return {}; // data may be null then, which memcpy must not be given
    // Five bytes give two units: four bytes are copied and the odd last byte is dropped.
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size / 2 * 2);
    return text;
}

QString hex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex(' '));
}

QString ValueDrawer::string()
{
    QString piece = QString::fromStdString(data_.ConsumeRandomLengthString(limits_.maxStringBytes));
    // A string is repeated only when the budget holds at least two copies and a one-in-eight draw
    // hits 0; with the default budget of 0 it never is. The draw is consumed only when the first
    // two tests pass.
    if (piece.isEmpty() || 2 * std::size_t(piece.size()) > hugeStringBudget_ || data_.ConsumeIntegralInRange(0, 7) != 0)
        return piece;
    // For a three-unit piece and a budget of 100, times lies in 2…33, and the budget then drops by
    // times × 3.
    const std::size_t times = data_.ConsumeIntegralInRange<std::size_t>(2, hugeStringBudget_ / piece.size());
    hugeStringBudget_ -= times * piece.size();
    return piece.repeated(qsizetype(times));
}

qint64 ValueDrawer::integer()
{
    using Limits = std::numeric_limits<qint64>;
    static constexpr qint64 kEdges[] = {
        0, 1, -1, 2, 10, 100, -100, 127, 255, 65535, 65536,
        std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
        qint64(std::numeric_limits<int>::max()) + 1, qint64(std::numeric_limits<quint32>::max()),
        qint64(1) << 53, -(qint64(1) << 53), Limits::max(), Limits::min(), Limits::max() - 1, Limits::min() + 1,
    };
    // Three equally likely ways: a small value from -3 to 40, an edge value, or any qint64.
    switch (data_.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return data_.ConsumeIntegralInRange<qint64>(-3, 40);
    case 1:
        return data_.PickValueInArray(kEdges);
    default:
        return data_.ConsumeIntegral<qint64>();
    }
}

double ValueDrawer::real()
{
    static constexpr double kEdges[] = {
        0.0, -0.0, 0.5, -1.5, 1e300, -1e300, 4.9e-324, 9007199254740993.0, 9.3e18, -9.3e18,
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
    };
    // Half the time an edge value, including NaN, both infinities, -0.0 and the smallest
    // subnormal.
    if (data_.ConsumeBool())
        return data_.PickValueInArray(kEdges);
    return data_.ConsumeFloatingPoint<double>();
}

Value ValueDrawer::anyValue(int depth)
{
    // At maxDepth only the kinds 0 to 4 remain, so no further list or dictionary is made and
    // recursion stops; strings take two of the slots.
    const int kinds = depth < limits_.maxDepth ? 7 : 5;
    switch (data_.ConsumeIntegralInRange(0, kinds - 1)) {
    case 0:
        return Value(data_.ConsumeBool());
    case 1:
        return Value(integer());
    case 2:
        return Value(real());
    case 3:
    case 4:
        return Value(string());
    case 5: {
        ValueList list;
        const std::size_t count = data_.ConsumeIntegralInRange<std::size_t>(0, 4);
        // Stops once the bytes run out, so a list can be shorter than its drawn count.
        for (std::size_t i = 0; i < count && data_.remaining_bytes() > 0; ++i)
            list.push_back(anyValue(depth + 1));
        return Value(std::move(list));
    }
    default: {
        Dictionary dictionary;
        const std::size_t count = data_.ConsumeIntegralInRange<std::size_t>(0, 4);
        for (std::size_t i = 0; i < count && data_.remaining_bytes() > 0; ++i) {
            QString key = string();
            // A repeated key overwrites the earlier one, so a dictionary can hold fewer entries
            // than its count.
            dictionary.insert_or_assign(std::move(key), anyValue(depth + 1));
        }
        return Value(std::move(dictionary));
    }
    }
}

std::optional<Value> ValueDrawer::valueLike(const Value& typical)
{
    // Out of ten: 0 keeps the typical value, 1 leaves the key out, 2 and 3 give any type, and 4 to
    // 9 give a fresh value of the same type.
    switch (data_.ConsumeIntegralInRange(0, 9)) {
    case 0:
        return typical;
    case 1:
        return std::nullopt;
    case 2:
    case 3:
        return anyValue();
    default:
        break;
    }
    const Value::Storage& storage = typical.storage();
    if (std::holds_alternative<bool>(storage))
        return Value(data_.ConsumeBool());
    if (std::holds_alternative<qint64>(storage))
        return Value(integer());
    if (std::holds_alternative<double>(storage))
        return Value(real());
    if (std::holds_alternative<QString>(storage))
        return Value(string());
    // A typical list or dictionary has no same-type drawer, so it gets a value of any type.
    return anyValue();
}

Dictionary ValueDrawer::actionDictionary(TextActionType type)
{
    const Dictionary defaults = makeAction(type)->toDictionary();
    Dictionary dictionary;
    for (const auto& [key, typical] : defaults) {
        // "Type" is copied unchanged.
        if (key == u"Type") {
            dictionary.insert_or_assign(key, typical);
            continue;
        }
        if (std::optional<Value> value = valueLike(typical))
            dictionary.insert_or_assign(key, std::move(*value));
    }
    // One time in eight an extra key is added, and it may overwrite a drawn one.
    if (data_.ConsumeIntegralInRange(0, 7) == 0) {
        QString key = string();
        dictionary.insert_or_assign(std::move(key), anyValue());
    }
    return dictionary;
}

Dictionary ValueDrawer::workflowDictionary(std::span<const TextActionType> kinds, std::size_t maxActions)
{
    Dictionary workflow;
    const auto maybeSet = [&](const QString& key, const Value& typical) {
        if (std::optional<Value> value = valueLike(typical))
            workflow.insert_or_assign(key, std::move(*value));
    };
    maybeSet(QStringLiteral("Id"), QStringLiteral("9A1E0C52-6B0D-4C36-9F0A-0D6C1D2B3E4F"));
    maybeSet(QStringLiteral("Name"), QStringLiteral("Workflow"));
    maybeSet(QStringLiteral("Icon"), QStringLiteral("flowchart"));
    maybeSet(QStringLiteral("Description"), QString());
    maybeSet(QStringLiteral("Color"), QString());
    maybeSet(QStringLiteral("isFavorite"), false);
    maybeSet(QStringLiteral("isDescriptionAlwaysVisible"), false);
    // The five run modes mostly, so that each meets the actions; odd values sometimes.
    if (data_.ConsumeIntegralInRange(0, 7) != 0)
        workflow.insert_or_assign(QStringLiteral("RunToLinesType"), data_.ConsumeIntegralInRange(0, 4));
    else
        maybeSet(QStringLiteral("RunToLinesType"), 0);
    // FilterText is always present.
    workflow.insert_or_assign(QStringLiteral("FilterText"), string());

    ValueList actions;
    const std::size_t count = data_.ConsumeIntegralInRange<std::size_t>(0, maxActions);
    // With no kinds given, the workflow holds no actions.
    for (std::size_t i = 0; i < count && !kinds.empty(); ++i)
        actions.emplace_back(actionDictionary(kinds[data_.ConsumeIntegralInRange<std::size_t>(0, kinds.size() - 1)]));
    workflow.insert_or_assign(QStringLiteral("Actions"), std::move(actions));
    return workflow;
}

} // namespace quillery::fuzz
