// Tests of the step table and its loop: carried failures, the stop report
// of each row, the stop looked at inside each row's loops, and the files
// each row says it reads and writes.
// May use app and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <csignal>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/steps.h"
#include "formats/file_registry.h"
#include "platform/signals.h"
#include "support/board.h"
#include "support/board_snapshot.h"
#include "support/failing_file_system.h"
#include "support/forwarding_file_system.h"

namespace kvtocvl {
namespace {

using testing::Board;

const std::string kStopped =
    "kvtocvl: stopped by " + std::string(platform::stop_signal_name(SIGTERM)) + " ";
const std::string kRerun =
    "; what was finished before is kept, and running kvtocvl again completes the conversion\n";

// Forgets a stop noted by a test however the test ends.
struct ForgetStop {
    ~ForgetStop() { platform::forget_stop_signal(); }
};

// Rows that note what ran; what each returns, and whether it asks for a
// stop, is set by the test.
struct FakeRows {
    std::vector<std::string> ran{};
    int status[4] = {};
    int stop_in = -1;
    bool skip_last = false;
};
FakeRows fake;

template <int N>
int fake_row(RunContext&) {
    fake.ran.push_back("row " + std::to_string(N));
    if (fake.stop_in == N) {
        platform::note_stop_signal(SIGTERM);
    }
    return fake.status[N];
}

bool skip_last(const RunContext&) {
    return fake.skip_last;
}

std::string two_done(const RunContext&) {
    return "2 done";
}

constexpr Step kFakeRows[] = {
    {.name = "row 0", .run = fake_row<0>},
    {.name = "row 1", .run = fake_row<1>, .on_failure = OnFailure::carried},
    {.name = "row 2", .run = fake_row<2>, .progress = two_done},
    {.name = "row 3", .run = fake_row<3>, .skipped = skip_last},
};

TEST(StepLoopTest, FailuresStopsAndSkippedRows) {
    struct Case {
        std::string name;
        FakeRows setup;
        bool stop_before = false;
        int status;
        std::vector<std::string> ran;
        std::string errors;
    };
    const std::vector<std::string> all = {"row 0", "row 1", "row 2", "row 3"};
    const std::vector<Case> cases = {
        {"every row succeeds", {}, false, 0, all, ""},
        {"a failure ends the run with its status", {.status = {2}}, false, 2, {"row 0"}, ""},
        {"a carried failure: the later rows run, then status 1",
         {.status = {0, 3}},
         false,
         1,
         all,
         "kvtocvl: row 1 failed; the remaining echo steps still run\n"},
        {"a stop before the first row", {}, true, 1, {}, kStopped + "before row 0" + kRerun},
        {"a stop during a row that finishes",
         {.stop_in = 1},
         false,
         1,
         {"row 0", "row 1"},
         kStopped + "after row 1" + kRerun},
        {"a stop that ends a row early, with what it had done",
         {.status = {0, 0, 1}, .stop_in = 2},
         false,
         1,
         {"row 0", "row 1", "row 2"},
         kStopped + "in row 2 (2 done)" + kRerun},
        {"a stop during a carried failure: no failure warning",
         {.status = {0, 1}, .stop_in = 1},
         false,
         1,
         {"row 0", "row 1"},
         kStopped + "in row 1" + kRerun},
        {"a stop during the last row, finished",
         {.stop_in = 3},
         false,
         0,
         all,
         "kvtocvl: " + std::string(platform::stop_signal_name(SIGTERM)) +
             " came after row 3, the last step; the conversion is complete\n"},
        {"the last row to run is the last: the rows after it are skipped",
         {.stop_in = 2, .skip_last = true},
         false,
         0,
         {"row 0", "row 1", "row 2"},
         "kvtocvl: " + std::string(platform::stop_signal_name(SIGTERM)) +
             " came after row 2, the last step; the conversion is complete\n"},
        {"a stop during the last row after a carried failure is no complete run",
         {.status = {0, 1}, .stop_in = 3},
         false,
         1,
         all,
         "kvtocvl: row 1 failed; the remaining echo steps still run\n" + kStopped + "after row 3" +
             kRerun},
    };
    for (const Case& c : cases) {
        ForgetStop forget;
        Board board;
        fake = c.setup;
        if (c.stop_before) {
            platform::note_stop_signal(SIGTERM);
        }
        EXPECT_EQ(run_steps(board.context(), kFakeRows), c.status) << c.name;
        EXPECT_EQ(fake.ran, c.ran) << c.name;
        EXPECT_EQ(board.console.errors(), c.errors) << c.name;
    }
}

int throwing_row(RunContext&) {
    throw std::bad_alloc();
}

TEST(StepLoopTest, AnExceptionFailsItsRowAndEndsTheRun) {
    constexpr Step rows[] = {{.name = "throwing", .run = throwing_row},
                             {.name = "row 0", .run = fake_row<0>}};
    Board board;
    fake = {};
    EXPECT_EQ(run_steps(board.context(), rows), 1);
    EXPECT_TRUE(fake.ran.empty());
    EXPECT_EQ(board.console.errors(), "kvtocvl: out of memory\n");
}

TEST(StepTableTest, EveryStepOfTheRunInListingOrder) {
    std::vector<std::string> names;
    for (const Step& row : steps()) {
        names.emplace_back(row.name);
        EXPECT_NE(row.run, nullptr) << row.name;
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "the phone number translations", "the file-request paths", "the magic names",
                  "the nodelists", "the echo work records", "the origin lines", "the echo areas",
                  "the NETMAIL and BAD areas", "the origin conference lists", "the AKA table",
                  "adding the link users", "the area table", "the re-sort by conference",
                  "the area index", "the conference types", "the passthru table"}));
    for (const Step& row : steps()) {
        bool carried = row.name == "the AKA table" || row.name == "adding the link users";
        EXPECT_EQ(row.on_failure == OnFailure::carried, carried) << row.name;
    }
    EXPECT_EQ(steps_from("the echo work records").size(), 12u);
    EXPECT_TRUE(steps_from("no such step").empty());
}

