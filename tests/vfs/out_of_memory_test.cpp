// Memory that runs out while the host file system lists a directory (to
// match a name in another case, to clear a replacement's leftovers) fails
// that call with "out of memory", never ending the process.
// May use vfs and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "support/board.h"
#include "support/replaced_new.h"
#include "vfs/host_file_system.h"

namespace {

// The allocation that fails: the n-th from when it is set (0: none). The
// whole test program allocates through here.
std::atomic<long> failing_allocation{0};

}  // namespace

bool kvtocvl::testing::allocation_should_fail() noexcept {
    long left = failing_allocation.load();
    return left > 0 && failing_allocation.fetch_sub(1) == 1;
}

namespace kvtocvl::vfs {
namespace {

using testing::Board;

// Every allocation of an open by a name in another case, and of a
// replacement, fails in turn; each call ends with the file, a failure or
// std::bad_alloc (which the steps turn into "out of memory").
void sweep_allocations(const Board& board, int& out_of_memory) {
    for (long n = 1; n <= 400; ++n) {
        HostFileSystem fs(board.host("CVL"), {{'C', board.root()}});
        for (int call = 0; call < 2; ++call) {
            failing_allocation = n;
            try {
                Result<std::unique_ptr<File>> file = call == 0
                                                         ? fs.open("c:\\cvl\\users", OpenMode::read)
                                                         : fs.replace("C:\\CVL\\AREAS.DAT");
                failing_allocation = 0;
                if (!file && file.reason().find("out of memory") != std::string::npos) {
                    ++out_of_memory;
                }
            } catch (const std::bad_alloc&) {
                failing_allocation = 0;
            }
        }
    }
}

TEST(OutOfMemoryTest, AListingThatRunsOutOfMemoryFailsItsCall) {
    Board board;
    board.write_text("CVL/USERS", "users");
    board.write_text("CVL/.AREAS.DAT.kvtocvl-aB3dE6", "left by a run cut short");
    for (int i = 0; i < 40; ++i) {
        board.write_text("CVL/FILE" + std::to_string(i), "");
    }
    EXPECT_EXIT(
        {
            int out_of_memory = 0;
            sweep_allocations(board, out_of_memory);
            std::exit(out_of_memory > 0 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kvtocvl::vfs
