// The fault sweep: every allocation, open, read, seek, size query and write
// of a whole run fails in turn, and the board must come out whole.
// May use app and the layers below it, and tests/support.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "app/restore.h"
#include "app/run.h"
#include "core/run_context.h"
#include "formats/board_records.h"
#include "formats/user_records.h"
#include "support/board.h"
#include "support/board_snapshot.h"
#include "support/failing_file_system.h"
#include "support/failing_host_calls.h"
#include "vfs/backup_file_system.h"
#include "vfs/host_file_system.h"
#include "vfs/overlay_file_system.h"

// Every allocation and every open, read, seek, size query and write of a
// whole run made to fail in turn, on the sample board and on the sample board
// without KALIAS.DAT (a run that already fails one step). After each run: a
// failed step is never success, something says so, no memory is left, the
// mailer's files are untouched, every table holds its old or its new bytes,
// every .ADD record is old or new, and the user files hold whole links.
//
// Then the other modes, with the host's own calls (flush, sync, close,
// rename, stat ...) failed in turn as well: a dry run changes nothing on the
// host under any fault; a backed-up run under any fault is undone by a
// restore to the tree before it, byte for byte; a restore under any fault
// refuses or completes, and a second restore completes; a run that repairs a
// cut-short run's user files under any fault, and a run ended at any of its
// writes, are completed by one plain re-run. The long sweeps take a sample of
// the calls of each kind.

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using Kind = FaultyFileSystem::Kind;
using Tree = testing::FileTree;

// The conference types are still set without looking at each seek and read
// and size query of the .ADD file; once they are, set this and the sweep checks those too.
constexpr bool kAddUpdateChecksItsReads = true;

struct Outcome {
    int status = 0;
    std::string output;
    std::string errors;
    std::size_t allocations = 0;
    int calls[FaultyFileSystem::kKinds] = {};
    bool fired = false;
    std::string fired_on;
    std::size_t live_blocks = 0;
};

// One in-process run from C:\CVL with the board at `root`.
Outcome run_once(const fs::path& root, Kind kind, int nth, std::size_t failing_allocation) {
    platform::Console console;
    Memory memory;
    vfs::HostFileSystem host(root / "CVL", vfs::HostFileSystem::Mounts{{'C', root}}, &console);
    FaultyFileSystem faulty(host, kind, nth);
    Outcome outcome;
    {
        RunContext ctx(faulty, console, memory);
        memory.fail_at(failing_allocation);
        outcome.status = run(ctx, "C:\\KAVRIN");
        outcome.allocations = memory.calls();
        cleanup(ctx);
    }
    outcome.output = console.output();
    outcome.errors = console.errors();
    for (int k = 0; k < FaultyFileSystem::kKinds; ++k) {
        outcome.calls[k] = faulty.calls(static_cast<Kind>(k));
    }
    outcome.fired =
        faulty.fired() || (failing_allocation != 0 && failing_allocation <= outcome.allocations);
    outcome.fired_on = faulty.fired_on();
    outcome.live_blocks = memory.live_blocks();
    return outcome;
}

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

class FaultSweep {
  public:
    explicit FaultSweep(bool without_aliases) {
        pristine_.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
        if (without_aliases) {
            pristine_.remove("KAVRIN/KALIAS.DAT");
        }
        old_ = testing::file_tree(pristine_.root());
        restore();
        clean_ = run_once(work_.root(), Kind::open, 0, 0);
        new_ = testing::file_tree(work_.root());
    }

    const Outcome& clean() const { return clean_; }

