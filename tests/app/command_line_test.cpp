// Tests of the command line: the options as GNU tools read them, the reasons
// given for a wrong command line, the usage, help and version texts, and the
// manual pages and README against the options of --help.
// May use app and the layers below it, dump, and tests/support.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "app/command_line.h"
#include "app/run.h"
#include "dump/dump.h"
#include "platform/native_file.h"
#include "support/board.h"

namespace kvtocvl {
namespace {

// A parsed command line in one line of text, for tables of cases.
std::string describe(const CommandLine& line) {
    using Action = CommandLine::Action;
    std::string text;
    switch (line.action) {
        case Action::run:
            text = "run";
            break;
        case Action::restore:
            text = "restore";
            break;
        case Action::help:
            text = "help";
            break;
        case Action::version:
            text = "version";
            break;
        case Action::usage_error:
            return "error: " + line.error;
    }
    text += line.dry_run ? " -n" : "";
    text += line.quiet ? " -q" : "";
    for (const auto& [letter, directory] : line.mounts) {
        text += " drive " + std::string(1, letter) + "=" + platform::native::utf8_of(directory);
    }
    for (const std::string& value : line.dosbox_configs) {
        text += " conf " + value;
    }
    for (const std::string& value : line.directories) {
        text += " C " + value;
    }
    for (const std::string& value : line.backup_dirs) {
        text += " backup " + value;
    }
    for (const std::string& value : line.restore_dirs) {
        text += " restore " + value;
    }
    for (const std::string& path : line.paths) {
        text += " [" + path + "]";
    }
    return text;
}

struct Case {
    std::vector<std::string> arguments;
    std::string expected;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(describe(parse_command_line(c.arguments, false)), c.expected)
            << ::testing::PrintToString(c.arguments);
    }
}

TEST(CommandLineTest, ReadsOptionsAsGnuToolsDo) {
    expect_cases({
        {{"C:\\KAVRIN"}, "run [C:\\KAVRIN]"},
        {{"-nq", "K"}, "run -n -q [K]"},
        {{"-qnC.", "K"}, "run -n -q C . [K]"},
        {{"-C.", "K"}, "run C . [K]"},
        {{"-C", "/srv", "K"}, "run C /srv [K]"},
        {{"-C=/srv", "K"}, "run C =/srv [K]"},              // what follows the letter is the value
        {{"-C", "K"}, "error: no Kavrin directory given"},  // K is the directory
        {{"--directory=x", "--directory", "y", "K"}, "run C x C y [K]"},
        {{"--backup=/b", "K"}, "run backup /b [K]"},
        {{"--backup", "/b", "K"}, "run backup /b [K]"},
        {{"--backup", "--dry-run", "K"}, "run backup --dry-run [K]"},  // the next one, whatever
        {{"--dry", "--qu", "--dos=a.conf", "K"}, "run -n -q conf a.conf [K]"},
        {{"--drive", "c:=/one", "--drive=C:=/two", "--drive", "d:=/d", "K"},
         "run drive C=/two drive D=/d [K]"},  // the last mount of a letter wins
        {{"--dosbox-conf", "a.conf", "--dosbox-conf=b.conf", "K"},
         "run conf a.conf conf b.conf [K]"},
        {{"--restore", "/b/1"}, "restore restore /b/1"},
        {{"--restore=/b/1", "-n"}, "restore -n restore /b/1"},
        {{"--", "-K"}, "run [-K]"},
        {{"-"}, "run [-]"},
        {{"/?"}, "run [/?]"},  // a path where "/?" is not the help
        {{"--help"}, "help"},
        {{"-h", "--bogus"}, "help"},  // the reading ends at the help
        {{"-nh"}, "help -n"},
        {{"--he"}, "help"},
        {{"--version", "x"}, "version"},
    });
    EXPECT_EQ(describe(parse_command_line({"/?"}, true)), "help");
    EXPECT_EQ(describe(parse_command_line({"-n", "/?", "K"}, true)), "help -n");
}

TEST(CommandLineTest, WrongCommandLinesSayWhy) {
    const std::string drive_help =
        "' for '--drive': give X:=DIR, a drive letter and a host directory";
    expect_cases({
        {{}, "error: no Kavrin directory given"},
        {{"-n", "--backup", "/b"}, "error: no Kavrin directory given"},
        {{"A", "B"},
         "error: unexpected argument 'B' after the Kavrin directory 'A'; give one "
         "directory"},
        {{"K", "--help"},
         "error: option '--help' comes after the Kavrin directory 'K'; options "
         "go before it"},
        {{"K", "B", "-n"},
         "error: option '-n' comes after the Kavrin directory 'K'; options go "
         "before it"},
        {{"--", "K", "-n"},
         "error: unexpected argument '-n' after the Kavrin directory 'K'; "
         "give one directory"},
        {{"--bogus", "K"}, "error: unrecognized option '--bogus'"},
        {{"--bogus=1", "K"}, "error: unrecognized option '--bogus=1'"},
        {{"-x", "K"}, "error: invalid option -- 'x'"},
        {{"-nx", "K"}, "error: invalid option -- 'x'"},
        {{"--backup"}, "error: option '--backup' requires an argument"},
        {{"--ba"}, "error: option '--backup' requires an argument"},
        {{"-C"}, "error: option requires an argument -- 'C'"},
        {{"-nC"}, "error: option requires an argument -- 'C'"},
        {{"--backup=", "K"}, "error: option '--backup' requires a non-empty argument"},
        {{"--dosbox-conf", "", "K"}, "error: option '--dosbox-conf' requires a non-empty argument"},
        {{"--drive", "C:/x", "K"}, "error: invalid argument 'C:/x" + drive_help},
        {{"--drive=1:=/x", "K"}, "error: invalid argument '1:=/x" + drive_help},
        {{"--drive", "C:=", "K"}, "error: invalid argument 'C:=" + drive_help},
        {{"--drive", "K"}, "error: invalid argument 'K" + drive_help},
        {{"--dry-run=yes", "K"}, "error: option '--dry-run' doesn't allow an argument"},
        {{"--d", "K"},
         "error: option '--d' is ambiguous; possibilities: '--drive' "
         "'--dosbox-conf' '--directory' '--dry-run'"},
        {{"--restore", "/b/1", "K"},
         "error: --restore takes no Kavrin directory, but 'K' was "
         "given"},
    });
}

const std::string kDosUsage =
    "\n\nUsage: kvtocvl <Kavrin directory path>\n Example: kvtocvl C:\\KAVRIN\n\n";
const std::string kTryHelp = "kvtocvl: Try 'kvtocvl --help' for more information.\n";

TEST(ProgramTest, WrongCommandLineGetsTheDosUsageAndTheReason) {
    for (const Case& c : std::vector<Case>{
             {{}, "no Kavrin directory given"},
             {{"A", "B"},
              "unexpected argument 'B' after the Kavrin directory 'A'; give one "
              "directory"},
             {{"--bogus", "A"}, "unrecognized option '--bogus'"},
             {{"--bo\x1b[2J\ngus", "A"}, "unrecognized option '--bo\\x1b[2J\\x0agus'"},
             {{"--backup"}, "option '--backup' requires an argument"},
         }) {
        testing::Board board;
        EXPECT_EQ(board.run_main(c.arguments), 1) << c.expected;
        EXPECT_EQ(board.console.output(), kDosUsage) << c.expected;
        EXPECT_EQ(board.console.errors(), "kvtocvl: " + c.expected + "\n" + kTryHelp);
    }
}

TEST(ProgramTest, HelpAndVersion) {
    testing::Board board;
    EXPECT_EQ(board.run_main({"--help"}), 0);
    const std::string help = board.console.output();
    EXPECT_EQ(help.rfind("Usage: kvtocvl [options] <Kavrin directory path>\n", 0), 0u);
    for (const char* part : {"\n  --drive X:=DIR ", "\n  -h, --help ", "\n  --version ",
                             "\nExit status:\n", "\n  2  KTRANS.DAT is empty\n", "kvtocvl(1)"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(board.console.errors(), "");
    board.console.clear();
    EXPECT_EQ(board.run_main({"-h"}), 0);
    EXPECT_EQ(board.console.output(), help) << "-h is --help";
    board.console.clear();
    EXPECT_EQ(board.run_main({"--version"}), 0);
    EXPECT_EQ(board.console.output(), "kvtocvl 1.05\n");
}

// A host path given where the board's DOS name is expected: the name to give
// instead is the one of the deepest mount holding it.
TEST(HintTest, DosNameOfAHostPath) {
    testing::Board board;
    const std::filesystem::path root = board.root();
    const vfs::HostFileSystem::Mounts mounts = {{'C', root}, {'D', root / "CVL"}};
    auto dos_name = [&](const std::filesystem::path& path) {
        return dos_name_of_host_path(platform::native::utf8_of(path), mounts);
    };
    EXPECT_EQ(dos_name_of_host_path("C:\\KAVRIN", mounts), std::nullopt);
    EXPECT_EQ(dos_name_of_host_path("KAVRIN", mounts), std::nullopt) << "relative: a DOS name";
#ifndef _WIN32  // there a host path has a drive letter, and is read as the DOS name it is
    EXPECT_EQ(dos_name(root / "KAVRIN"), "C:\\KAVRIN");
    EXPECT_EQ(dos_name(root / "KAVRIN" / ""), "C:\\KAVRIN");
    EXPECT_EQ(dos_name(root / "a" / ".." / "MAILER" / "x"), "C:\\MAILER\\x");
    EXPECT_EQ(dos_name(root), "C:\\");
    EXPECT_EQ(dos_name(root / "CVL" / "FIDO"), "D:\\FIDO") << "the deepest mount";
    EXPECT_EQ(dos_name(root.parent_path() / "elsewhere"), std::nullopt);
#else
    EXPECT_EQ(dos_name(root / "KAVRIN"), std::nullopt);
#endif
}

// After a failed run, the hints that may help, one line each.
TEST(HintTest, FailedRunsSayWhatToGiveInstead) {
    testing::Board board;
    board.copy_tree(std::filesystem::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
    const std::string root = board.root().string();
    const std::string mailer = platform::native::utf8_of(board.root() / "KAVRIN");
#ifndef _WIN32
    EXPECT_EQ(board.run_main({"-n", "--drive", "C:=" + root, mailer}), 1);
    EXPECT_NE(board.console.errors().find("kvtocvl: the Kavrin directory " + mailer +
                                          " is a host path, which the board's DOS names do not "
                                          "reach; give it as the board names it: C:\\KAVRIN\n"),
              std::string::npos)
        << board.console.errors();
    board.console.clear();
#endif
    EXPECT_EQ(board.run_main({"-n", "--drive", "C:=" + root, "C:\\KAVRIN"}), 0);
    EXPECT_EQ(board.console.errors().find("host path"), std::string::npos);
    EXPECT_EQ(board.console.errors().find("CORVALE.DAT"), std::string::npos);
    board.console.clear();
    EXPECT_EQ(kvtocvl_main({"-n", "--drive", "C:=" + root, "C:\\KAVRIN"}, board.root(),
                           board.console, board.memory),
              1);
    EXPECT_NE(board.console.errors().find("kvtocvl: there is no CORVALE.DAT in " +
                                          platform::native::utf8_of(board.root()) +
                                          ": run kvtocvl in the board's main directory (the one "
                                          "that holds CORVALE.DAT), or name that directory with "
                                          "-C DIR\n"),
              std::string::npos)
        << board.console.errors();
}

// The options a --help text lists: the words that begin with '-' in the
// first column of its option lines ("  -C DIR, --directory DIR  ...").
std::set<std::string> options_of_help(const std::string& help) {
    std::set<std::string> options;
    std::istringstream lines(help);
    std::string line;
    const std::regex option(R"((^|[ ,])(--?[A-Za-z][-A-Za-z]*|--)(?=[ ,=]|$))");
    while (std::getline(lines, line)) {
        if (line.rfind("  -", 0) != 0) {
            continue;
        }
        std::string names = line.substr(2, line.find("  ", 2) - 2);
        for (auto match = std::sregex_iterator(names.begin(), names.end(), option);
             match != std::sregex_iterator(); ++match) {
            options.insert((*match)[2]);
        }
    }
    return options;
}

// The options a manual page gives an entry of their own: the words that
// begin with '-' in the line after each .TP, with man's escapes taken out.
std::set<std::string> options_of_manual_page(const std::string& page) {
    std::set<std::string> options;
    std::istringstream lines(page);
    std::string line;
    bool heading = false;
    const std::regex option(R"((^|[ ,"])(--?[A-Za-z][-A-Za-z]*|--)(?=[ ,="]|$))");
    while (std::getline(lines, line)) {
        if (heading) {
            std::string plain = std::regex_replace(line, std::regex(R"(\\-)"), "-");
            plain = std::regex_replace(plain, std::regex(R"(\\f[BIRP])"), " ");
            plain = std::regex_replace(plain, std::regex(R"(^\.[A-Z]+ )"), " ");
            for (auto match = std::sregex_iterator(plain.begin(), plain.end(), option);
                 match != std::sregex_iterator(); ++match) {
                options.insert((*match)[2]);
            }
        }
        heading = line.rfind(".TP", 0) == 0;
    }
    return options;
}

std::string text_of(const std::string& relative) {
    std::ifstream in(std::filesystem::path(KVTOCVL_SOURCE_DIR) / relative, std::ios::binary);
    EXPECT_TRUE(in) << relative;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void expect_listed(const std::set<std::string>& options, const std::set<std::string>& listed,
                   const std::string& where) {
    for (const std::string& option : options) {
        EXPECT_EQ(listed.count(option), 1u) << option << " is not in " << where;
    }
}

// Every option of --help has its entry in the manual page and the README,
// and every option of kvtocvl-dump --help its entry in the dumper's page.
TEST(ManualPageTest, EveryOptionOfHelpHasItsEntry) {
    std::set<std::string> options = options_of_help(kHelp);
    for (const char* option :
         {"--drive", "--dosbox-conf", "-C", "--directory", "-n", "--dry-run", "--backup",
          "--restore", "-q", "--quiet", "-h", "--help", "--version", "--"}) {
        EXPECT_EQ(options.count(option), 1u) << option << " is not read from --help";
    }
    expect_listed(options, options_of_manual_page(text_of("docs/kvtocvl.1")), "docs/kvtocvl.1");

    // The README's usage block lists them as --help does.
    const std::string readme = text_of("README.md");
    const std::size_t usage = readme.find("\n## Usage\n\n```\n");
    ASSERT_NE(usage, std::string::npos) << "README.md has no usage block";
    const std::size_t end = readme.find("\n```\n", usage + 14);
    expect_listed(options, options_of_help(readme.substr(usage, end - usage)), "README.md");

    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(dump::dump_main({"--help"}, out, err), 0) << err.str();
    std::set<std::string> dump_options = options_of_help(out.str());
    EXPECT_EQ(dump_options.count("--type"), 1u) << out.str();
    expect_listed(dump_options, options_of_manual_page(text_of("docs/kvtocvl-dump.1")),
                  "docs/kvtocvl-dump.1");
}

// The text between a heading and the next one (a line that begins with
// `next`).
std::string section_of(const std::string& text, const std::string& heading,
                       const std::string& next) {
    const std::size_t start = text.find(heading);
    EXPECT_NE(start, std::string::npos) << heading;
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = text.find("\n" + next, start + heading.size());
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The statuses a section gives an entry: the first word of each line that
// `entry` matches, spaces taken out ("128 + N" is "128+N").
std::set<std::string> statuses_in(const std::string& section, const std::regex& entry) {
    std::set<std::string> statuses;
    for (auto match = std::sregex_iterator(section.begin(), section.end(), entry);
         match != std::sregex_iterator(); ++match) {
        statuses.insert(std::regex_replace((*match)[1].str(), std::regex(" "), ""));
    }
    return statuses;
}

// --help, the manual page and the README give the same exit statuses, and
// the page and the README the statuses of the stops that --help names.
TEST(ManualPageTest, EveryExitStatusIsGivenAlike) {
    const std::string help = section_of(kHelp, "\nExit status:\n", "\n");
    const std::string page = section_of(text_of("docs/kvtocvl.1"), ".SH EXIT STATUS", ".SH");
    const std::string readme = section_of(text_of("README.md"), "\n## Exit status\n", "## ");
    const std::set<std::string> statuses =
        statuses_in(help, std::regex(R"(\n  ([0-9]+(?:\+N)?)  )"));
    EXPECT_EQ(statuses, (std::set<std::string>{"0", "1", "2", "128+N"}));
    EXPECT_EQ(statuses_in(page, std::regex(R"(\n\.TP\n\.B ([0-9]+(?: \+ N)?)\n)")), statuses);
    EXPECT_EQ(statuses_in(readme, std::regex(R"(\n\| ([0-9]+(?: \+ N)?) \|)")), statuses);
    for (const char* stop : {"130", "141", "0xC000013A"}) {
        EXPECT_NE(help.find(stop), std::string::npos) << stop;
        EXPECT_NE(page.find(stop), std::string::npos) << stop << " is not in docs/kvtocvl.1";
        EXPECT_NE(readme.find(stop), std::string::npos) << stop << " is not in README.md";
    }
}

}  // namespace
}  // namespace kvtocvl