// The host file system, except that it asks the run to stop when the nth
// open of one file in one mode (a replacement counts as an open for
// writing) is made, as a signal arriving then would.
class StopAtOpen : public testing::ForwardingFileSystem {
  public:
    StopAtOpen(vfs::FileSystem& host, std::string name, vfs::OpenMode mode, int nth)
        : ForwardingFileSystem(host), name_(std::move(name)), mode_(mode), nth_(nth) {}
    Opened open(const std::string& dos_name, vfs::OpenMode mode) override {
        note(dos_name, mode);
        return host_.open(dos_name, mode);
    }
    Opened replace(const std::string& dos_name, const vfs::ReplaceOptions& options = {}) override {
        note(dos_name, vfs::OpenMode::write);
        return host_.replace(dos_name, options);
    }

  private:
    void note(const std::string& dos_name, vfs::OpenMode mode) {
        if (dos_name == name_ && mode == mode_ && ++seen_ == nth_) {
            platform::note_stop_signal(SIGTERM);
        }
    }
    std::string name_;
    vfs::OpenMode mode_;
    int nth_;
    int seen_ = 0;
};

// A stop that comes as a row opens one of its inputs, before the row's loop
// over that file's records or lines: the row looks at it in the loop and ends
// at once, so the report says "in" the row, its table is not put in place,
// and nothing later runs. (A row that did not look would finish, and the
// report would say "after".) Without the links' digest, the journal's plan
// and the passthru table read KECHOASN.DAT again, and look at the stop too.
TEST(StepStopTest, EveryLoopOverAFileLooksAtTheStop) {
    using vfs::OpenMode;
    struct Case {
        std::string file;
        OpenMode mode;
        int nth;
        std::string where;
        std::string table;  // not written by the stopped run (relative to the board root)
        bool digested = true;
    };
    const std::vector<Case> cases = {
        {"C:\\KAVRIN\\KTRANS.DAT", OpenMode::read, 1, "in the phone number translations",
         "CVL/FIDO/PHONEX.DAT"},
        {"C:\\KAVRIN\\KRPATH.DAT", OpenMode::read, 1, "in the file-request paths",
         "CVL/FIDO/FREQPATH.DAT"},
        {"C:\\CVL\\CONF\\MAIN.PTH", OpenMode::read, 1, "in the file-request paths",
         "CVL/FIDO/FREQPATH.DAT"},
        {"C:\\KAVRIN\\KMAGIC.DAT", OpenMode::read, 1, "in the magic names",
         "CVL/FIDO/MAGICNAM.DAT"},
        {"C:\\KAVRIN\\KPNODE.DAT", OpenMode::read, 1, "in the nodelists", "CVL/FIDO/NODELIST.DAT"},
        {"C:\\KAVRIN\\KECHOS.DAT", OpenMode::read, 1, "in the echo areas", "CVL/FIDO/ORIGINS.DAT"},
        {"C:\\KAVRIN\\KALIAS.DAT", OpenMode::read, 1, "in the AKA table", "CVL/FIDO/AKAS.DAT"},
        {"C:\\KAVRIN\\KECHOASN.DAT", OpenMode::read, 1, "in the AKA table", "CVL/FIDO/AKAS.DAT"},
        {"C:\\KAVRIN\\KECHOASN.DAT", OpenMode::read, 2,
         "in adding the link users (0 link users added)", "CVL/FIDO/AREAS.DAT"},
        {"C:\\CVL\\CVLNDX.Z", OpenMode::read, 1, "in adding the link users (0 link users added)",
         "CVL/FIDO/AREAS.DAT"},
        {"C:\\CVL\\CVLNDX.Z", OpenMode::read, 2, "in adding the link users (0 link users added)",
         "CVL/FIDO/AREAS.DAT"},
        {"C:\\KAVRIN\\KECHOASN.DAT", OpenMode::read, 3,
         "in adding the link users (1 link user added)", "CVL/FIDO/AREAS.DAT", false},
        {"C:\\CVL\\USERS", OpenMode::append, 1, "in adding the link users (1 link user added)",
         "CVL/FIDO/AREAS.DAT"},
        {"C:\\CVL\\CVLNDX.Z", OpenMode::read, 3, "in the passthru table",
         "CVL/FIDO/PASSTHRU/PTARS.DAT"},
        {"C:\\KAVRIN\\KECHOASN.DAT", OpenMode::read, 4, "in the passthru table",
         "CVL/FIDO/PASSTHRU/PTARS.DAT", false},
        // No loop over a file in this row: it finishes before the stop is taken.
        {"C:\\KAVRIN\\NODE1.CFG", OpenMode::read, 2, "after the NETMAIL and BAD areas",
         "CVL/FIDO/ORIGINS.DAT"},
    };
    for (const Case& c : cases) {
        ForgetStop forget;
        Board board;
        testing::copy_sample_board(board);
        testing::WrappedRun run(board, [&](vfs::FileSystem& host) {
            return std::make_unique<StopAtOpen>(host, c.file, c.mode, c.nth);
        });
        const std::string label = c.file + " #" + std::to_string(c.nth);
        if (!c.digested) {
            run.context().echo.most_links_digested = 0;
        }
        EXPECT_EQ(run_steps(run.context(), steps()), 1) << label;
        EXPECT_EQ(board.console.errors(), kStopped + c.where + kRerun) << label;
        EXPECT_FALSE(board.exists(c.table)) << label << ": " << c.table;
        EXPECT_EQ(board.memory.live_blocks(), 0u) << label;
    }
}