    void check(Kind kind, int nth, std::size_t failing_allocation, const std::string& what) {
        restore();
        Outcome outcome = run_once(work_.root(), kind, nth, failing_allocation);
        SCOPED_TRACE(what);
        ASSERT_TRUE(outcome.fired);
        const bool add_unchecked =
            !kAddUpdateChecksItsReads &&
            (kind == Kind::read || kind == Kind::seek || kind == Kind::size) &&
            outcome.fired_on == "C:\\CVL\\CNAMES.ADD";
        EXPECT_EQ(outcome.live_blocks, 0u);
        if (!add_unchecked && (clean_.status != 0 || outcome.output != clean_.output ||
                               outcome.errors != clean_.errors)) {
            // Something went differently: it must not be called success.
            EXPECT_NE(outcome.status, 0) << outcome.output << outcome.errors;
        }
        if (outcome.status != 0 && clean_.status == 0) {
            // A failure is told on standard error, not in the listing alone.
            EXPECT_NE(outcome.errors, clean_.errors) << outcome.output;
        }
        check_files(testing::file_tree(work_.root()), !add_unchecked);
    }

  private:
    void restore() {
        fs::remove_all(work_.root());
        fs::create_directories(work_.root());
        work_.copy_tree(pristine_.root());
    }

    void check_files(const Tree& after, bool check_add) {
        for (const auto& [name, bytes] : after) {
            EXPECT_TRUE(old_.count(name) != 0 || new_.count(name) != 0) << name << " left behind";
        }
        for (const auto& [name, bytes] : old_) {
            if (starts_with(name, "KAVRIN/")) {
                EXPECT_TRUE(after.at(name) == bytes)
                    << name << ": the mailer's files are only read";
            }
        }
        for (const auto& [name, bytes] : new_) {
            // The passthru table lists the users of the index as it stands.
            if (name == "CVL/FIDO/PASSTHRU/PTARS.DAT" &&
                after.at("CVL/CVLNDX.Z") != new_.at("CVL/CVLNDX.Z")) {
                continue;
            }
            if (starts_with(name, "CVL/FIDO/") && name.size() > 4 &&
                name.compare(name.size() - 4, 4, ".DAT") == 0 && name != "CVL/FIDO/CVLFIDO.CFG") {
                auto found = after.find(name);
                auto old = old_.find(name);
                bool is_old = old == old_.end()
                                  ? found == after.end()
                                  : found != after.end() && found->second == old->second;
                bool is_new = found != after.end() && found->second == bytes;
                EXPECT_TRUE(is_old || is_new) << name << " is neither its old nor its new table";
            }
        }
        if (check_add) {
            check_add_records(after.at("CVL/CNAMES.ADD"));
        }
        check_whole_links(after);
    }

    void check_add_records(const std::string& after) {
        const std::string& before = old_.at("CVL/CNAMES.ADD");
        const std::string& changed = new_.at("CVL/CNAMES.ADD");
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t at = 0; at < after.size(); at += sizeof(addconftype)) {
            std::string record = after.substr(at, sizeof(addconftype));
            EXPECT_TRUE(record == before.substr(at, sizeof(addconftype)) ||
                        record == changed.substr(at, sizeof(addconftype)))
                << "CNAMES.ADD record " << at / sizeof(addconftype);
        }
    }

    // The user files after a run hold the same number of whole links, each
    // as the clean run appended it.
    void check_whole_links(const Tree& after) {
        const std::string& users = after.at("CVL/USERS");
        const std::string& index = after.at("CVL/CVLNDX.Z");
        const std::string& info = after.at("CVL/USERS.INF");
        const std::size_t old_users = old_.at("CVL/USERS").size();
        ASSERT_GE(users.size(), old_users);
        ASSERT_EQ((users.size() - old_users) % sizeof(USERDAT), 0u);
        const std::size_t links = (users.size() - old_users) / sizeof(USERDAT);
        const std::size_t added = (new_.at("CVL/USERS").size() - old_users) / sizeof(USERDAT);
        const std::size_t record =
            added == 0
                ? 0
                : (new_.at("CVL/USERS.INF").size() - old_.at("CVL/USERS.INF").size()) / added;
        EXPECT_EQ(users, new_.at("CVL/USERS").substr(0, users.size()));
        EXPECT_EQ(index, new_.at("CVL/CVLNDX.Z")
                             .substr(0, old_.at("CVL/CVLNDX.Z").size() + links * sizeof(CVLNDX)));
        EXPECT_EQ(
            info,
            new_.at("CVL/USERS.INF").substr(0, old_.at("CVL/USERS.INF").size() + links * record));
    }

    testing::Board pristine_;
    testing::Board work_;
    Tree old_;
    Tree new_;
    Outcome clean_;
};

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::open:
            return "open";
        case Kind::read:
            return "read";
        case Kind::seek:
            return "seek";
        case Kind::size:
            return "size query";
        case Kind::write:
            return "write";
    }
    return "?";
}

