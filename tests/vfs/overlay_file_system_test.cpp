// Tests of the dry run's in-memory layer: every sequence of opens, reads,
// writes, truncations and renames gives what the host file system gives,
// while the host files stay as they were.
// Platform tests: may use platform and tests/support.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <functional>

#include "support/board.h"
#include "support/board_snapshot.h"
#include "vfs/host_file_system.h"
#include "vfs/overlay_file_system.h"

namespace kvtocvl {
namespace {

using testing::Board;
using vfs::File;
using vfs::FileSystem;
using vfs::OpenMode;

// A name that cannot be opened gives a fixed marker instead of a failure, so two file systems that
// both lack a file compare equal, and one that alone has it does not.
std::string text_of(FileSystem& fs, const std::string& name) {
    std::unique_ptr<File> file = fs.open(name, OpenMode::read).value_or(nullptr);
    if (!file) {
        return "<cannot open>";
    }
    std::string text(file->length().value(), '\0');
    // The text shrinks to the count the read returned, so a read that falls short of the reported
    // length shows up as a shorter text.
    text.resize(file->read(text.data(), text.size()).value());
    return text;
}

// Byte i is `seed` plus i % 61. As 61 does not divide 4096, bytes one such block apart differ:
// offset 0 holds `seed`, offset 4096 `seed` + 9. Data put a block too early or too late therefore
// does not match.
std::string pattern(std::size_t size, char seed) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>(seed + static_cast<char>(i % 61));
    }
    return text;
}

// The write's own outcome is dropped here; a step that cares about it must look at a later length,
// text or finish.
void write_text(File& file, const std::string& text) {
    (void)file.write(text.data(), text.size());
}

// What a sequence observed (reads, lengths, outcomes), to compare.
using Steps = std::function<void(FileSystem&, std::string&)>;

// One sequence, run once on each file system. The steps must append to `seen` just what does not
// depend on the board, since the two runs have different host roots and their strings are compared
// whole.
struct Case {
    const char* name;
    Steps steps;
};

// The names whose final contents are compared after each case. A case that changes a file not
// listed here has to record what it wants checked in `seen`. The last name has no directory, so it
// should give the same marker on both sides.
const std::vector<std::string> kNames = {"C:\\DATA\\SMALL.DAT", "C:\\DATA\\BIG.DAT",
                                         "C:\\DATA\\NEW.DAT",   "C:\\DATA\\B.DAT",
                                         "C:\\DATA\\WHOLE.DAT", "C:\\NOWHERE\\X.DAT"};

