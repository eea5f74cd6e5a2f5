// Runs through -C DIR and --dosbox-conf FILE: the sample board converted from an
// unrelated directory, byte for byte as with --drive, and the bad inputs refused
// before anything is read or written. May use app and the layers below it, and
// tests/support.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>

#include "app/run.h"
#include "platform/native_file.h"
#include "support/board.h"
#include "support/board_snapshot.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;

// A host directory as -C takes it. Where the host has drive letters, "C:\\..."
// is a DOS name found through the mounts, so a host directory on the mounted
// drive is named from the root of the current drive instead.
std::string host_directory_option(const fs::path& directory) {
    if (directory.has_root_name()) {
        return platform::native::utf8_of(directory.root_directory() / directory.relative_path());
    }
    return platform::native::utf8_of(directory);
}

// An empty directory that has nothing to do with the board.
class Elsewhere {
  public:
    Elsewhere() {
        std::random_device seed;
        path_ = fs::temp_directory_path() / ("kvtocvl-elsewhere-" + std::to_string(seed()));
        fs::create_directories(path_);
    }
    ~Elsewhere() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
        return (path_ / name).string();
    }

  private:
    fs::path path_;
};

class DirectoryAndDosboxRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (testing::Board* board : {&by_drive_, &board_}) {
            board->copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
        }
        ASSERT_EQ(by_drive_.run_main(), 0) << by_drive_.console.output();
    }

    // Runs from `start` as the operator would from an unrelated directory;
    // without the closing summary, so that standard error holds only the
    // lines about the mounts.
    int run_from(const fs::path& start, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--quiet");
        return kvtocvl_main(arguments, start, board_.console, board_.memory);
    }

    std::string autoexec_mounting(const fs::path& c) const {
        return "[sdl]\r\nfullscreen=false\r\n[autoexec]\r\n# the board\r\nmount c \"" + c.string() +
               "\" -t dir\r\nc:\r\ncd \\CVL\r\n";
    }

    // The run wrote every file byte for byte as the run with --drive did.
    void expect_as_with_drive(const std::string& name) {
        EXPECT_EQ(board_.console.output(), by_drive_.console.output()) << name;
        EXPECT_TRUE(testing::file_tree(board_.root()) == testing::file_tree(by_drive_.root()))
            << name;
        EXPECT_EQ(board_.memory.live_blocks(), 0u) << name;
    }

    testing::Board by_drive_;
    testing::Board board_;
    Elsewhere elsewhere_;
};

TEST_F(DirectoryAndDosboxRunTest, DosboxConfigurationAndDosDirectory) {
    std::string conf = elsewhere_.write("bbs.conf", autoexec_mounting(board_.root()));
    ASSERT_EQ(run_from(elsewhere_.path(), {"--dosbox-conf", conf, "-C", "C:\\CVL", "C:\\KAVRIN"}),
              0)
        << board_.console.output();
    expect_as_with_drive("--dosbox-conf with -C C:\\CVL");
    EXPECT_EQ(board_.console.errors(), "");
}

TEST_F(DirectoryAndDosboxRunTest, OtherWaysToTheSameRun) {
    struct Case {
        std::string name;
        // The options before the mailer directory, for a board at `root`.
        std::function<std::vector<std::string>(const std::string& root)> arguments;
        std::string errors;
    };
    const std::string right_conf = (elsewhere_.path() / "right.conf").string();
    const std::string wrong_conf =
        elsewhere_.write("wrong.conf", autoexec_mounting(elsewhere_.path()));
    const std::string image_conf =
        elsewhere_.write("image.conf", "[autoexec]\nimgmount c /img/bbs.img -t hdd\n");
    for (const Case& c : std::vector<Case>{
             {"host directory",
              [](const std::string& root) {
                  return std::vector<std::string>{"--drive", "C:=" + root, "-C",
                                                  host_directory_option(fs::path(root) / "CVL")};
              },
              ""},
             {"relative host directories, each from the one before",
              [](const std::string& root) {
                  return std::vector<std::string>{"--drive=C:=" + root, "--directory",
                                                  host_directory_option(root), "--directory=CVL"};
              },
              ""},
             {"DOS name in another case, X:NAME form",
              [](const std::string& root) {
                  return std::vector<std::string>{"--drive=c:=" + root, "-C", "c:cvl"};
              },
              ""},
             {"the later file wins",
              [&](const std::string&) {
                  return std::vector<std::string>{"--dosbox-conf", wrong_conf, "--dosbox-conf",
                                                  right_conf,      "-C",       "C:\\CVL"};
              },
              ""},
             {"--drive wins over every file, whatever the order",
              [&](const std::string& root) {
                  return std::vector<std::string>{"--drive",  "C:=" + root, "--dosbox-conf",
                                                  wrong_conf, "-C",         "C:\\CVL"};
              },
              ""},
             {"an image in the later file leaves --drive alone",
              [&](const std::string& root) {
                  return std::vector<std::string>{
                      "--dosbox-conf", right_conf, "--dosbox-conf", image_conf, "--drive",
                      "C:=" + root,    "-C",       "C:\\CVL"};
              },
              "kvtocvl: " + image_conf +
                  ":2: drive C: is a disk image (imgmount), which this tool cannot read; drive "
                  "C: stays unmounted\n"
                  "kvtocvl: " +
                  image_conf + " mounts no directory in its [autoexec] section\n"},
         }) {
        testing::Board board;
        board.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
        elsewhere_.write("right.conf", autoexec_mounting(board.root()));
        std::vector<std::string> arguments = c.arguments(board.root().string());
        arguments.push_back("C:\\KAVRIN");
        arguments.insert(arguments.begin(), "--quiet");
        int status = kvtocvl_main(arguments, elsewhere_.path(), board.console, board.memory);
        EXPECT_EQ(status, 0) << c.name << board.console.output() << board.console.errors();
        EXPECT_EQ(board.console.output(), by_drive_.console.output()) << c.name;
        EXPECT_EQ(board.console.errors(), c.errors) << c.name;
        EXPECT_TRUE(testing::file_tree(board.root()) == testing::file_tree(by_drive_.root()))
            << c.name;
    }
}