void sweep(bool without_aliases) {
    FaultSweep board(without_aliases);
    const Outcome& clean = board.clean();
    ASSERT_EQ(clean.status, without_aliases ? 1 : 0) << clean.output << clean.errors;
    ASSERT_GT(clean.allocations, 0u);
    for (std::size_t n = 1; n <= clean.allocations; ++n) {
        board.check(Kind::open, 0, n, "allocation " + std::to_string(n));
    }
    for (Kind kind : {Kind::open, Kind::read, Kind::seek, Kind::size, Kind::write}) {
        const int calls = clean.calls[static_cast<int>(kind)];
        ASSERT_GT(calls, 0) << kind_name(kind);
        for (int n = 1; n <= calls; ++n) {
            board.check(kind, n, 0, std::string(kind_name(kind)) + " " + std::to_string(n));
        }
    }
}

TEST(FaultSweepTest, EveryFailureOnTheSampleBoard) {
    sweep(false);
}

TEST(FaultSweepTest, EveryFailureOnABoardWithoutAliases) {
    sweep(true);
}

// ---- the other modes ----

using Call = testing::FailingHostCalls::Call;

// One fault: none, the n-th allocation, the n-th call of one kind on the
// file system a run writes through, on the backup folder's, or below them
// both on the host.
struct Fault {
    enum class Layer { none, memory, file_system, store, host };
    Layer layer = Layer::none;
    Kind kind = Kind::open;
    Call call = Call::read;
    int nth = 0;

    std::string name() const {
        static const char* const kCalls[] = {"read", "write",          "flush",
                                             "sync", "close",          "rename",
                                             "stat", "sync_directory", "canonical"};
        std::string number = " " + std::to_string(nth);
        switch (layer) {
            case Layer::none:
                return "no fault";
            case Layer::memory:
                return "allocation" + number;
            case Layer::file_system:
                return std::string(kind_name(kind)) + number;
            case Layer::store:
                return std::string("backup folder ") + kind_name(kind) + number;
            case Layer::host:
                return std::string("host ") + kCalls[static_cast<int>(call)] + number;
        }
        return "?";
    }
};

// How many calls of each kind a run makes, to sweep them.
struct Counts {
    std::size_t allocations = 0;
    int file_system[FaultyFileSystem::kKinds] = {};
    int store[FaultyFileSystem::kKinds] = {};
    int host[testing::FailingHostCalls::kCalls] = {};
};

// What one run under a fault did.
struct Ran {
    int status = 0;
    std::string output;
    std::string errors;
    bool fired = false;
    std::size_t live_blocks = 0;
};

// The file systems of one run, with the fault in place: the host's calls,
// the host by DOS names, the backup folder's by host paths, and a faulty
// layer over each.
class Faulted {
  public:
    Faulted(const fs::path& root, const Fault& fault)
        : fault_(fault),
          calls_(calls_for(fault)),
          host_(root / "CVL", vfs::HostFileSystem::Mounts{{'C', root}}, &console, calls_),
          store_(vfs::HostFileSystem::of_host_paths({}, calls_)),
          faulty_(host_, fault.kind, fault.layer == Fault::Layer::file_system ? fault.nth : 0),
          faulty_store_(store_, fault.kind, fault.layer == Fault::Layer::store ? fault.nth : 0) {
        if (fault.layer == Fault::Layer::memory) {
            memory.fail_at(static_cast<std::size_t>(fault.nth));
        }
    }

    vfs::HostFileSystem& host() { return host_; }
    vfs::FileSystem& board() { return faulty_; }
    vfs::FileSystem& store() { return faulty_store_; }
    vfs::Resolver resolver() {
        return [this](const std::string& name) { return host_.resolve(name); };
    }
    testing::FailingHostCalls& calls() { return calls_; }