// An ASSERT in these lambdas returns from the lambda alone: the remaining steps are skipped, yet
// the caller still goes on to compare what was seen and the files.
std::vector<Case> cases() {
    return {
        {"append to an existing file and read it while open",
         [](FileSystem& fs, std::string& seen) {
             auto appending = fs.open("C:\\DATA\\SMALL.DAT", OpenMode::append).value_or(nullptr);
             seen += std::to_string(appending->length().value()) + ";";
             write_text(*appending, "tail");
             // Asked before the file is read through a second handle: taking the length flushes on
             // the host, so that handle can find the tail. The lengths go from 10 to 14.
             seen += std::to_string(appending->length().value()) + ";";
             seen += text_of(fs, "c:\\data\\small.dat") + ";";
             seen += appending->finish() ? "ok" : "failed";
         }},
        {"update across a page boundary, then read around it",
         [](FileSystem& fs, std::string& seen) {
             auto file = fs.open("C:\\DATA\\BIG.DAT", OpenMode::update).value_or(nullptr);
             // Sixteen bytes from 4090 end at 4106, six of them before offset 4096 and ten after.
             // The read of 40 bytes from 4080 then takes in 10 old bytes, the 16 new ones and 14
             // old ones, so a wrong seam on either side shows.
             ASSERT_TRUE(file->seek(4090));
             write_text(*file, "0123456789ABCDEF");
             ASSERT_TRUE(file->seek(4080));
             std::string back(40, '\0');
             back.resize(file->read(back.data(), back.size()).value());
             seen += back + ";" + std::to_string(file->length().value());
             seen += file->finish() ? "ok" : "failed";
         }},
        {"an append taken back out (truncate), then another append",
         [](FileSystem& fs, std::string& seen) {
             auto appending = fs.open("C:\\DATA\\BIG.DAT", OpenMode::append).value_or(nullptr);
             // With 10000 bytes before, the append makes 15000. The first truncate asks for 17000,
             // beyond the end, and whether that grows the file is recorded, not assumed. The
             // second cuts to 9997, below the original end, and "end" brings the size back to
             // 10000, so the last three bytes tell the result from the original where the size
             // cannot.
             std::uint64_t before = appending->length().value();
             write_text(*appending, pattern(5000, 'a'));
             EXPECT_TRUE(appending->finish());
             auto cutting = fs.open("C:\\DATA\\BIG.DAT", OpenMode::update).value_or(nullptr);
             seen += cutting->truncate(before + 7000) ? "grew" : "not grown";
             seen += cutting->truncate(before - 3) ? ";cut" : ";not cut";
             EXPECT_TRUE(cutting->finish());
             auto again = fs.open("C:\\DATA\\BIG.DAT", OpenMode::append).value_or(nullptr);
             write_text(*again, "end");
             EXPECT_TRUE(again->finish());
         }},
        {"a write beyond the end leaves zeros between",
         [](FileSystem& fs, std::string& seen) {
             auto file = fs.open("C:\\DATA\\SMALL.DAT", OpenMode::update).value_or(nullptr);
             // The file has 10 bytes, so offsets 10 to 8999 were never written by anyone and must
             // read as zeros; the length becomes 9003.
             ASSERT_TRUE(file->seek(9000));
             write_text(*file, "far");
             seen += std::to_string(file->length().value());
             EXPECT_TRUE(file->finish());
         }},
        {"cut bytes stay cut when the file grows again",
         [](FileSystem& fs, std::string& seen) {
             // Cut inside a page the run holds, then past the host bytes of
             // a file of which no page is held; each then written far beyond.
             auto big = fs.open("C:\\DATA\\BIG.DAT", OpenMode::update).value_or(nullptr);
             // "held" covers 4094 to 4097, and the cut at 4095 keeps just its "h". After the write
             // at 9000, offsets 4095 to 8999 must be zeros: neither the rest of "held" nor the
             // host's bytes, which reach to 10000, may come back.
             ASSERT_TRUE(big->seek(4094));
             write_text(*big, "held");
             seen += big->truncate(4095) ? "cut;" : "not cut;";
             ASSERT_TRUE(big->seek(9000));
             write_text(*big, "far");
             EXPECT_TRUE(big->finish());
             auto small = fs.open("C:\\DATA\\SMALL.DAT", OpenMode::update).value_or(nullptr);
             // Three bytes, "012", remain. The write at 20 makes the length 21, and offsets 3 to
             // 19 must be zeros, though the host file still has "3456789" from offset 3 in a dry
             // run.
             seen += small->truncate(3) ? "cut;" : "not cut;";
             ASSERT_TRUE(small->seek(20));
             write_text(*small, "x");
             EXPECT_TRUE(small->finish());
             auto appending = fs.open("C:\\DATA\\SMALL.DAT", OpenMode::update).value_or(nullptr);
             // This cut falls in a file that the run has already changed, and the append after it
             // must start at the new end: the file finishes as "0y".
             seen += appending->truncate(1) ? "cut;" : "not cut;";
             EXPECT_TRUE(appending->finish());
             auto again = fs.open("C:\\DATA\\SMALL.DAT", OpenMode::append).value_or(nullptr);
             write_text(*again, "y");
             EXPECT_TRUE(again->finish());
         }},
        {"reads at and past the end of a changed file",
         [](FileSystem& fs, std::string& seen) {
             auto file = fs.open("C:\\DATA\\SMALL.DAT", OpenMode::update).value_or(nullptr);
             ASSERT_TRUE(file->seek(8));
             write_text(*file, "ABCD");
             // The file is now "01234567ABCD", 12 bytes. The offsets are two bytes before the end,
             // the end itself, a little past it and far past it. The read at 10 can get no more
             // than "CD" of the 8 bytes asked for.
             for (std::uint64_t at : {10u, 12u, 100u, 5000u}) {
                 ASSERT_TRUE(file->seek(at));
                 char bytes[8] = {};
                 Result<std::size_t> got = file->read(bytes, sizeof bytes);
                 seen +=
                     got ? std::to_string(*got) + ":" + std::string(bytes, *got) + ";" : "failed;";
             }
             EXPECT_TRUE(file->finish());
         }},
        {"a truncating open",
         [](FileSystem& fs, std::string& seen) {
             // The 10000 old bytes must be out of sight from the open on, before anything is
             // written: the length is taken once while the file is empty and again after five
             // bytes.
             auto file = fs.open("C:\\DATA\\BIG.DAT", OpenMode::write).value_or(nullptr);
             seen += std::to_string(file->length().value()) + ";";
             write_text(*file, "short");
             seen += std::to_string(file->length().value()) + ";";  // flushes on the host
             seen += text_of(fs, "C:\\DATA\\BIG.DAT");
             EXPECT_TRUE(file->finish());
         }},
        {"replacements: a finished one takes the place, an abandoned one does not",
         [](FileSystem& fs, std::string& seen) {
             auto whole = fs.replace("C:\\DATA\\WHOLE.DAT").value_or(nullptr);
             write_text(*whole, "first");
             // The replacement is not finished yet, and WHOLE.DAT did not exist before, so a
             // reader must not find it at this point.
             seen += text_of(fs, "C:\\DATA\\WHOLE.DAT") + ";";
             EXPECT_TRUE(whole->finish());
             auto abandoned = fs.replace("C:\\DATA\\WHOLE.DAT").value_or(nullptr);
             write_text(*abandoned, "second");
             // Dropped without finish, so "first" has to survive as the contents of WHOLE.DAT.
             abandoned.reset();
             auto small = fs.replace("C:\\DATA\\SMALL.DAT").value_or(nullptr);
             write_text(*small, pattern(6000, 'k'));
             EXPECT_TRUE(small->finish());
             // Two targets that cannot take a file: a name ending in a separator, and a name in a
             // directory that does not exist.
             seen += fs.replace("C:\\DATA\\").value_or(nullptr) ? "dir replaced" : "no dir";
             seen += fs.replace("C:\\NOWHERE\\X.DAT").value_or(nullptr) ? ";made" : ";no place";
         }},
        {"missing files and new ones, found again in another case",
         [](FileSystem& fs, std::string& seen) {
             // Tried before the append below makes the file, so an update that created a missing
             // file would be noticed.
             seen += fs.open("C:\\DATA\\NEW.DAT", OpenMode::update).value_or(nullptr)
                         ? "update;"
                         : "no update;";
             seen += fs.open("C:\\NOWHERE\\X.DAT", OpenMode::append).value_or(nullptr)
                         ? "append;"
                         : "no append;";
             seen += fs.open("C:\\DATA", OpenMode::update).value_or(nullptr) ? "dir;" : "no dir;";
             auto made = fs.open("C:\\DATA\\NEW.DAT", OpenMode::append).value_or(nullptr);
             write_text(*made, "made");
             EXPECT_TRUE(made->finish());
             // In a dry run NEW.DAT exists in memory alone, so looking in the host directory is
             // not enough to match the lower-case name.
             auto other_case = fs.open("c:\\data\\new.dat", OpenMode::update).value_or(nullptr);
             seen += other_case ? std::to_string(other_case->length().value()) : "not found";
         }},
        {"files made after a directory was listed, found in another case",
         [](FileSystem& fs, std::string& seen) {
             // The case-insensitive match lists DATA before the files exist.
             seen += fs.open("c:\\data\\small.dat", OpenMode::read).value_or(nullptr)
                         ? "listed;"
                         : "not listed;";
             auto replaced = fs.replace("C:\\DATA\\Made.Dat").value_or(nullptr);
             write_text(*replaced, "made");
             EXPECT_TRUE(replaced->finish());
             auto appended = fs.open("C:\\DATA\\Log.Txt", OpenMode::append).value_or(nullptr);
             write_text(*appended, "log");
             EXPECT_TRUE(appended->finish());
             // Neither name is in kNames, so the lengths recorded here, 4 and 3, are what checks
             // these two files.
             for (const char* name : {"C:\\DATA\\MADE.DAT", "c:\\data\\log.txt"}) {
                 auto again = fs.open(name, OpenMode::update).value_or(nullptr);
                 seen += again ? std::to_string(again->length().value()) + ";" : "not found;";
             }
         }},
        {"a rename moves the bytes and the old name is gone",
         [](FileSystem& fs, std::string& seen) {
             auto file = fs.open("C:\\DATA\\SMALL.DAT", OpenMode::append).value_or(nullptr);
             write_text(*file, "+moved");
             // Finished before the rename, so the bytes that move are the changed ones,
             // "0123456789+moved", and not the host's ten.
             EXPECT_TRUE(file->finish());
             seen += fs.rename("C:\\DATA\\SMALL.DAT", "C:\\DATA\\B.DAT") ? "renamed;" : "not;";
             // The source has gone by now; a dry run that looked through to the host file would
             // wrongly find it again.
             seen += fs.rename("C:\\DATA\\SMALL.DAT", "C:\\DATA\\B.DAT") ? "again" : "gone";
         }},
        {"a removed file is gone, and one made after it starts empty",
         [](FileSystem& fs, std::string& seen) {
             auto made = fs.replace("C:\\DATA\\NEW.DAT").value_or(nullptr);
             write_text(*made, "journal");
             EXPECT_TRUE(made->finish());
             seen += fs.remove("C:\\DATA\\NEW.DAT") ? "removed;" : "kept;";
             // Removing a file that is already gone: the outcome is recorded, so both file systems
             // must treat it alike.
             seen += fs.remove("C:\\DATA\\NEW.DAT") ? "none is fine;" : "refused;";
             seen += fs.remove("C:\\DATA\\SMALL.DAT") ? "removed;" : "kept;";
             // In a dry run the host still has SMALL.DAT, so the removal must hide it from an
             // update, and the append below must begin at offset 0: the file ends as "new", not
             // "0123456789new".
             seen += fs.open("C:\\DATA\\SMALL.DAT", OpenMode::update).value_or(nullptr)
                         ? "update;"
                         : "no update;";
             auto again = fs.open("C:\\DATA\\SMALL.DAT", OpenMode::append).value_or(nullptr);
             write_text(*again, "new");
             EXPECT_TRUE(again->finish());
             seen += fs.remove("C:\\NOWHERE\\X.DAT") ? "no place removed" : "no place";
         }},
    };
}

