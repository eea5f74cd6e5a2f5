// Tests of the one allocation function: the nth allocation fails, and only
// that one.
// May use core and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include "core/memory.h"
#include "core/record_list.h"
#include "formats/board_records.h"
#include "formats/mailer_records.h"

namespace kvtocvl {
namespace {

TEST(MemoryTest, FailsTheNthAllocationOnly) {
    Memory memory;
    memory.fail_at(2);
    Owned<KAVRIN_AREA> first = allocate_zeroed<KAVRIN_AREA>(memory);
    Owned<KAVRIN_AREA> second = allocate_zeroed<KAVRIN_AREA>(memory);
    Owned<KAVRIN_AREA> third = allocate_zeroed<KAVRIN_AREA>(memory);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(third->TagLen, 0);
    EXPECT_EQ(memory.refusals(), 1u);
    RecordList<FIDOADR> list(memory);
    memory.fail_at(1);
    EXPECT_EQ(list.append(), nullptr);
    EXPECT_TRUE(list.empty());
    EXPECT_NE(list.append(), nullptr);
    EXPECT_EQ(memory.refusals(), 2u);
}

}  // namespace
}  // namespace kvtocvl