    bool fired() const {
        switch (fault_.layer) {
            case Fault::Layer::none:
                return false;
            case Fault::Layer::memory:
                return static_cast<std::size_t>(fault_.nth) <= memory.calls();
            case Fault::Layer::file_system:
                return faulty_.fired();
            case Fault::Layer::store:
                return faulty_store_.fired();
            case Fault::Layer::host:
                return calls_.fired();
        }
        return false;
    }
    void count(Counts& counts) const {
        counts.allocations = memory.calls();
        for (int k = 0; k < FaultyFileSystem::kKinds; ++k) {
            counts.file_system[k] = faulty_.calls(static_cast<Kind>(k));
            counts.store[k] = faulty_store_.calls(static_cast<Kind>(k));
        }
        for (int c = 0; c < testing::FailingHostCalls::kCalls; ++c) {
            counts.host[c] = calls_.calls(static_cast<Call>(c));
        }
    }

    platform::Console console;
    Memory memory;

    // What the run that ended with `status` printed and left, and, when
    // `counts` is given, how many calls of each kind it made.
    Ran outcome(int status, Counts* counts) const {
        Ran ran;
        ran.status = status;
        ran.output = console.output();
        ran.errors = console.errors();
        ran.fired = fired();
        ran.live_blocks = memory.live_blocks();
        if (counts != nullptr) {
            count(*counts);
        }
        return ran;
    }

  private:
    // In place before the host file system finds its directories.
    static testing::FailingHostCalls calls_for(const Fault& fault) {
        testing::FailingHostCalls calls;
        if (fault.layer == Fault::Layer::host) {
            calls.fail(fault.call, fault.nth);
        }
        return calls;
    }

    Fault fault_;
    testing::FailingHostCalls calls_;
    vfs::HostFileSystem host_;
    vfs::HostFileSystem store_;
    FaultyFileSystem faulty_;
    FaultyFileSystem faulty_store_;
};

// Every fault of a sample: each kind's calls from 1 to its count, at most
// about `per_kind` of them, evenly spread, the last always among them.
std::vector<Fault> faults_of(const Counts& counts, int per_kind, bool with_store) {
    std::vector<Fault> faults;
    auto spread = [&](int count, const std::function<Fault(int)>& make) {
        const int step = std::max(1, count / std::max(1, per_kind));
        for (int n = 1; n <= count; n += step) {
            faults.push_back(make(n));
        }
        if (count > 0 && (count - 1) % step != 0) {
            faults.push_back(make(count));
        }
    };
    spread(static_cast<int>(counts.allocations), [](int n) {
        Fault fault;
        fault.layer = Fault::Layer::memory;
        fault.nth = n;
        return fault;
    });
    for (int k = 0; k < FaultyFileSystem::kKinds; ++k) {
        for (Fault::Layer layer : {Fault::Layer::file_system, Fault::Layer::store}) {
            if (layer == Fault::Layer::store && !with_store) {
                continue;
            }
            int count = layer == Fault::Layer::store ? counts.store[k] : counts.file_system[k];
            spread(count, [&](int n) {
                Fault fault;
                fault.layer = layer;
                fault.kind = static_cast<Kind>(k);
                fault.nth = n;
                return fault;
            });
        }
    }
    for (Call call : {Call::read, Call::write, Call::flush, Call::sync, Call::close, Call::rename,
                      Call::stat, Call::canonical}) {
        spread(counts.host[static_cast<int>(call)], [&](int n) {
            Fault fault;
            fault.layer = Fault::Layer::host;
            fault.call = call;
            fault.nth = n;
            return fault;
        });
    }
    return faults;
}

// The calls of each kind a sweep fails; the sweeps whose runs sync a
// backup or repair user files take half as many.
constexpr int kPerKind = 40;