// The steps count on these sizes, 10 and 10000 bytes: offsets such as 4090 and 9000 lie inside
// BIG.DAT and beyond SMALL.DAT.
void write_board_files(const Board& board) {
    board.write_text("DATA/SMALL.DAT", "0123456789");
    board.write_text("DATA/BIG.DAT", pattern(10000, 'A'));
}

// Each case runs on two fresh boards with the same files, directly on the host for one and through
// the overlay for the other. Three things must then hold: the observations match, the files read
// alike, and the overlay's board is unchanged on disk. The host run is the standard, so no
// expected values are written down.
TEST(OverlayFileSystemTest, SeesWhatTheHostWouldAndChangesNothing) {
    for (const Case& c : cases()) {
        Board real;
        Board dry;
        write_board_files(real);
        write_board_files(dry);
        vfs::HostFileSystem real_fs(real.root(), {{'C', real.root()}});
        vfs::HostFileSystem host(dry.root(), {{'C', dry.root()}});
        // The overlay resolves names through `host` and holds a reference to it by way of the
        // lambda, so `host` must be declared first and outlive it.
        vfs::OverlayFileSystem overlay(
            host, [&host](const std::string& name) { return host.resolve(name); });
        testing::TreeSnapshot before = testing::snapshot(dry.root());

        std::string real_seen;
        std::string dry_seen;
        c.steps(real_fs, real_seen);
        c.steps(overlay, dry_seen);
        EXPECT_EQ(dry_seen, real_seen) << c.name;
        for (const std::string& name : kNames) {
            // Compared as a bool, so a mismatch prints the case and the name rather than thousands
            // of bytes.
            EXPECT_TRUE(text_of(overlay, name) == text_of(real_fs, name)) << c.name << ": " << name;
        }
        EXPECT_TRUE(testing::snapshot(dry.root()) == before) << c.name;
    }
}

