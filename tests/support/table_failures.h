// The failure table of a table converter: each row spoils the board
// or fails an allocation and checks status, listing and earlier table.
// Test support: may use every layer (links kvtocvl_app) and GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "support/board.h"

namespace kvtocvl::testing {

// One row of a table converter's failure table: how the board is spoilt,
// which allocation fails (0: none), and the status and listing that follow.
struct TableFailure {
    std::string name;
    void (*prepare)(Board&);
    std::size_t fail_allocation;
    int status;
    std::string output;
};

// Runs the converter once per row on a fresh board whose table (a path
// relative to the board root) holds an earlier version, and checks the
// status, the exact listing, that the earlier table stays, that a converter
// that succeeds holds no memory afterwards, and that cleanup releases the
// rest.
inline void expect_table_failures(int (*converter)(RunContext&) noexcept, const std::string& table,
                                  const std::vector<TableFailure>& rows) {
    const Bytes earlier = {9, 9, 9};
    for (const TableFailure& row : rows) {
        Board board;
        board.write(table, earlier);
        RunContext& ctx = board.context();
        row.prepare(board);
        if (row.fail_allocation != 0) {
            board.memory.fail_at(row.fail_allocation);
        }
        EXPECT_EQ(converter(ctx), row.status) << row.name;
        EXPECT_EQ(board.console.output(), row.output) << row.name;
        if (!std::filesystem::is_directory(board.host(table))) {
            EXPECT_EQ(board.read(table), earlier) << row.name << ": the earlier table stays";
        }
        if (row.status == 0) {
            EXPECT_EQ(board.memory.live_blocks(), 0u) << row.name << ": nothing is left behind";
        }
        cleanup(ctx);
        EXPECT_EQ(board.memory.live_blocks(), 0u) << row.name;
    }
}

}  // namespace kvtocvl::testing