// A board that each run of a sweep starts from afresh: the sample board, or
// a state of it that `prepare` makes.
class Sweep {
  public:
    Sweep() {
        pristine_.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
        before_ = testing::file_tree(pristine_.root());
        reset();
        Faulted clean(work_.root(), Fault{});
        RunContext ctx(clean.board(), clean.console, clean.memory);
        EXPECT_EQ(run(ctx, "C:\\KAVRIN"), 0) << clean.console.errors();
        cleanup(ctx);
        uninterrupted_ = testing::file_tree(work_.root());
        reset();
    }
    // Makes the current work tree the one every later run starts from.
    void keep_as_start() {
        fs::remove_all(pristine_.root());
        fs::create_directories(pristine_.root());
        pristine_.copy_tree(work_.root());
    }
    void reset() {
        fs::remove_all(work_.root());
        fs::create_directories(work_.root());
        work_.copy_tree(pristine_.root());
    }
    const fs::path& root() const { return work_.root(); }
    // The sample board before any run, and after one uninterrupted run.
    const Tree& before() const { return before_; }
    const Tree& uninterrupted() const { return uninterrupted_; }
    Tree now() const { return testing::file_tree(work_.root()); }

  private:
    testing::Board pristine_;
    testing::Board work_;
    Tree before_;
    Tree uninterrupted_;
};

// The names of the files that differ between two trees, for messages.
std::string differences(const Tree& expected, const Tree& got) {
    std::string names;
    for (const auto& [name, bytes] : expected) {
        auto other = got.find(name);
        names += other == got.end() ? " -" + name : other->second != bytes ? " ~" + name : "";
    }
    for (const auto& [name, bytes] : got) {
        names += expected.count(name) == 0 ? " +" + name : "";
    }
    return names;
}

// A plain run on the board as it is: what a sysop does after any stop.
int plain_run(const fs::path& root, std::string* errors = nullptr) {
    Faulted none(root, Fault{});
    RunContext ctx(none.board(), none.console, none.memory);
    int status = run(ctx, "C:\\KAVRIN");
    cleanup(ctx);
    if (errors != nullptr) {
        *errors = none.console.errors();
    }
    return status;
}

// The lines of `errors` but those of a check the run may do without (the
// free space before the link users), which only warns.
std::string without_tolerated(const std::string& errors) {
    std::string kept;
    std::size_t start = 0;
    while (start < errors.size()) {
        std::size_t end = errors.find('\n', start);
        end = end == std::string::npos ? errors.size() : end + 1;
        std::string line = errors.substr(start, end - start);
        if (line.find("without knowing whether they fit") == std::string::npos) {
            kept += line;
        }
        start = end;
    }
    return kept;
}

// A run that went otherwise than the clean one is never called success.
void expect_told(const Ran& ran, const Ran& clean) {
    if (ran.status == 0 && clean.status == 0) {
        EXPECT_EQ(ran.output, clean.output) << "a fault that changed the run is a failure";
        EXPECT_EQ(without_tolerated(ran.errors), without_tolerated(clean.errors))
            << "a fault that changed the run is a failure";
    }
    EXPECT_EQ(ran.live_blocks, 0u);
}

// A dry run changes no byte, file or time on the host, whatever fails under
// it; a failure is never success.
TEST(FaultSweepTest, ADryRunChangesNothingUnderAnyFault) {
    Sweep board;
    auto dry_run = [&](const Fault& fault, Counts* counts) {
        Faulted faulted(board.root(), fault);
        vfs::OverlayFileSystem overlay(faulted.board(), faulted.resolver());
        RunContext ctx(overlay, faulted.console, faulted.memory);
        const int status = run(ctx, "C:\\KAVRIN");
        cleanup(ctx);
        return faulted.outcome(status, counts);
    };
    testing::TreeSnapshot before = testing::snapshot(board.root());
    Counts counts;
    const Ran clean = dry_run(Fault{}, &counts);
    ASSERT_EQ(clean.status, 0) << clean.errors;
    for (const Fault& fault : faults_of(counts, kPerKind, false)) {
        SCOPED_TRACE(fault.name());
        Ran ran = dry_run(fault, nullptr);
        ASSERT_TRUE(ran.fired);
        expect_told(ran, clean);
        testing::TreeSnapshot after = testing::snapshot(board.root());
        ASSERT_TRUE(after == before) << testing::tree_differences(before, after);
    }
}