TEST(OverlayFileSystemTest, ChangesAndDifferingRecords) {
    Board board;
    write_board_files(board);
    vfs::HostFileSystem host(board.root(), {{'C', board.root()}});
    vfs::OverlayFileSystem overlay(host,
                                   [&host](const std::string& name) { return host.resolve(name); });
    {
        auto big = overlay.open("C:\\DATA\\BIG.DAT", OpenMode::update).value_or(nullptr);
        // Offset 32, the first byte of record 3, where the pattern has 'a'.
        ASSERT_TRUE(big->seek(2 + 10 * 3));  // records of 10 bytes after a word: record 3
        write_text(*big, "x");
        // Offset 5011, where the pattern has 'J'. Being the last byte of its record, it is missed
        // if the record's range ends one byte early.
        ASSERT_TRUE(big->seek(2 + 10 * 500 + 9));  // the last byte of record 500
        write_text(*big, "y");
        ASSERT_TRUE(big->seek(2 + 10 * 600));  // the same byte again: no difference
        // Writes back the byte that offset 6002 already has, so record 600 is written but does not
        // differ.
        write_text(*big, pattern(10000, 'A').substr(2 + 10 * 600, 1));
        EXPECT_TRUE(big->finish());
        // Opened for update and finished without a write, to show that opening alone does not
        // count.
        auto unchanged = overlay.open("C:\\DATA\\SMALL.DAT", OpenMode::update).value_or(nullptr);
        EXPECT_TRUE(unchanged->finish());
        auto made = overlay.replace("C:\\DATA\\NEW.DAT").value_or(nullptr);
        write_text(*made, "new");
        EXPECT_TRUE(made->finish());
    }
    std::vector<vfs::OverlayChange> changes = overlay.changes();
    // The indexes below need BIG.DAT before NEW.DAT, which is both the order of the changes and
    // the order of the names.
    ASSERT_EQ(changes.size(), 2u) << "a file opened but not written is no change";
    EXPECT_EQ(changes[0].dos_name, "C:\\DATA\\BIG.DAT");
    EXPECT_FALSE(changes[0].replaced);
    EXPECT_TRUE(changes[0].existed_before);
    EXPECT_EQ(changes[0].size_after, 10000u);
    // The 2 is the length of the leading word and the 10 that of a record. Records 3 and 500
    // differ; record 600 was written with its old byte and is not counted.
    EXPECT_EQ(overlay.differing_records(changes[0], 2, 10), 2u);
    EXPECT_EQ(changes[1].dos_name, "C:\\DATA\\NEW.DAT");
    EXPECT_TRUE(changes[1].replaced);
    EXPECT_FALSE(changes[1].existed_before);
    // The three single bytes touch at most three pages of BIG.DAT, and the three bytes of NEW.DAT
    // fit in one, hence four.
    EXPECT_LE(overlay.bytes_held(), 4 * vfs::OverlayContent::kPageSize);
}

