// Tests of the table files: the version word alone for an empty list, and
// the open failure's own wording.
// May use core and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include "core/table_file.h"
#include "formats/board_records.h"
#include "support/board.h"

namespace kvtocvl {
namespace {

using testing::Board;
using testing::Bytes;

TEST(TableFileTest, EmptyListIsTheVersionWordAlone) {
    Board board;
    RunContext& ctx = board.context();
    RecordList<TRANSLATE_1521> phones(ctx.memory);
    EXPECT_EQ(
        write_table(ctx, "C:\\CVL\\FIDO\\T.DAT", "Could not open %s.\n", "Writing %s.\n", phones),
        0);
    EXPECT_EQ(board.read("CVL/FIDO/T.DAT"), Bytes({3, 0}));
    EXPECT_EQ(board.console.output(), "Writing C:\\CVL\\FIDO\\T.DAT.\n");
}

TEST(TableFileTest, OpenAndWriteFailures) {
    Board board;
    RunContext& ctx = board.context();
    RecordList<TRANSLATE_1521> phones(ctx.memory);
    EXPECT_EQ(write_table(ctx, "C:\\NODIR\\T.DAT", "Could not open %s. Aborting.\n",
                          "Writing %s.\n", phones),
              1);
    EXPECT_EQ(board.console.output(), "Could not open C:\\NODIR\\T.DAT. Aborting.\n");
}

}  // namespace
}  // namespace kvtocvl