// A backed-up run under any fault, then a restore: the board is as before
// the run, byte for byte, the journal of the user files included.
TEST(FaultSweepTest, ARestoreUndoesABackedUpRunUnderAnyFault) {
    Sweep board;
    testing::Board scratch;
    auto backed_up = [&](const Fault& fault, Counts* counts) {
        fs::remove_all(scratch.root());
        fs::create_directories(scratch.root());
        Faulted faulted(board.root(), fault);
        std::optional<fs::path> folder;
        int status = 0;
        {
            vfs::BackupFileSystem backup(faulted.board(), faulted.resolver(), faulted.store(),
                                         scratch.root(), "run",
                                         {board.root() / "CVL", {{'C', board.root()}}});
            RunContext ctx(backup, faulted.console, faulted.memory);
            ctx.own_fs = &faulted.board();
            status = run(ctx, "C:\\KAVRIN");
            cleanup(ctx);
            faulted.host().sync_directories();
            (void)backup.record_the_end();
            folder = backup.folder();
        }
        return std::make_pair(faulted.outcome(status, counts), folder);
    };
    Counts counts;
    const auto [clean, clean_folder] = backed_up(Fault{}, &counts);
    ASSERT_EQ(clean.status, 0) << clean.errors;
    for (const Fault& fault : faults_of(counts, kPerKind / 2, true)) {
        SCOPED_TRACE(fault.name());
        board.reset();
        auto [ran, folder] = backed_up(fault, nullptr);
        ASSERT_TRUE(ran.fired);
        expect_told(ran, clean);
        if (folder) {
            platform::Console console;
            RestoreOptions options;
            options.force = true;  // a run a fault stopped may have left its record unfinished
            ASSERT_EQ(restore_backup(*folder, console, options), 0) << console.errors();
        }
        Tree after = board.now();
        ASSERT_TRUE(after == board.before()) << differences(board.before(), after);
    }
}

// A restore under any fault refuses (changing nothing) or completes, or
// says what it could not put back; a second restore then completes.
TEST(FaultSweepTest, ARestoreUnderAnyFaultIsCompletedByASecondOne) {
    Sweep board;
    testing::Board scratch;
    fs::path folder;
    {
        Faulted none(board.root(), Fault{});
        vfs::BackupFileSystem backup(none.board(), none.resolver(), none.store(), scratch.root(),
                                     "run", {board.root() / "CVL", {{'C', board.root()}}});
        RunContext ctx(backup, none.console, none.memory);
        ctx.own_fs = &none.board();
        ASSERT_EQ(run(ctx, "C:\\KAVRIN"), 0);
        cleanup(ctx);
        none.host().sync_directories();
        ASSERT_TRUE(backup.record_the_end());
        folder = *backup.folder();
    }
    board.keep_as_start();
    const Tree ran = board.now();
    auto restore = [&](const Fault& fault, Counts* counts, std::string& errors) {
        testing::FailingHostCalls calls;
        if (fault.layer == Fault::Layer::host) {
            calls.fail(fault.call, fault.nth);
        }
        // Kept here, so that their counts outlive the restore; the restore
        // gets a layer that forwards to them.
        std::vector<std::unique_ptr<FaultyFileSystem>> layers;
        RestoreOptions options;
        options.calls = &calls;
        options.wrap = [&](vfs::FileSystem& below) {
            // The folder's file system is made first, then the board's.
            const bool board_layer = !layers.empty();
            const bool faulted = board_layer ? fault.layer == Fault::Layer::file_system
                                             : fault.layer == Fault::Layer::store;
            layers.push_back(
                std::make_unique<FaultyFileSystem>(below, fault.kind, faulted ? fault.nth : 0));
            return std::unique_ptr<vfs::FileSystem>(
                std::make_unique<testing::ForwardingFileSystem>(*layers.back()));
        };
        platform::Console console;
        int status = restore_backup(folder, console, options);
        errors = console.errors();
        bool fired = calls.fired();
        for (const std::unique_ptr<FaultyFileSystem>& layer : layers) {
            fired = fired || layer->fired();
        }
        if (counts != nullptr) {
            for (int k = 0; k < FaultyFileSystem::kKinds; ++k) {
                counts->store[k] = layers.at(0)->calls(static_cast<Kind>(k));
                counts->file_system[k] = layers.at(1)->calls(static_cast<Kind>(k));
            }
            for (int c = 0; c < testing::FailingHostCalls::kCalls; ++c) {
                counts->host[c] = calls.calls(static_cast<Call>(c));
            }
        }
        return std::make_pair(status, fired);
    };
    Counts counts;
    std::string errors;
    ASSERT_EQ(restore(Fault{}, &counts, errors).first, 0) << errors;
    ASSERT_TRUE(board.now() == board.before());
    for (const Fault& fault : faults_of(counts, kPerKind, true)) {
        SCOPED_TRACE(fault.name());
        board.reset();
        auto [status, fired] = restore(fault, nullptr, errors);
        ASSERT_TRUE(fired);
        Tree after = board.now();
        if (status == 0) {
            EXPECT_TRUE(after == board.before()) << differences(board.before(), after) << errors;
        } else {
            EXPECT_FALSE(errors.empty());
            if (errors.find("nothing was changed") != std::string::npos) {
                EXPECT_TRUE(after == ran) << differences(ran, after) << errors;
            }
        }
        ASSERT_EQ(restore(Fault{}, nullptr, errors).first, 0) << errors;
        after = board.now();
        ASSERT_TRUE(after == board.before()) << differences(board.before(), after);
    }
}