#ifndef _WIN32
// Travels as a child's exit status, so it must fit in 0 to 255 and differ from 0 and 1, which tell
// whether the body held.
constexpr int kCannotTest = 77;

// Runs `body` as an unprivileged user: in this process when it is one, or
// in a child that gives up root for user and group 65534 ("nobody"). 0 when
// the body held, 1 when it did not, kCannotTest when it could not be tried.
int as_unprivileged(const std::function<int()>& body) {
    if (geteuid() != 0) {
        return body();
    }
    // Text still in the stdio buffers would be copied into the child and printed twice, as the
    // child flushes too.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        return kCannotTest;
    }
    if (child == 0) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. The last check makes sure that root is really gone before the body runs.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 ||
            geteuid() == 0) {
            _exit(kCannotTest);
        }
        // Stays as it is when the body throws, so a body that could not set itself up is a skipped
        // test, not a failed one.
        int result = kCannotTest;
        try {
            result = body();
        } catch (const std::exception&) {
            // e.g. no temporary directory that this user may write
        }
        // _exit writes out no stdio buffers and runs no exit handlers, which belong to the
        // parent's copy of the test program; the flush therefore has to be made by hand.
        std::fflush(nullptr);
        _exit(result);
    }
    int status = 0;
    // A child ended by a signal has no exit status, and counts as a failure, not as a test that
    // could not be tried.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return 1;
    }
    return WEXITSTATUS(status);
}

