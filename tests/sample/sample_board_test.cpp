// Tests that sample/board is byte for byte what the sample
// board program writes.
// May use the sample builders, formats and tests/support.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "sample_board.h"
#include "support/board.h"
#include "support/board_snapshot.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;

TEST(SampleBoardTest, ShippedBoardIsWhatTheProgramWrites) {
    testing::Board scratch;
    sample::write_sample_board(scratch.root() / "generated");
    auto generated = testing::file_tree(scratch.root() / "generated");
    auto shipped = testing::file_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
    for (const auto& [name, content] : generated) {
        ASSERT_TRUE(shipped.count(name))
            << name << " is missing from sample/board: run scripts/make-sample";
        EXPECT_TRUE(shipped[name] == content) << name << " differs: run scripts/make-sample";
    }
    EXPECT_EQ(generated.size(), shipped.size())
        << "sample/board holds other files: run scripts/make-sample";
}

}  // namespace
}  // namespace kvtocvl
