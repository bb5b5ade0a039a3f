#pragma once

#include <QThreadPool>

#include <functional>

namespace quillery {

// Runs work(i) for every i in [0, count), spread over the pool's threads and the calling thread, and
// returns once every call has returned. The calling thread takes part, so a pool whose threads are
// all busy (or that runs the caller itself) only makes it slower, never stuck. Once stop() answers
// true, the indexes not yet begun are left out and the result is false. An exception thrown by
// work is rethrown here once the other calls have ended.
bool runInParallel(QThreadPool& pool, qsizetype count, const std::function<void(qsizetype)>& work,
                   const std::function<bool()>& stop = {});

// The smallest piece of work (in units of text) worth handing to a thread: below it, the handing
// costs more than it saves.
qsizetype parallelPieceThreshold();
// Lets tests cut small texts into many pieces (a small value) or keep every text whole (a huge
// one); 0 restores the default.
void setParallelPieceThreshold(qsizetype units);

// The number of pieces to cut work of `size` units into: one for every thread of the pool and one
// for the caller, fewer where a piece would be smaller than parallelPieceThreshold(); at least one.
qsizetype parallelPieceCount(const QThreadPool& pool, qsizetype size);

} // namespace quillery
