// Tests of the table files: the version word alone for an empty list, the
// open failure's own wording, and the listing lines that name a file.
// May use core and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/table_file.h"
#include "formats/board_records.h"
#include "platform/console.h"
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

// A file name line prints what printf prints with the name for its %s, a
// name with a NUL in it only up to the NUL.
TEST(TableFileTest, FileNameLinePrintsAsItsFormatWould) {
    const std::string names[] = {"C:\\CVL\\FIDO\\T.DAT", "", std::string("C:\\A\0B", 6)};
    for (const std::string& name : names) {
        platform::Console console;
        FileNameLine("Writing areas to %s. ").print(console, name);
        FileNameLine("%s").print(console, name);
        char expected[64];
        std::snprintf(expected, sizeof expected, "Writing areas to %s. %s", name.c_str(),
                      name.c_str());
        EXPECT_EQ(console.output(), expected) << name;
    }
}

}  // namespace
}  // namespace kvtocvl