// What the host would refuse a real run, a dry run refuses too: every open
// for writing of a read-only file, and every new, replaced or removed entry
// in a read-only directory. Nothing is reported as a change.
int refuses_what_the_host_refuses() {
    namespace fs = std::filesystem;
    // Made inside the body, after root is given up, so the files belong to the user under test,
    // who may then change their permissions.
    Board board;
    board.write_text("DATA/LOCKED.DAT", "locked");
    board.write_text("SHUT/OLD.DAT", "old");
    const fs::perms read_only =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // On a directory the execute bits allow names in it to be looked up. Without write permission,
    // entries can be read but not added, replaced or removed.
    const fs::perms listable =
        read_only | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(board.host("DATA/LOCKED.DAT"), read_only);
    fs::permissions(board.host("SHUT"), listable);
    // Asks the system instead of trusting the bits just set, since a privileged user can write in
    // spite of them and the checks below would then mean nothing.
    if (access(board.host("DATA/LOCKED.DAT").c_str(), W_OK) == 0) {
        return kCannotTest;  // this user may write it all the same
    }
    vfs::HostFileSystem host(board.root(), {{'C', board.root()}});
    vfs::OverlayFileSystem overlay(host,
                                   [&host](const std::string& name) { return host.resolve(name); });
    int result = 0;
    // Results are gathered in an int and on stderr, as a gtest failure recorded in a forked child
    // would not reach the parent. A failed check does not stop the ones after it.
    auto expect = [&result](bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "as an unprivileged user, a dry run %s\n", what);
            result = 1;
        }
    };
    // The baseline: the host itself must refuse, or the overlay's refusals below would have
    // nothing to agree with.
    expect(host.open("C:\\DATA\\LOCKED.DAT", OpenMode::update).value_or(nullptr) == nullptr,
           "finds the host refusing an update of a read-only file");
    for (OpenMode mode : {OpenMode::update, OpenMode::append, OpenMode::write}) {
        expect(overlay.open("C:\\DATA\\LOCKED.DAT", mode).value_or(nullptr) == nullptr,
               "refuses to open a read-only file for writing");
    }
    // OLD.DAT keeps its own permissions, so the refusal has to come from those of the directory.
    expect(overlay.replace("C:\\SHUT\\OLD.DAT").value_or(nullptr) == nullptr,
           "refuses to replace a file in a read-only directory");
    expect(overlay.open("C:\\SHUT\\NEW.DAT", OpenMode::append).value_or(nullptr) == nullptr,
           "refuses to make a file in a read-only directory");
    expect(!overlay.remove("C:\\SHUT\\OLD.DAT"), "refuses to remove from a read-only directory");
    // Comes after all the refused calls, so that a trace left by one of them would be seen.
    expect(overlay.changes().empty(), "reports no change");
    expect(text_of(overlay, "C:\\DATA\\LOCKED.DAT") == "locked" &&
               text_of(overlay, "C:\\SHUT\\OLD.DAT") == "old",
           "still reads the files as they are");
    // Deleting OLD.DAT needs write permission on SHUT, so it is given back before the board goes
    // out of scope.
    fs::permissions(board.host("SHUT"), fs::perms::owner_all);
    return result;
}
#endif

TEST(OverlayFileSystemTest, RefusesWhatTheHostRefusesAnUnprivilegedUser) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no write permission bits to take away";
#else
    int result = as_unprivileged(refuses_what_the_host_refuses);
    if (result == kCannotTest) {
        GTEST_SKIP() << "no unprivileged user to test with";
    }
    EXPECT_EQ(result, 0) << "see the lines above";
#endif
}

}  // namespace
}  // namespace kvtocvl
