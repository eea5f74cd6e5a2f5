// Runs of the program binary stopped by SIGTERM, SIGINT and SIGKILL at many
// moments on a board with a few thousand links, each followed by a plain
// re-run; and the runs, dry runs and restores that meet the board lock (the
// lock on its own is tested with the platform).

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "builders/mailer.h"
#include "formats/mailer_records.h"
#include "platform/board_lock.h"
#include "platform/signals.h"
#include "support/board.h"
#include "support/board_snapshot.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;
using Tree = testing::FileTree;

constexpr std::size_t kExtraLinks = 1000;

#ifndef _WIN32
// The sample board with kExtraLinks more links, each carrying the areas of
// the sample's first link, so that a run takes long enough to be stopped in
// every step.
void write_big_board(const testing::Board& board) {
    board.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
    const fs::path& root = board.root();
    fs::path links = root / "KAVRIN" / "KECHOASN.DAT";
    std::string records = testing::host_file_text(links);
    ASSERT_GE(records.size(), sizeof(KAVRIN_USER));
    KAVRIN_USER link{};
    std::memcpy(&link, records.data(), sizeof link);
    for (std::size_t i = 0; i < kExtraLinks; ++i) {
        link.zone = 7;
        link.net = static_cast<std::uint16_t>(100 + i / 500);
        link.node = static_cast<std::uint16_t>(1 + i % 500);
        link.point = 0;
        records.append(reinterpret_cast<const char*>(&link), sizeof link);
    }
    std::ofstream(links, std::ios::binary | std::ios::trunc) << records;
}

struct Outcome {
    int status = 0;  // as waitpid gives it
    std::string out, err;
};

// Where a child's listing goes: a file, a pipe that the test reads, a pipe
// without a reader, or a device that takes no byte.
enum class Listing { file, pipe, pipe_without_reader, full_device };