// What each row opens on the sample board, by the files' entries in the
// registry.
class RecordingFileSystem : public testing::ForwardingFileSystem {
  public:
    using ForwardingFileSystem::ForwardingFileSystem;

    Opened open(const std::string& dos_name, vfs::OpenMode mode) override {
        (mode == vfs::OpenMode::read ? reads : writes).insert(dos_name);
        return host_.open(dos_name, mode);
    }
    Opened replace(const std::string& dos_name, const vfs::ReplaceOptions& options = {}) override {
        writes.insert(dos_name);
        return host_.replace(dos_name, options);
    }
    Status remove(const std::string& dos_name) override {
        writes.insert(dos_name);
        return host_.remove(dos_name);
    }

    std::set<std::string> reads, writes;
};

// The board's names first, then the fixed names (PTARS.DAT, whose directory
// only its step knows); what is left is a download path list, which a
// conference record names.
std::set<FileId> files_of(const RunContext& ctx, const std::set<std::string>& dos_names) {
    std::set<FileId> ids;
    for (const std::string& dos_name : dos_names) {
        std::optional<FileId> id;
        for (const FileEntry& entry : registered_files()) {
            if (ctx.file_names[entry.id] == dos_name) {
                id = entry.id;
            }
        }
        if (!id) {
            const FileEntry* named = file_entry_named(dos_name);
            id = named != nullptr ? named->id : FileId::download_paths;
        }
        ids.insert(*id);
    }
    return ids;
}