// A run that ended with every link user added but its journal still there
// (as one killed right then) is repaired by the next run; under any fault
// during that run, one more plain run gives the uninterrupted board.
TEST(FaultSweepTest, ARepairUnderAnyFaultIsCompletedByAPlainRun) {
    Sweep board;
    {
        // The journal is never removed: the run ends as if killed after its
        // last append.
        class KeepsJournal : public testing::ForwardingFileSystem {
          public:
            using ForwardingFileSystem::ForwardingFileSystem;
            Status remove(const std::string& name) override {
                if (name.size() >= 11 && name.compare(name.size() - 11, 11, "KVTOCVL.JNL") == 0) {
                    return kvtocvl::fail("cannot remove " + name + ": kept for the sweep");
                }
                return host_.remove(name);
            }
        };
        Faulted none(board.root(), Fault{});
        KeepsJournal keeps(none.board());
        RunContext ctx(keeps, none.console, none.memory);
        (void)run(ctx, "C:\\KAVRIN");
        cleanup(ctx);
        ASSERT_TRUE(fs::exists(board.root() / "CVL" / "KVTOCVL.JNL"));
    }
    board.keep_as_start();
    auto repairing = [&](const Fault& fault, Counts* counts) {
        Faulted faulted(board.root(), fault);
        RunContext ctx(faulted.board(), faulted.console, faulted.memory);
        const int status = run(ctx, "C:\\KAVRIN");
        cleanup(ctx);
        return faulted.outcome(status, counts);
    };
    Counts counts;
    const Ran clean = repairing(Fault{}, &counts);
    ASSERT_EQ(clean.status, 0) << clean.errors;
    ASSERT_TRUE(board.now() == board.uninterrupted())
        << differences(board.uninterrupted(), board.now());
    for (const Fault& fault : faults_of(counts, kPerKind / 2, false)) {
        SCOPED_TRACE(fault.name());
        board.reset();
        Ran ran = repairing(fault, nullptr);
        ASSERT_TRUE(ran.fired);
        expect_told(ran, clean);
        std::string errors;
        ASSERT_EQ(plain_run(board.root(), &errors), 0) << errors;
        Tree after = board.now();
        ASSERT_TRUE(after == board.uninterrupted()) << differences(board.uninterrupted(), after);
    }
}

