// The program binary with one of its allocations failed in turn, from the
// first one of main to the closing summary: whatever throws past the steps
// is caught in main, the run ends with status 1 and says so on standard
// error, and neither the lock file nor a temporary is left on the board.
// May use app and the layers below it, and tests/support.
#include <gtest/gtest.h>

#if defined(__linux__) && defined(KVTOCVL_FAILING_NEW)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/board_snapshot.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;

#if defined(__linux__) && defined(KVTOCVL_FAILING_NEW)
struct Ran {
    int status = -1;  // as waitpid gives it
    std::string out;
    std::string err;
    long allocations = 0;  // made by main, when counted
};

// The binary on the board at `root`, run from C:\CVL, with its n-th
// allocation failed (0: none) by the library loaded before it.
Ran run_failing(const fs::path& root, const fs::path& scratch, long failing) {
    const fs::path out = scratch / "out";
    const fs::path err = scratch / "err";
    const fs::path count = scratch / "count";
    fs::remove(count);
    const std::string drive = "C:=" + root.string();
    const fs::path board = root / "CVL";
    const std::string nth = std::to_string(failing);
    pid_t child = fork();
    if (child == 0) {
        int out_file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_file = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_file < 0 || err_file < 0 || chdir(board.c_str()) != 0 || dup2(out_file, 1) < 0 ||
            dup2(err_file, 2) < 0) {
            _exit(126);
        }
        setenv("LD_PRELOAD", KVTOCVL_FAILING_NEW, 1);
        setenv("KVTOCVL_FAIL_ALLOCATION", nth.c_str(), 1);
        setenv("KVTOCVL_COUNT_ALLOCATIONS", count.c_str(), 1);
        // A sanitizer's runtime would refuse a library loaded before it.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") +
                                    (sanitizer != nullptr && *sanitizer != '\0' ? ":" : "") +
                                    "verify_asan_link_order=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        execl(KVTOCVL_PRELOADABLE_BINARY, KVTOCVL_PRELOADABLE_BINARY, "--drive", drive.c_str(),
              "C:\\KAVRIN", static_cast<char*>(nullptr));
        _exit(127);
    }
    Ran ran;
    while (waitpid(child, &ran.status, 0) < 0 && errno == EINTR) {
    }
    ran.out = testing::host_file_text(out);
    ran.err = testing::host_file_text(err);
    if (fs::exists(count)) {
        ran.allocations = std::atol(testing::host_file_text(count).c_str());
    }
    return ran;
}

// The lock file and the temporaries of replacements, wherever on the board.
std::vector<std::string> left_behind(const fs::path& root) {
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name == "KVTOCVL.LCK" || name.find(".kvtocvl-") != std::string::npos) {
            left.push_back(fs::relative(entry.path(), root).string());
        }
    }
    return left;
}

// Every allocation of the first hundred (the command line, the board's
// places, the lock, the file systems, the first steps), of the last forty
// (the summary) and a spread of those between.
std::set<long> allocations_to_fail(long made) {
    std::set<long> chosen;
    for (long n = 1; n <= made && n <= 100; ++n) {
        chosen.insert(n);
    }
    for (long n = made > 40 ? made - 39 : 1; n <= made; ++n) {
        chosen.insert(n);
    }
    const long step = made / 60 > 1 ? made / 60 : 1;
    for (long n = 1; n <= made; n += step) {
        chosen.insert(n);
    }
    return chosen;
}

TEST(EscapingFailureTest, AnAllocationThatFailsAnywhereEndsTheRunWithItsOwnMessage) {
    const fs::path sample = fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board";
    testing::Board board;
    testing::Board scratch;  // the child's output, beside the board
    const fs::path& work = board.root();
    auto fresh_board = [&] {
        fs::remove_all(work);
        fs::create_directories(work);
        board.copy_tree(sample);
    };
    fresh_board();
    const Ran clean = run_failing(work, scratch.root(), 0);
    ASSERT_TRUE(WIFEXITED(clean.status) && WEXITSTATUS(clean.status) == 0) << clean.err;
    if (clean.allocations == 0) {
        GTEST_SKIP() << "the program's allocations cannot be failed from outside it here (a "
                        "sanitizer's runtime takes them)";
    }

    int caught_in_main = 0;
    for (long n : allocations_to_fail(clean.allocations)) {
        fresh_board();
        const Ran ran = run_failing(work, scratch.root(), n);
        const std::string label = "allocation " + std::to_string(n) + ": " + ran.err;
        ASSERT_TRUE(WIFEXITED(ran.status)) << label << " (ended by a signal)";
        const int status = WEXITSTATUS(ran.status);
        if (status == 0) {
            // A failure some step could do without: the run is the clean one.
            EXPECT_EQ(ran.out, clean.out) << label;
        } else {
            EXPECT_EQ(status, 1) << label;
            EXPECT_TRUE(ran.err.find("out of memory") != std::string::npos ||
                        ran.out.find("Could not allocate memory") != std::string::npos)
                << label;
        }
        std::istringstream lines(ran.err);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(line.rfind("kvtocvl: ", 0), 0u) << label;
        }
        EXPECT_EQ(left_behind(work), std::vector<std::string>{}) << label;
        if (status == 1 && ran.out.empty() && ran.err == "kvtocvl: out of memory\n") {
            ++caught_in_main;
        }
    }
    EXPECT_GT(caught_in_main, 0) << "no failure reached main";
}
#else
TEST(EscapingFailureTest, AnAllocationThatFailsAnywhereEndsTheRunWithItsOwnMessage) {
    GTEST_SKIP() << "fails the allocations of a child process through the dynamic loader of glibc";
}
#endif

}  // namespace
}  // namespace kvtocvl
