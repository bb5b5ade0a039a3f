/*
 * Tests tunablesWithHugePageHeap, which takes the environment's tunables (null when unset) and a
 * modes line, and gives back the tunables to set, or nothing when no change is wanted. A hugetlb
 * setting is added only when madvise is the bracketed mode and no hugetlb tunable is given yet.
 * When other tunables are present, it is appended after a colon.
 */
#include "base/LargeBuffers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quillery;

TEST(HugePageHeap, AddedOnlyWhereAskingChangesSomethingAndNothingSaysOtherwise)
{
    constexpr const char* kOnRequest = "always [madvise] never";
    struct Case {
        const char* tunables;
        const char* modes;
        std::optional<std::string> wanted;
    };
    const Case cases[] = {
        {nullptr, kOnRequest, "glibc.malloc.hugetlb=1"},
        {"", kOnRequest, "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.check=3", kOnRequest, "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        // What the environment already says stands, whatever it is.
        {"glibc.malloc.hugetlb=0", kOnRequest, std::nullopt},
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=2", kOnRequest, std::nullopt},
        // Huge pages granted to every program, or to none.
        {nullptr, "[always] madvise never", std::nullopt},
        {nullptr, "always madvise [never]", std::nullopt},
        // No such facility.
        {nullptr, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tunables ? c.tunables : "(unset)") + " / " + c.modes);
        EXPECT_EQ(tunablesWithHugePageHeap(c.tunables, c.modes), c.wanted);
    }
}