#ifndef _WIN32
// The host's calls of a run in a child process, which ends at once, as a
// power cut would, when it makes its n-th write.
class EndsAtWrite : public testing::FailingHostCalls {
  public:
    explicit EndsAtWrite(int nth) : nth_(nth) {}
    bool write(std::FILE* stream, const std::filesystem::path& path, const void* source,
               std::size_t count) override {
        if (++writes_ == nth_) {
            _exit(kEnded);
        }
        return FailingHostCalls::write(stream, path, source, count);
    }
    static constexpr int kEnded = 77;

  private:
    int nth_;
    int writes_ = 0;
};

// Runs `body` in a child process whose host calls end it at its n-th
// write; true when it ended there.
bool ended_at_write(int nth, const std::function<void(testing::FailingHostCalls&)>& body) {
    pid_t child = fork();
    if (child == 0) {
        EndsAtWrite calls(nth);
        body(calls);
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == EndsAtWrite::kEnded;
}

// A run ended at any of its writes, then one plain run: the uninterrupted
// board. A backed-up run ended so, then a restore: the board before it, with
// no journal left that a later run could cut the user files back by.
TEST(FaultSweepTest, ARunEndedAtAnyWriteIsCompletedOrRestored) {
    Sweep board;
    testing::Board scratch;
    int writes = 0;
    {
        testing::FailingHostCalls counting;
        vfs::HostFileSystem host(board.root() / "CVL", {{'C', board.root()}}, nullptr, counting);
        platform::Console console;
        Memory memory;
        RunContext ctx(host, console, memory);
        ASSERT_EQ(run(ctx, "C:\\KAVRIN"), 0);
        cleanup(ctx);
        writes = counting.calls(Call::write);
        board.reset();
    }
    ASSERT_GT(writes, 0);
    auto plain = [&](testing::FailingHostCalls& calls) {
        vfs::HostFileSystem host(board.root() / "CVL", {{'C', board.root()}}, nullptr, calls);
        platform::Console console;
        Memory memory;
        RunContext ctx(host, console, memory);
        (void)run(ctx, "C:\\KAVRIN");
    };
    auto backed_up = [&](testing::FailingHostCalls& calls) {
        vfs::HostFileSystem host(board.root() / "CVL", {{'C', board.root()}}, nullptr, calls);
        vfs::HostFileSystem store = vfs::HostFileSystem::of_host_paths({}, calls);
        vfs::BackupFileSystem backup(
            host, [&host](const std::string& name) { return host.resolve(name); }, store,
            scratch.root(), "run", {board.root() / "CVL", {{'C', board.root()}}});
        platform::Console console;
        Memory memory;
        RunContext ctx(backup, console, memory);
        ctx.own_fs = &host;
        (void)run(ctx, "C:\\KAVRIN");
    };
    const int step = std::max(1, writes / (2 * kPerKind));
    for (int n = 1; n <= writes; n += step) {
        SCOPED_TRACE("ended at write " + std::to_string(n));
        board.reset();
        ASSERT_TRUE(ended_at_write(n, plain));
        std::string errors;
        ASSERT_EQ(plain_run(board.root(), &errors), 0) << errors;
        Tree after = board.now();
        ASSERT_TRUE(after == board.uninterrupted()) << differences(board.uninterrupted(), after);

        board.reset();
        fs::remove_all(scratch.root());
        fs::create_directories(scratch.root());
        ASSERT_TRUE(ended_at_write(n, backed_up));
        // Ended before its first manifest, the run changed no file yet.
        if (fs::exists(scratch.root() / "run" / vfs::kManifestName)) {
            platform::Console console;
            RestoreOptions unforced;
            ASSERT_EQ(restore_backup(scratch.root() / "run", console, unforced), 1)
                << "a run that did not finish needs --force";
            RestoreOptions options;
            options.force = true;
            ASSERT_EQ(restore_backup(scratch.root() / "run", console, options), 0)
                << console.errors();
        }
        after = board.now();
        ASSERT_TRUE(after == board.before()) << differences(board.before(), after);
    }
}
#endif

}  // namespace
}  // namespace kvtocvl
