// The Supported list read as paths, and the kind a self-registering definition names.
#include <gtest/gtest.h>

#include "ClsSupportedPath.h"

namespace {
// The list of a header with these kinds.
struct TKinds {
    explicit TKinds(std::initializer_list<int32_t> kinds) {
        for (int32_t k : kinds)
            List.Add(k);
    }
    TTList<int32_t> List;
};
} // namespace

TEST(SupportedPath, AlternativesAreTheRunsBetweenSeparators) {
    const TKinds two{0, 2, 8, -1, 1, 2, 8, -1};
    const TSupportedPath path(two.List);
    EXPECT_EQ(path.Separators(), 2);
    EXPECT_EQ(path.Entries(), 8);
    ASSERT_EQ(path.Alternatives().size(), 2u);
    EXPECT_EQ(path.Alternative(1), (std::vector<int32_t>{1, 2, 8}));
    EXPECT_TRUE(path.Alternative(2).empty());
    EXPECT_TRUE(path.Contains(8));
    EXPECT_FALSE(path.Contains(-1)) << "a separator is no kind";

    const TKinds open{0, 2, 8, -1, 1, 2, 8}; // the last run without its separator
    EXPECT_EQ(TSupportedPath(open.List).Alternatives().size(), 2u);
    EXPECT_EQ(TSupportedPath(open.List).Separators(), 1);
}

TEST(SupportedPath, SelfRegisterKindIsTheLastKindThatIsNoSeparator) {
    // The header reader ends every run with -1: the kind is the last number that is not -1.
    const struct {
        std::initializer_list<int32_t> kinds;
        int32_t kind;
    } cases[] = {
        {{912, -1}, 912},    {{8, 9, -1, 13, -1}, 13},
        {{7, -2, 9, -1}, 7}, // nothing after the first end mark counts
        {{-1}, 0},           {{}, 0},
    };
    for (const auto& c : cases) {
        const TKinds list(c.kinds);
        EXPECT_EQ(TSupportedPath(list.List).SelfRegisterKind(), c.kind);
    }
}