// The binary on the board in `root`, run from C:\CVL as the operator does;
// --quiet leaves standard error to the line about the stop.
class Child {
  public:
    Child(const fs::path& root, const fs::path& scratch, Listing listing = Listing::file)
        : out_(scratch / "out"), err_(scratch / "err"), listing_(listing) {
        std::string drive = "C:=" + root.string();
        fs::path board = root / "CVL";
        int ends[2] = {-1, -1};
        if (listing != Listing::file && listing != Listing::full_device && ::pipe(ends) != 0) {
            ADD_FAILURE() << "no pipe: " << std::strerror(errno);
            return;
        }
        if (listing == Listing::pipe_without_reader) {
            ::close(ends[0]);  // before the child runs: its first write finds no reader
            ends[0] = -1;
        }
        pid_ = fork();
        if (pid_ == 0) {
            int out = ends[1];
            if (listing == Listing::file) {
                out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            } else if (listing == Listing::full_device) {
                out = ::open("/dev/full", O_WRONLY);
            }
            int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || chdir(board.c_str()) != 0 || dup2(out, 1) < 0 ||
                dup2(err, 2) < 0) {
                _exit(126);
            }
            if (ends[0] >= 0) {
                ::close(ends[0]);
            }
            execl(KVTOCVL_BINARY, KVTOCVL_BINARY, "--quiet", "--drive", drive.c_str(), "C:\\KAVRIN",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        if (ends[1] >= 0) {
            ::close(ends[1]);
        }
        reader_ = ends[0];
    }
    ~Child() {
        if (reader_ >= 0) {
            ::close(reader_);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void signal(int number) const { ::kill(pid_, number); }
    // Stops the child (SIGSTOP) as soon as `condition` holds, looked at
    // again and again while it runs; false when it ended first.
    template <typename Condition>
    bool freeze_when(Condition condition) {
        while (!condition()) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = status;
                return false;
            }
        }
        ::kill(pid_, SIGSTOP);
        return true;
    }
    void thaw() const { ::kill(pid_, SIGCONT); }
    // Listing::pipe: reads the listing until `text` has come (true) or it
    // has ended. The child then writes on only as far as the pipe holds.
    bool read_until(const std::string& text) {
        while (listing_text_.find(text) == std::string::npos) {
            if (!read_some()) {
                return false;
            }
        }
        return true;
    }
    // The status as waitpid gives it, once the child has ended.
    int end() {
        while (read_some()) {
        }
        if (ended_) {
            return *ended_;
        }
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        ended_ = status;
        return status;
    }
    // The status as waitpid gives it, or nullopt while the child has not
    // ended within `limit`.
    std::optional<int> end_within(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            pid_t ended = waitpid(pid_, &status, WNOHANG);
            if (ended == pid_) {
                ended_ = status;
                return status;
            }
            if ((ended < 0 && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    Outcome wait() {
        Outcome outcome;
        outcome.status = end();
        outcome.out = listing_ == Listing::file ? testing::host_file_text(out_) : listing_text_;
        outcome.err = testing::host_file_text(err_);
        return outcome;
    }

  private:
    bool read_some() {
        if (reader_ < 0) {
            return false;
        }
        char buffer[65536];
        ssize_t got = ::read(reader_, buffer, sizeof buffer);
        while (got < 0 && errno == EINTR) {
            got = ::read(reader_, buffer, sizeof buffer);
        }
        if (got <= 0) {
            ::close(reader_);
            reader_ = -1;
            return false;
        }
        listing_text_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    fs::path out_, err_;
    Listing listing_;
    pid_t pid_ = -1;
    std::optional<int> ended_;  // the status, once reaped
    int reader_ = -1;
    std::string listing_text_;
};

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

bool is_left_by_a_run(const std::string& relative) {
    std::string name = fs::path(relative).filename().string();
    return name.find(".kvtocvl-") != std::string::npos || name == "KVTOCVL.JNL" ||
           name == "KVTOCVL.LCK";
}

// Where the children's listings go: outside every board.
fs::path scratch_dir() {
    static testing::Board scratch;
    return scratch.root();
}

class InterruptionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        initial_ = new testing::Board;
        write_big_board(*initial_);
        before_ = new Tree(testing::file_tree(initial_->root()));
        // The run's own time, up to its end: reading its listing afterwards
        // (megabytes of spinner) would take longer than the run itself.
        testing::Board reference;
        fs::copy(initial_->root(), reference.root(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        auto start = std::chrono::steady_clock::now();
        Child whole(reference.root(), scratch_dir());
        const int status = whole.end();
        duration_ = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << testing::host_file_text(scratch_dir() / "err");
        after_ = new Tree(testing::file_tree(reference.root()));
    }
    static void TearDownTestSuite() {
        delete initial_;
        delete before_;
        delete after_;
    }
    void fresh_board(testing::Board& board) const {
        fs::copy(initial_->root(), board.root(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    // The moments, spread over an uninterrupted run's time.
    static std::vector<std::chrono::microseconds> moments(int count) {
        std::vector<std::chrono::microseconds> at;
        auto whole = std::chrono::duration_cast<std::chrono::microseconds>(duration_);
        for (int i = 0; i < count; ++i) {
            at.push_back(whole * i / count);
        }
        return at;
    }

    // Every file is as before the run or as after a whole run, but the user
    // files, which hold a whole number of the whole run's links.
    static void expect_consistent(const Tree& now, const std::string& label) {
        for (const auto& [name, content] : now) {
            EXPECT_FALSE(is_left_by_a_run(name)) << label << ": " << name << " left behind";
        }
        const std::size_t whole_links =
            (after_->at("CVL/USERS").size() - before_->at("CVL/USERS").size()) / 400;
        std::size_t links = (now.at("CVL/USERS").size() - before_->at("CVL/USERS").size()) / 400;
        for (const char* user_file : {"CVL/USERS", "CVL/USERS.INF", "CVL/CVLNDX.Z"}) {
            const std::string& old = before_->at(user_file);
            const std::string& whole = after_->at(user_file);
            const std::string& part = now.at(user_file);
            std::size_t per_link = (whole.size() - old.size()) / whole_links;
            EXPECT_EQ(part.size(), old.size() + links * per_link) << label << ": " << user_file;
            EXPECT_EQ(whole.compare(0, part.size(), part), 0)
                << label << ": " << user_file << " is not the start of a whole run's";
        }
        for (const auto& [name, content] : now) {
            if (name == "CVL/USERS" || name == "CVL/USERS.INF" || name == "CVL/CVLNDX.Z") {
                continue;
            }
            auto old = before_->find(name);
            bool as_before = old != before_->end() && old->second == content;
            bool as_after = after_->count(name) != 0 && after_->at(name) == content;
            EXPECT_TRUE(as_before || as_after) << label << ": " << name << " is half written";
        }
    }

    static void expect_rerun_completes(testing::Board& board, const std::string& label) {
        Outcome rerun = Child(board.root(), scratch_dir()).wait();
        ASSERT_TRUE(WIFEXITED(rerun.status) && WEXITSTATUS(rerun.status) == 0)
            << label << ": " << rerun.err;
        Tree now = testing::file_tree(board.root());
        EXPECT_EQ(now.size(), after_->size()) << label;
        for (const auto& [name, content] : *after_) {
            EXPECT_TRUE(now.count(name) != 0 && now.at(name) == content)
                << label << ": " << name << " differs from a whole run's";
        }
    }

    static testing::Board* initial_;
    static Tree* before_;
    static Tree* after_;
    static std::chrono::steady_clock::duration duration_;
};

testing::Board* InterruptionTest::initial_ = nullptr;
Tree* InterruptionTest::before_ = nullptr;
Tree* InterruptionTest::after_ = nullptr;
std::chrono::steady_clock::duration InterruptionTest::duration_{};

// SIGTERM and SIGINT: the run stops at a safe point, says so in one line and
// ends by the signal; what it leaves is consistent and a re-run completes it.
TEST_F(InterruptionTest, StopSignalEndsAtASafePointAndAReRunCompletes) {
    int stopped_midway = 0;
    for (int signal : {SIGTERM, SIGINT}) {
        for (auto moment : moments(12)) {
            std::string label = std::string(platform::stop_signal_name(signal)) + " at " +
                                std::to_string(moment.count()) + " us";
            testing::Board board;
            fresh_board(board);
            Child child(board.root(), scratch_dir());
            std::this_thread::sleep_for(moment);
            child.signal(signal);
            Outcome outcome = child.wait();
            Tree now = testing::file_tree(board.root());
            if (WIFEXITED(outcome.status)) {  // it had finished before the signal came
                EXPECT_EQ(WEXITSTATUS(outcome.status), 0) << label << outcome.err;
                EXPECT_TRUE(now == *after_) << label;
                continue;
            }
            ASSERT_TRUE(WIFSIGNALED(outcome.status)) << label;
            EXPECT_EQ(WTERMSIG(outcome.status), signal) << label;
            expect_consistent(now, label);
            if (outcome.err.empty()) {
                // stopped before the handlers were in place (or after the
                // run had ended): nothing or everything done
                EXPECT_TRUE(now == *before_ || now == *after_) << label;
            } else {
                EXPECT_EQ(count_of(outcome.err, "\n"), 1u) << label << ": " << outcome.err;
                bool stopped =
                    outcome.err.find("kvtocvl: stopped by " +
                                     std::string(platform::stop_signal_name(signal))) == 0 &&
                    outcome.err.find("running kvtocvl again completes the conversion") !=
                        std::string::npos;
                bool complete = outcome.err.find("the conversion is complete") != std::string::npos;
                EXPECT_TRUE(stopped || complete) << label << ": " << outcome.err;
                stopped_midway += stopped && now != *after_ ? 1 : 0;
            }
            expect_rerun_completes(board, label);
        }
    }
    // Not a timing bound: with moments spread over a whole run, some fall in it.
    EXPECT_GT(stopped_midway, 0);
}

// SIGKILL, as a power cut leaves the files but for the last writes: the re-run
// finds the journal when the kill came during the links and completes it.
TEST_F(InterruptionTest, KillAtAnyMomentThenAReRunCompletes) {
    for (auto moment : moments(14)) {
        std::string label = "SIGKILL at " + std::to_string(moment.count()) + " us";
        testing::Board board;
        fresh_board(board);
        Child child(board.root(), scratch_dir());
        std::this_thread::sleep_for(moment);
        child.signal(SIGKILL);
        Outcome outcome = child.wait();
        if (WIFSIGNALED(outcome.status)) {
            EXPECT_EQ(WTERMSIG(outcome.status), SIGKILL) << label;
        }
        expect_rerun_completes(board, label);
    }
}

// A links file that takes minutes to read (the sample's links, then 32 GiB
// of empty ones in a sparse file): the AKA table looks at the stop between
// links, so SIGTERM ends the run at once, not once the file is read.
TEST(StopSignalTest, EndsALongStepWithinASecond) {
    testing::Board board;
    board.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
    fs::resize_file(board.host("KAVRIN/KECHOASN.DAT"), std::uintmax_t{32} << 30);
    Child child(board.root(), scratch_dir());
    // The steps before take milliseconds on the sample board.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_FALSE(child.end_within(std::chrono::milliseconds(0))) << "it ended before the signal";
    child.signal(SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    // A second, and room for a loaded machine; without the look at the stop
    // the run would go on for minutes.
    std::optional<int> status = child.end_within(std::chrono::seconds(2));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - signalled);
    if (!status) {
        child.signal(SIGKILL);
        (void)child.end();
        FAIL() << "still running 2 s after SIGTERM";
    }
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
    EXPECT_EQ(testing::host_file_text(scratch_dir() / "err"),
              "kvtocvl: stopped by SIGTERM in the AKA table; what was finished before is kept, "
              "and running kvtocvl again completes the conversion\n")
        << "after " << took.count() << " ms";
    EXPECT_FALSE(board.exists("CVL/FIDO/AKAS.DAT"));
}

// A listing that cannot be written any more (the reader of the pipe has
// gone, a full device) stops the run at its next safe point as a signal does:
// one line on standard error, no lock file or temporary left, and a re-run
// completes it. A pipe's end is SIGPIPE's (status 141 in the shell), a full
// device's status 1. The board's phone translations alone list more than
// the console holds back, so the first write comes in the first step, which
// stops there without putting its table in place.
TEST(ListingLossTest, ListingThatCannotBeWrittenStopsTheRun) {
    struct Case {
        Listing listing;
        std::string reason;
        int signal;  // 0: an exit with status 1
    };
    for (const Case& c : {Case{Listing::pipe_without_reader, "Broken pipe", SIGPIPE},
                          Case{Listing::full_device, "No space left on device", 0}}) {
        if (c.listing == Listing::full_device && !fs::exists("/dev/full")) {
            continue;
        }
        testing::Board board;
        board.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
        std::vector<KAVRIN_TRANSLATE> translations(
            4000, builders::translation("1-416-555-0100", "555-0100", ""));
        board.write_records("KAVRIN/KTRANS.DAT", translations);
        const Tree before = testing::file_tree(board.root());

        Outcome outcome = Child(board.root(), scratch_dir(), c.listing).wait();
        if (c.signal != 0) {
            ASSERT_TRUE(WIFSIGNALED(outcome.status)) << c.reason << ": " << outcome.err;
            EXPECT_EQ(WTERMSIG(outcome.status), c.signal) << c.reason;
        } else {
            ASSERT_TRUE(WIFEXITED(outcome.status)) << c.reason;
            EXPECT_EQ(WEXITSTATUS(outcome.status), 1) << c.reason;
        }
        EXPECT_EQ(outcome.err,
                  "kvtocvl: could not write the listing to standard output: " + c.reason +
                      "; the run stops at its next safe point: what was finished "
                      "before is kept, and running kvtocvl again completes the "
                      "conversion\n");
        // The first step stops in its loop, before its table is put in place.
        EXPECT_TRUE(testing::file_tree(board.root()) == before) << c.reason;
        Outcome rerun = Child(board.root(), scratch_dir()).wait();
        EXPECT_TRUE(WIFEXITED(rerun.status) && WEXITSTATUS(rerun.status) == 0)
            << c.reason << ": " << rerun.err;
    }
}

// SIGHUP (a closed terminal) while the link users are added: the child is
// frozen at a moment when more than one link is still to come, the signal
// sent, and it goes on. The link being added is finished, the run ends by
// the signal with one line, and a re-run adds the rest.
TEST_F(InterruptionTest, HangupDuringTheLinkUsers) {
    const fs::path journal = fs::path("CVL") / "KVTOCVL.JNL";
    const std::uintmax_t users_after = after_->at("CVL/USERS").size();
    int stopped_in_links = 0;
    for (int attempt = 0; attempt < 10 && stopped_in_links == 0; ++attempt) {
        testing::Board board;
        fresh_board(board);
        Child child(board.root(), scratch_dir());
        auto in_links = [&] {
            std::error_code ignored;
            return fs::exists(board.root() / journal, ignored) &&
                   fs::file_size(board.root() / "CVL" / "USERS", ignored) + 2 * 400 < users_after;
        };
        if (!child.freeze_when(in_links) || !in_links()) {
            child.thaw();
            child.signal(SIGKILL);
            child.end();
            continue;
        }
        child.signal(SIGHUP);
        child.thaw();
        Outcome outcome = child.wait();
        ASSERT_TRUE(WIFSIGNALED(outcome.status)) << outcome.err;
        EXPECT_EQ(WTERMSIG(outcome.status), SIGHUP);
        EXPECT_EQ(count_of(outcome.err, "\n"), 1u) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("kvtocvl: stopped by SIGHUP ", 0), 0u) << outcome.err;
        Tree now = testing::file_tree(board.root());
        EXPECT_LT(now.at("CVL/USERS").size(), users_after) << "every link was added";
        expect_consistent(now, "SIGHUP during the links");
        expect_rerun_completes(board, "SIGHUP during the links");
        ++stopped_in_links;
    }
    EXPECT_EQ(stopped_in_links, 1) << "the child was never caught during its links";
}

// A second stop signal changes nothing: the first one noted gives the line
// and the end. The child is held in a write of its listing to a pipe the
// test has stopped reading, so that it is still running when each comes.
TEST_F(InterruptionTest, SecondStopSignalDoesNotReplaceTheFirst) {
    for (const auto& [first, second] : {std::pair{SIGTERM, SIGINT}, std::pair{SIGINT, SIGHUP}}) {
        const std::string label = std::string(platform::stop_signal_name(first)) + " then " +
                                  platform::stop_signal_name(second);
        testing::Board board;
        fresh_board(board);
        Child child(board.root(), scratch_dir(), Listing::pipe);
        ASSERT_TRUE(child.read_until("Writing areas to")) << label;
        child.signal(first);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        child.signal(second);
        Outcome outcome = child.wait();
        ASSERT_TRUE(WIFSIGNALED(outcome.status)) << label << ": " << outcome.err;
        EXPECT_EQ(WTERMSIG(outcome.status), first) << label;
        EXPECT_EQ(count_of(outcome.err, "\n"), 1u) << label << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(std::string(platform::stop_signal_name(first)) + " "),
                  std::string::npos)
            << label << ": " << outcome.err;
        EXPECT_EQ(outcome.err.find(platform::stop_signal_name(second)), std::string::npos)
            << label << ": " << outcome.err;
        expect_consistent(testing::file_tree(board.root()), label);
    }
}

#else
// Windows has no signals to send a child nor a way to kill it at a moment
// from here; the board lock and the stop at a safe point are tested below.
TEST(InterruptionTest, StopSignalEndsAtASafePointAndAReRunCompletes) {
    GTEST_SKIP() << "sends POSIX signals to a child process";
}
TEST(InterruptionTest, KillAtAnyMomentThenAReRunCompletes) {
    GTEST_SKIP() << "sends SIGKILL to a child process";
}
TEST(StopSignalTest, EndsALongStepWithinASecond) {
    GTEST_SKIP() << "sends SIGTERM to a child process";
}
TEST(ListingLossTest, ListingThatCannotBeWrittenStopsTheRun) {
    GTEST_SKIP() << "runs a child process with its output on a pipe";
}
TEST(InterruptionTest, HangupDuringTheLinkUsers) {
    GTEST_SKIP() << "sends POSIX signals to a child process";
}
TEST(InterruptionTest, SecondStopSignalDoesNotReplaceTheFirst) {
    GTEST_SKIP() << "sends POSIX signals to a child process";
}
#endif

// A run that finds the board held by another is refused before it reads or
// writes anything.
TEST(RunLockTest, SecondRunIsRefusedAndChangesNothing) {
    testing::Board board;
    board.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
    Result<platform::BoardLock> held =
        platform::BoardLock::take(board.host("CVL"), platform::BoardLock::Mode::create_file);
    ASSERT_TRUE(held) << held.reason();
    Tree before = testing::file_tree(board.root());

    EXPECT_EQ(board.run_main(), 1);
    EXPECT_EQ(board.console.output(), "");
    EXPECT_NE(board.console.errors().find("another kvtocvl run is converting this board"),
              std::string::npos)
        << board.console.errors();
    EXPECT_TRUE(testing::file_tree(board.root()) == before);

#ifndef _WIN32
    // The program in another process is refused as well.
    Outcome child = Child(board.root(), scratch_dir()).wait();
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 1);
    EXPECT_EQ(child.out, "");
    EXPECT_TRUE(testing::file_tree(board.root()) == before);
#endif

    // A dry run is refused as well: it would read a board halfway changed.
    board.console.clear();
    EXPECT_EQ(board.run_main({"--dry-run", "--drive", "C:=" + board.root().string(), "C:\\KAVRIN"}),
              1);
    EXPECT_NE(board.console.errors().find("another kvtocvl run is converting this board"),
              std::string::npos)
        << board.console.errors();
    EXPECT_TRUE(testing::file_tree(board.root()) == before);

    ASSERT_TRUE(held->release());
    board.console.clear();
    EXPECT_EQ(board.run_main(), 0) << board.console.errors();
    EXPECT_FALSE(board.exists("CVL/KVTOCVL.LCK"));
}

// A restore takes the lock of the board its backup was made on: refused
// while a run holds it, and it leaves no lock file behind.
TEST(RunLockTest, RestoreIsRefusedWhileARunHoldsTheBoard) {
    testing::Board board;
    board.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
    testing::Board scratch;
    const fs::path backups = scratch.root() / "backups";
    const Tree original = testing::file_tree(board.root());
    ASSERT_EQ(board.run_main({"--backup", backups.string(), "--drive",
                              "C:=" + board.root().string(), "C:\\KAVRIN"}),
              0)
        << board.console.errors();
    const fs::path folder = fs::directory_iterator(backups)->path();

    Result<platform::BoardLock> held =
        platform::BoardLock::take(board.host("CVL"), platform::BoardLock::Mode::create_file);
    ASSERT_TRUE(held) << held.reason();
    const Tree converted = testing::file_tree(board.root());
    board.console.clear();
    EXPECT_EQ(board.run_main({"--restore", folder.string()}), 1);
    EXPECT_NE(board.console.errors().find("another kvtocvl run is converting this board"),
              std::string::npos)
        << board.console.errors();
    EXPECT_TRUE(testing::file_tree(board.root()) == converted);

    ASSERT_TRUE(held->release());
    board.console.clear();
    ASSERT_EQ(board.run_main({"--restore", folder.string()}), 0) << board.console.errors();
    EXPECT_TRUE(testing::file_tree(board.root()) == original);
}

// A dry run locks the lock file a killed run left, and neither makes one
// where there is none nor removes one that is there.
TEST(RunLockTest, DryRunMakesAndRemovesNoLockFile) {
    testing::Board board;
    board.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
    const std::vector<std::string> dry_run = {"--dry-run", "--drive", "C:=" + board.root().string(),
                                              "C:\\KAVRIN"};
    Tree before = testing::file_tree(board.root());
    ASSERT_EQ(board.run_main(dry_run), 0) << board.console.errors();
    EXPECT_TRUE(testing::file_tree(board.root()) == before);

    board.write_text("CVL/KVTOCVL.LCK", "");  // left by a killed run
    before = testing::file_tree(board.root());
    ASSERT_EQ(board.run_main(dry_run), 0) << board.console.errors();
    EXPECT_TRUE(testing::file_tree(board.root()) == before);
}

#ifndef _WIN32
// A lock file that is a symbolic link refuses the run before it reads
// anything, and the file the link points at is never made.
TEST(RunLockTest, LockFileThatIsALinkRefusesTheRun) {
    testing::Board board;
    board.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
    testing::Board elsewhere;
    const fs::path target = elsewhere.root() / "made-through-the-link";
    fs::create_symlink(target, board.host("CVL/KVTOCVL.LCK"));
    const Tree before = testing::file_tree(board.root());
    EXPECT_EQ(board.run_main(), 1);
    EXPECT_EQ(board.console.output(), "");
    EXPECT_EQ(board.console.errors(), "kvtocvl: the lock file " +
                                          board.host("CVL/KVTOCVL.LCK").string() +
                                          " is a symbolic link, which is never followed; remove "
                                          "the link and run again\n");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(board.host("CVL/KVTOCVL.LCK")));
    EXPECT_TRUE(testing::file_tree(board.root()) == before);
}

// A lock file the run cannot remove at its end (its folder is not the
// run's to change) is told of on standard error; the run itself succeeded.
// As root, the run is a child that gives up root first.
TEST(RunLockTest, LockFileThatCannotBeRemovedIsToldOf) {
    testing::Board board;
    board.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
    board.write("KAVRIN/KECHOASN.DAT", {});   // no link: the run makes no file in C:\CVL
    board.write_text("CVL/KVTOCVL.LCK", "");  // left by a killed run
    constexpr uid_t kNobody = 65534;
    const bool root = geteuid() == 0;
    if (root) {
        for (const auto& entry : fs::recursive_directory_iterator(board.root())) {
            ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
        }
        fs::permissions(board.root(), fs::perms::others_exec, fs::perm_options::add);
    }
    const fs::path cvl = board.host("CVL");
    fs::permissions(cvl, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const fs::path err = scratch_dir() / "lock-err";
    const std::string drive = "C:=" + board.root().string();
    // As nobody, a copy of the program beside the board: the build may lie
    // where only its owner can enter (a clone in a home of mode 0700).
    fs::path program = KVTOCVL_BINARY;
    if (root) {
        program = board.root() / "kvtocvl-as-nobody";
        fs::copy_file(KVTOCVL_BINARY, program);
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    }
    pid_t pid = fork();
    if (pid == 0) {
        int descriptor = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int null = ::open("/dev/null", O_WRONLY);
        if (descriptor < 0 || null < 0 || dup2(null, 1) < 0 || dup2(descriptor, 2) < 0 ||
            chdir(cvl.c_str()) != 0 || (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0))) {
            _exit(126);
        }
        execl(program.c_str(), program.c_str(), "--quiet", "--drive", drive.c_str(), "C:\\KAVRIN",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    fs::permissions(cvl, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << testing::host_file_text(err);
    EXPECT_EQ(testing::host_file_text(err),
              "kvtocvl: could not remove the lock file " + board.host("CVL/KVTOCVL.LCK").string() +
                  ": Permission denied; it holds no run and may be removed by hand\n");
    EXPECT_TRUE(board.exists("CVL/KVTOCVL.LCK"));
}
#endif

// A stop asked for before the first step: nothing is written, the line says
// so, and the status is that of the signal.
TEST(StopRequestTest, BeforeTheFirstStepNothingIsWritten) {
    testing::Board board;
    board.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
    Tree before = testing::file_tree(board.root());
    platform::note_stop_signal(SIGTERM);
    int status = board.run_main();
    platform::forget_stop_signal();
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(board.console.errors(),
              "kvtocvl: stopped by " + std::string(platform::stop_signal_name(SIGTERM)) +
                  " before the phone number translations; what was finished before is kept, "
                  "and running kvtocvl again completes the conversion\n");
    EXPECT_TRUE(testing::file_tree(board.root()) == before);
}

}  // namespace
}  // namespace kvtocvl
