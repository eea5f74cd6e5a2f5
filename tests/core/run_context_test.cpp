// Tests of the run context's cleanup: what a step that stopped early left
// behind is released once.
// May use core and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include "core/run_context.h"
#include "support/board.h"

namespace kvtocvl {
namespace {

using testing::Board;

TEST(CleanupTest, ReleasesTheAreaListAndTheOrigins) {
    Board board;
    {
        RunContext& ctx = board.context();
        ASSERT_NE(ctx.area2_list.append(), nullptr);
        ASSERT_NE(ctx.area2_list.append(), nullptr);
        ctx.pOrigin_1522[0] = allocate_zeroed<ORIGIN_1522>(ctx.memory);
        ctx.pOrigin_1522[1] = allocate_zeroed<ORIGIN_1522>(ctx.memory);
        ctx.total_origin = 2;
        EXPECT_EQ(board.memory.live_blocks(), 4u);
        cleanup(ctx);
        EXPECT_EQ(board.memory.live_blocks(), 0u);
        EXPECT_EQ(ctx.total_origin, 0u);
        EXPECT_TRUE(ctx.area2_list.empty());
    }
}

}  // namespace
}  // namespace kvtocvl
