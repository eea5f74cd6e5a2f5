// Result<T>: a value or a reason, and which of the two it holds.
// May use platform and GoogleTest.
#include "platform/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kvtocvl {
namespace {

Result<int> halve(int n) {
    if (n % 2 != 0) {
        return fail(std::to_string(n) + " is odd");
    }
    return n / 2;
}

TEST(ResultTest, HoldsTheValueOrTheReason) {
    Result<int> good = halve(8);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 4);
    Result<int> bad = halve(7);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.reason(), "7 is odd");
    EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(ResultTest, MovesAValueThatCannotBeCopied) {
    Result<std::unique_ptr<int>> held(std::make_unique<int>(3));
    std::unique_ptr<int> taken = *std::move(held);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 3);
}

TEST(ResultTest, AStatusIsGoodUntilGivenAFailure) {
    Status done;
    EXPECT_TRUE(done.ok());
    Status failed = fail("cannot sync /srv/bbs/CVL: Input/output error");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.failure().reason, "cannot sync /srv/bbs/CVL: Input/output error");
}

}  // namespace
}  // namespace kvtocvl
