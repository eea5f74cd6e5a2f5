// The program binary started with some of its standard descriptors closed:
// no file of the board is ever written through 0, 1 or 2, and a closed
// standard output fails the run before it changes anything.
// May use app and the layers below it, and tests/support.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/board_snapshot.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
struct Outcome {
    int status = -1;  // as waitpid gives it
    std::string out;
    std::string err;
};

// The binary on the sample board at `root`, run from C:\CVL with the
// descriptors in `closed` closed and the others on files in `scratch`.
Outcome run_with_closed(const fs::path& root, const fs::path& scratch,
                        const std::vector<int>& closed) {
    const fs::path out = scratch / "out";
    const fs::path err = scratch / "err";
    const std::string drive = "C:=" + root.string();
    const fs::path board = root / "CVL";
    pid_t child = fork();
    if (child == 0) {
        int out_file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_file = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_file < 0 || err_file < 0 || chdir(board.c_str()) != 0 || dup2(out_file, 1) < 0 ||
            dup2(err_file, 2) < 0) {
            _exit(126);
        }
        ::close(out_file);
        ::close(err_file);
        for (int descriptor : closed) {
            ::close(descriptor);
        }
        execl(KVTOCVL_BINARY, KVTOCVL_BINARY, "--drive", drive.c_str(), "C:\\KAVRIN",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    Outcome outcome;
    while (waitpid(child, &outcome.status, 0) < 0 && errno == EINTR) {
    }
    outcome.out = testing::host_file_text(out);
    outcome.err = testing::host_file_text(err);
    return outcome;
}

int exit_status(const Outcome& outcome) {
    return WIFEXITED(outcome.status) ? WEXITSTATUS(outcome.status) : -1;
}

TEST(StandardStreamsTest, NoBoardFileIsWrittenThroughAClosedDescriptor) {
    testing::Board reference;
    reference.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
    const testing::FileTree before = testing::file_tree(reference.root());
    testing::Board scratch;
    const Outcome whole = run_with_closed(reference.root(), scratch.root(), {});
    ASSERT_EQ(exit_status(whole), 0) << whole.err;
    const testing::FileTree after = testing::file_tree(reference.root());

    const std::string closed_output =
        "kvtocvl: could not write the listing to standard output: Bad file descriptor\n";
    struct Case {
        std::vector<int> closed;
        int status;
        bool converted;   // else the board is left as it was
        std::string err;  // when standard error is open
    };
    for (const Case& c : std::vector<Case>{
             {{0}, 0, true, whole.err},
             {{2}, 0, true, ""},
             {{0, 2}, 0, true, ""},
             {{1}, 1, false, closed_output},
             {{1, 2}, 1, false, ""},
             {{0, 1, 2}, 1, false, ""},
         }) {
        const std::string label = ::testing::PrintToString(c.closed) + " closed";
        testing::Board board;
        board.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
        Outcome outcome = run_with_closed(board.root(), scratch.root(), c.closed);
        EXPECT_EQ(exit_status(outcome), c.status) << label << ": " << outcome.err;
        EXPECT_TRUE(testing::file_tree(board.root()) == (c.converted ? after : before)) << label;
        bool output_open = c.closed.end() == std::find(c.closed.begin(), c.closed.end(), 1);
        bool error_open = c.closed.end() == std::find(c.closed.begin(), c.closed.end(), 2);
        EXPECT_EQ(outcome.out, output_open ? whole.out : "") << label;
        EXPECT_EQ(outcome.err, error_open ? c.err : "") << label;
    }
}
#else
TEST(StandardStreamsTest, NoBoardFileIsWrittenThroughAClosedDescriptor) {
    GTEST_SKIP() << "closes a child process's POSIX descriptors";
}
#endif

}  // namespace
}  // namespace kvtocvl