std::set<FileId> files_of(const Files& files) {
    return std::set<FileId>(files.begin(), files.end());
}

std::string names_of(const std::set<FileId>& ids) {
    std::string names;
    for (FileId id : ids) {
        names += std::string(file_entry(id).name()) + " ";
    }
    return names;
}

TEST(StepTableTest, EachStepReadsAndWritesWhatItsRowSays) {
    Board board;
    testing::copy_sample_board(board);
    RecordingFileSystem* recording = nullptr;
    testing::WrappedRun run(board, [&](vfs::FileSystem& host) {
        auto wrapper = std::make_unique<RecordingFileSystem>(host);
        recording = wrapper.get();
        return wrapper;
    });
    RunContext& ctx = run.context();
    // Row by row, as the loop runs them.
    for (const Step& row : steps()) {
        recording->reads.clear();
        recording->writes.clear();
        ASSERT_EQ(row.run(ctx), 0) << row.name << "\n" << board.console.errors();
        EXPECT_EQ(names_of(files_of(ctx, recording->reads)), names_of(files_of(row.reads)))
            << row.name;
        EXPECT_EQ(names_of(files_of(ctx, recording->writes)), names_of(files_of(row.writes)))
            << row.name;
    }
    cleanup(ctx);
}

// The links are read once and kept as the links' digest for the rows after
// the first that reads them all; without it (a links file too large to
// digest) each row reads KECHOASN.DAT again itself, and without its details
// for the link users they read the links they add again. Every way gives
// the same run: where the AKA table reads the links, where the link users
// read them first (no aliases), and where links are refused or the run
// fails.
TEST(StepTableTest, TheLinksDigestGivesTheRunThatReadingTheLinksAgainGives) {
    struct Outcome {
        int status = 0;
        std::string output;
        std::string errors;
        testing::FileTree files;
    };
    std::vector<testing::BoardCase> cases = testing::board_cases();
    cases.push_back({"no aliases: the link users read the links first",
                     [](Board& board) { board.write("KAVRIN/KALIAS.DAT", {}); }});
    for (const testing::BoardCase& c : cases) {
        auto run_with = [&](std::uint64_t most_links, std::uint64_t most_detail_bytes) {
            Board board;
            c.build(board);
            RunContext& ctx = board.context();
            ctx.echo.most_links_digested = most_links;
            ctx.echo.most_link_detail_bytes = most_detail_bytes;
            Outcome outcome;
            outcome.status = run_steps(ctx, steps());
            outcome.output = board.console.output();
            outcome.errors = board.console.errors();
            const std::string root = board.root().string();
            for (std::size_t at; (at = outcome.errors.find(root)) != std::string::npos;) {
                outcome.errors.replace(at, root.size(), "<board>");
            }
            outcome.files = testing::file_tree(board.root());
            return outcome;
        };
        const Outcome digested = run_with(kMostLinksDigested, kMostLinkDetailBytes);
        for (auto [most_links, most_detail_bytes] :
             {std::pair{kMostLinksDigested, std::uint64_t{0}},
              std::pair{std::uint64_t{0}, kMostLinkDetailBytes}}) {
            const Outcome other = run_with(most_links, most_detail_bytes);
            const std::string label =
                std::string(c.name) + (most_links == 0 ? ", no digest" : ", no details");
            EXPECT_EQ(digested.status, other.status) << label;
            EXPECT_EQ(digested.output, other.output) << label;
            EXPECT_EQ(digested.errors, other.errors) << label;
            EXPECT_TRUE(digested.files == other.files) << label;
        }
    }
}

}  // namespace
}  // namespace kvtocvl
