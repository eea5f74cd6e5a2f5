// What reaches the disk before the step that counts on it, in a backed-up
// run of the sample board and in its restore: each table before its rename,
// the journal's directory before the first append, a backup's copy and its
// manifest before the file changes, the file changed in place before the
// run ends, and each restored file.
// May use app and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/restore.h"
#include "app/run.h"
#include "support/board.h"
#include "support/board_snapshot.h"
#include "support/failing_host_calls.h"
#include "vfs/backup_file_system.h"
#include "vfs/host_file_system.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;
using Call = testing::FailingHostCalls::Call;
using Event = testing::FailingHostCalls::Event;

class Events {
  public:
    explicit Events(std::vector<Event> events) : events_(std::move(events)) {}

    // The first event of `call` at `path` (or renamed to it) after `from`.
    std::size_t find(Call call, const fs::path& path, std::size_t from = 0) const {
        for (std::size_t i = from; i < events_.size(); ++i) {
            const Event& event = events_[i];
            if (event.call == call && (call == Call::rename ? event.to : event.path) == path) {
                return i;
            }
        }
        return npos;
    }
    std::size_t last(Call call, const fs::path& path) const {
        std::size_t found = npos;
        for (std::size_t at = find(call, path); at != npos; at = find(call, path, at + 1)) {
            found = at;
        }
        return found;
    }
    const Event& at(std::size_t i) const { return events_.at(i); }

    // The rename that put `file` in place came after the sync of what was
    // renamed, and its directory went to the disk after it, before `before`.
    void expect_replaced_durably(const fs::path& file, std::size_t before = npos) const {
        std::size_t renamed = find(Call::rename, file);
        ASSERT_NE(renamed, npos) << file;
        std::size_t synced = last_before(Call::sync, at(renamed).path, renamed);
        EXPECT_NE(synced, npos) << file << ": its bytes before its rename";
        std::size_t directory = find(Call::sync_directory, file.parent_path(), renamed);
        EXPECT_NE(directory, npos) << file << ": its directory after its rename";
        if (before != npos) {
            EXPECT_LT(directory, before) << file;
        }
    }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  private:
    std::size_t last_before(Call call, const fs::path& path, std::size_t end) const {
        std::size_t found = npos;
        for (std::size_t i = 0; i < end; ++i) {
            if (events_[i].call == call && events_[i].path == path) {
                found = i;
            }
        }
        return found;
    }

    std::vector<Event> events_;
};

TEST(DurabilityTest, EachFileIsOnTheDiskBeforeTheStepThatCountsOnIt) {
    testing::Board board;
    testing::copy_sample_board(board);
    testing::Board scratch;
    testing::FailingHostCalls calls;
    fs::path folder;
    {
        vfs::HostFileSystem host(board.host("CVL"), {{'C', board.root()}}, &board.console, calls);
        vfs::HostFileSystem store = vfs::HostFileSystem::of_host_paths({}, calls);
        vfs::BackupFileSystem backup(
            host, [&host](const std::string& name) { return host.resolve(name); }, store,
            scratch.root(), "run", vfs::BackupRun{board.host("CVL"), {{'C', board.root()}}});
        RunContext ctx(backup, board.console, board.memory);
        ctx.own_fs = &host;
        ASSERT_EQ(run(ctx, "C:\\KAVRIN"), 0) << board.console.output() << board.console.errors();
        cleanup(ctx);
        host.sync_directories();
        ASSERT_TRUE(backup.record_the_end());
        ASSERT_TRUE(backup.folder());
        folder = *backup.folder();
    }
    const Events run(calls.events());
    const fs::path cvl = board.host("CVL");
    for (const char* table : {"PHONEX.DAT", "FREQPATH.DAT", "MAGICNAM.DAT", "NODELIST.DAT",
                              "ORIGINS.DAT", "AKAS.DAT", "AREAS.DAT", "AREAS.IDX"}) {
        run.expect_replaced_durably(cvl / "FIDO" / table);
    }
    run.expect_replaced_durably(cvl / "FIDO" / "PASSTHRU" / "PTARS.DAT");

    // The journal, and its directory, before the first new user.
    std::size_t first_append = Events::npos;
    for (const char* user_file : {"USERS", "USERS.INF", "CVLNDX.Z"}) {
        first_append = std::min(first_append, run.find(Call::write, cvl / user_file));
    }
    ASSERT_NE(first_append, Events::npos);
    run.expect_replaced_durably(cvl / "KVTOCVL.JNL", first_append);

    // The backup's copy of each file, and the manifest naming it, before
    // the file's first change.
    for (const char* changed : {"USERS", "USERS.INF", "CVLNDX.Z", "CNAMES.ADD"}) {
        std::size_t change = run.find(Call::write, cvl / changed);
        ASSERT_NE(change, Events::npos) << changed;
        std::size_t copied = Events::npos;
        for (const auto& entry : fs::directory_iterator(folder / "files")) {
            std::string name = entry.path().filename().string();
            if (name.substr(name.find('-') + 1) == changed) {
                copied = run.find(Call::rename, entry.path());
                run.expect_replaced_durably(entry.path(), change);
            }
        }
        ASSERT_NE(copied, Events::npos) << changed;
        std::size_t manifest = run.find(Call::rename, folder / "manifest.tsv", copied);
        EXPECT_LT(manifest, change) << changed << ": the manifest names its copy before it changes";
        EXPECT_LT(run.find(Call::sync_directory, folder, manifest), change) << changed;
    }
    // The conference types, changed in place, are synced after their last write.
    std::size_t last_write = run.last(Call::write, cvl / "CNAMES.ADD");
    EXPECT_NE(run.find(Call::sync, cvl / "CNAMES.ADD", last_write), Events::npos);

    // A restore syncs each file it puts back, then its directory.
    calls.forget_events();
    RestoreOptions options;
    options.calls = &calls;
    board.console.clear();
    ASSERT_EQ(restore_backup(folder, board.console, options), 0) << board.console.errors();
    const Events restore(calls.events());
    for (const char* restored : {"USERS", "USERS.INF", "CVLNDX.Z", "CNAMES.ADD"}) {
        restore.expect_replaced_durably(cvl / restored);
    }
}

}  // namespace
}  // namespace kvtocvl
