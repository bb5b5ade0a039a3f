#pragma once

#include "base/Value.h"
#include "engine/TextActionType.h"

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillery::fuzz {

// What every target needs, made once per process from LLVMFuzzerInitialize: an application object
// (runs post jobs to the main thread), the classes of every action kind, and a pinned environment
// (en_US, UTC, a fixed clock, a seeded random source) so that a finding reproduces from its input
// alone.
void initialize();

// Runs the jobs that the last input posted to the main thread, so none piles up across inputs.
void runPostedJobs();

// Stops the process as a crash, with the reason on standard error: a broken invariant is a finding.
[[noreturn]] void fail(const char* what, const QString& details = {});

// Readable JSON of a dictionary for fail() messages.
QString describe(const Dictionary& dictionary);

// The bytes as raw UTF-16 code units in the machine's order, lone surrogates included: a text as a
// program may hold it, which no UTF-8 decoding can give. An odd last byte is dropped.
QString utf16Units(const std::uint8_t* data, std::size_t size);

// The bytes in hexadecimal, for fail() messages about inputs that are no text.
QString hex(QByteArrayView bytes);

// Bounds on what a ValueDrawer makes.
struct DrawLimits {
    // UTF-8 bytes taken from the input for one string.
    std::size_t maxStringBytes = 64;
    // A drawn string is sometimes repeated, to give readers huge strings, as long as all such
    // strings of the drawer hold no more than this many characters together.
    std::size_t hugeStringBudget = 0;
    // Nesting of drawn lists and dictionaries.
    int maxDepth = 2;
};

// Draws stored values from the fuzzer's bytes: the values that a shared or damaged workflow file
// can hold, with a bias towards the odd ones (wrong types, extreme and negative integers, NaN and
// infinities, empty and huge strings).
class ValueDrawer {
public:
    ValueDrawer(FuzzedDataProvider& data, DrawLimits limits) : data_(data), limits_(limits) {}

    QString string();
    qint64 integer();
    double real();
    // A value of any type, lists and dictionaries included.
    Value anyValue(int depth = 0);
    // In place of a stored value: mostly one of the same type, sometimes one of another type, and
    // nothing when the key is to be left out.
    std::optional<Value> valueLike(const Value& typical);

    // The dictionary that the kind writes for its default action, with drawn values in place of
    // its own; "Type" stays, and a key of any name may be added.
    Dictionary actionDictionary(TextActionType type);
    // A stored workflow: drawn fields, a drawn run mode (mostly 0...4) and filter text, and up to
    // maxActions action dictionaries of the given kinds.
    Dictionary workflowDictionary(std::span<const TextActionType> kinds, std::size_t maxActions);

private:
    FuzzedDataProvider& data_;
    DrawLimits limits_;
    std::size_t hugeStringBudget_ = limits_.hugeStringBudget;
};

} // namespace quillery::fuzz
