#pragma once

#include "sync/SyncFiles.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillery {

// Reads a workflow shard from a source in pieces, giving its records one at a time, and comes to
// the verdict readWorkflowShard() comes to for the same bytes. Memory stays within a piece, the
// record being read and a little per nesting level, whatever the file's size: a text of a record
// that is too large is checked but not kept, and that record is skipped.
//
// A file is valid only as a whole, so the records next() gives are to be taken only once
// accepted() says so, after the last one. Where the file's "records" key repeats, the last list
// counts, as in readWorkflowShard(); list() says which list a record came from.
class WorkflowShardReader {
public:
    // Fills buffer with up to size bytes: how many, 0 at the end, negative on a read error.
    using Source = std::function<qint64(char* buffer, qint64 size)>;
    static constexpr qsizetype kPieceBytes = qsizetype(64) << 10;

    WorkflowShardReader(Source source, const QString& device);
    ~WorkflowShardReader();
    WorkflowShardReader(const WorkflowShardReader&) = delete;
    WorkflowShardReader& operator=(const WorkflowShardReader&) = delete;

    // The next record, nothing at the end of the file or at its first fault. A list stops giving
    // records at its first faulty one.
    [[nodiscard]] std::optional<WorkflowRecord> next();
    // The list the last record came from, counted from 0.
    [[nodiscard]] int list() const;
    // Valid once next() gave nothing.
    [[nodiscard]] bool accepted() const;
    // How many "records" lists the file held; the last one's records are the file's.
    [[nodiscard]] int lists() const;
    // Records skipped for their size.
    [[nodiscard]] qsizetype skippedRecords() const;

    // A source over bytes in memory, handing them out in pieces of at most pieceBytes.
    [[nodiscard]] static Source memorySource(QByteArrayView data, qsizetype pieceBytes = kPieceBytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// What budgets of held records count: the UTF-16 units of a record's texts.
[[nodiscard]] qsizetype recordTexts(const WorkflowRecord& record);

struct ShardContents {
    bool accepted = false;
    // The file's records when they were held whole: nothing when their texts went past the budget
    // (they are then to be read again, in batches, from the given list).
    std::optional<std::vector<WorkflowRecord>> records;
    int list = -1;
    qsizetype skipped = 0;
};

// Reads the whole source, keeping the file's records while their texts stay within textBudget
// (recordTexts).
[[nodiscard]] ShardContents readWorkflowShard(const WorkflowShardReader::Source& source, const QString& device,
                                              qsizetype textBudget);

} // namespace quillery
