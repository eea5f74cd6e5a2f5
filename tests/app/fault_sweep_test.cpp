// The fault sweep: every allocation, open, read, seek, size query and write
// of a whole run fails in turn, and the board must come out whole.
// May use app and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/run.h"
#include "core/run_context.h"
#include "formats/board_records.h"
#include "formats/user_records.h"
#include "support/board.h"
#include "support/board_snapshot.h"
#include "support/failing_file_system.h"
#include "vfs/host_file_system.h"

// Every allocation and every open, read, seek, size query and write of a
// whole run made to fail in turn, on the sample board and on the sample board
// without KALIAS.DAT (a run that already fails one step). After each run: a
// failed step is never success, something says so, no memory is left, the
// mailer's files are untouched, every table holds its old or its new bytes,
// every .ADD record is old or new, and the user files hold whole links.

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
            EXPECT_TRUE(outcome.errors != clean_.errors || outcome.output != clean_.output);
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

}  // namespace
}  // namespace kvtocvl