// Started outside every mount, with no -C: the run goes where the
// configuration's [autoexec] leaves DOSBox (`c:` and `cd \CVL`), and says so.
// Started inside a mount, it stays where it is.
TEST_F(DirectoryAndDosboxRunTest, AutoexecGivesTheDirectoryOutsideTheMounts) {
    std::string conf = elsewhere_.write("bbs.conf", autoexec_mounting(board_.root()));
    ASSERT_EQ(run_from(elsewhere_.path(), {"--dosbox-conf", conf, "C:\\KAVRIN"}), 0)
        << board_.console.errors();
    expect_as_with_drive("the [autoexec] directory");
    EXPECT_EQ(board_.console.errors(), "kvtocvl: runs in C:\\CVL, where the [autoexec] of " + conf +
                                           " leaves DOSBox (-C DIR runs elsewhere)\n");

    testing::Board inside;
    inside.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
    std::string other = elsewhere_.write("other.conf", autoexec_mounting(inside.root()));
    EXPECT_EQ(kvtocvl_main({"--quiet", "--dosbox-conf", other, "C:\\KAVRIN"},
                           inside.root() / "KAVRIN", inside.console, inside.memory),
              1)
        << "run in C:\\KAVRIN, which holds no CORVALE.DAT";
    EXPECT_NE(inside.console.errors().find("there is no CORVALE.DAT in "), std::string::npos)
        << inside.console.errors();
}

// A relative mount is taken from the directory the tool started in.
TEST_F(DirectoryAndDosboxRunTest, RelativeMountFromTheStartingDirectory) {
    std::string conf = elsewhere_.write("relative.conf", "[autoexec]\nmount c ..\n");
    ASSERT_EQ(run_from(board_.root() / "CVL", {"--dosbox-conf", conf, "C:\\KAVRIN"}), 0)
        << board_.console.errors();
    expect_as_with_drive("relative mount");
    EXPECT_EQ(board_.console.errors(), "kvtocvl: " + conf +
                                           ":2: drive C: mounts the relative directory .., taken "
                                           "from the current directory as " +
                                           board_.root().string() + "\n");
}

// Bad input ends the run with status 1 before anything is read or written.
TEST_F(DirectoryAndDosboxRunTest, BadInputStopsBeforeTheRun) {
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::string errors;
    };
    const std::string root = board_.root().string();
    const std::string nowhere = host_directory_option(board_.root() / "NOWHERE");
    const std::string missing = (elsewhere_.path() / "missing.conf").string();
    const std::string good = elsewhere_.write("good.conf", autoexec_mounting(board_.root()));
    for (const Case& c : std::vector<Case>{
             {"configuration that does not exist",
              {"--dosbox-conf", good, "--dosbox-conf", missing},
              "kvtocvl: cannot read the DOSBox configuration " + missing + ": it does not exist\n"},
             {"configuration that is a directory",
              {"--dosbox-conf=" + elsewhere_.path().string()},
              "kvtocvl: cannot read the DOSBox configuration " + elsewhere_.path().string() +
                  ": it is a directory\n"},
             {"-C that does not exist",
              {"--drive", "C:=" + root, "-C", nowhere},
              "kvtocvl: cannot run in " + nowhere + ": " +
                  platform::native::utf8_of(elsewhere_.path() / nowhere) + " is not a directory\n"},
             {"-C of a file",
              {"--drive", "C:=" + root, "-C", "C:\\CVL\\CORVALE.DAT"},
              "kvtocvl: cannot run in C:\\CVL\\CORVALE.DAT: " +
                  platform::native::utf8_of(board_.root() / "CVL" / "CORVALE.DAT") +
                  " is not a directory\n"},
#ifndef _WIN32  // where the host has drive letters, D: is the real drive
             {"-C on a drive that is not mounted",
              {"--dosbox-conf", good, "-C", "d:\\CVL"},
              "kvtocvl: cannot run in d:\\CVL: drive D: is not mounted; give it with --drive or "
              "--dosbox-conf\n"},
#endif
         }) {
        auto before = testing::file_tree(board_.root());
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("C:\\KAVRIN");
        EXPECT_EQ(run_from(elsewhere_.path(), arguments), 1) << c.name;
        EXPECT_EQ(board_.console.output(), "") << c.name;
        EXPECT_EQ(board_.console.errors(), c.errors) << c.name;
        EXPECT_TRUE(testing::file_tree(board_.root()) == before) << c.name;
        board_.console.clear();
    }
}

}  // namespace
}  // namespace kvtocvl
