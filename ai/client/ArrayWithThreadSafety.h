#pragma once

// A list that any thread may change: every operation holds one lock.

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace quillery::ai {

template <typename T>
class ArrayWithThreadSafety {
public:
    void append(T element)
    {
        std::lock_guard lock(mutex_);
        array_.push_back(std::move(element));
    }

    // Removes every element the test holds for, keeping the order of the others. The test runs
    // under the lock: it must not touch this list.
    template <typename Predicate>
    void removeAll(Predicate&& test)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(array_, std::forward<Predicate>(test));
    }

    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return array_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<T> array_;
};

} // namespace quillery::ai
