// The DOSBox configuration reader over a table of real-looking files: sections,
// comments, CR LF, quoted paths, imgmount, the later file and --drive winning,
// and the directory the drive changes and `cd` lines leave.
// May use platform and tests/support.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app/dosbox_config.h"
#include "support/board.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;

using Drives = std::map<char, DriveOutcome>;

DosboxHost sysop_host() {
    static const std::set<fs::path> directories = {"/home/sysop/dos/bbs",
                                                   "/srv/board with spaces",
                                                   "/cd",
                                                   "/srv/files",
                                                   "/home/sysop/work/dos/bbs",
                                                   "/a",
                                                   "/b",
                                                   "/home/sysop"};
    return DosboxHost{"/home/sysop", "/home/sysop/work",
                      [](const fs::path& path) { return directories.count(path) != 0; }};
}

// Windows spells a joined path with backslashes: there the separators of
// messages and parts compare alike.
std::string host_spelling(std::string text) {
#ifdef _WIN32
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
#endif
    return text;
}

// Every message must contain its part, in order.
void expect_messages(const std::vector<std::string>& messages,
                     const std::vector<std::string>& parts, const std::string& name) {
    ASSERT_EQ(messages.size(), parts.size()) << name << ": " << ::testing::PrintToString(messages);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_NE(host_spelling(messages[i]).find(host_spelling(parts[i])), std::string::npos)
            << name << ": " << messages[i] << " lacks " << parts[i];
    }
}

TEST(DosboxConfigTest, MountsOfRealLookingFiles) {
    struct Case {
        std::string name;
        std::string text;
        Drives drives;
        std::vector<std::string> messages;
    };
    const std::string sections =
        "# This is the configuration file for DOSBox 0.74-3.\n"
        "[sdl]\nfullscreen=false\noutput=opengl\n\n"
        "[dosbox]\nmachine=svga_s3\nmemsize=16\n\n"
        "[cpu]\ncore=auto\ncycles=auto\n\n";
    for (const Case& c : std::vector<Case>{
             {"usual file, autoexec last",
              sections + "[autoexec]\n# Lines in this section will be run at startup.\n"
                         "mount c ~/dos/bbs\nc:\ncd \\cvl\nbbs.bat\n",
              {{'C', fs::path("/home/sysop/dos/bbs")}},
              {}},
             {"autoexec first, other sections after, no mount outside autoexec",
              "[autoexec]\nmount c ~/dos/bbs\n\n[dosbox]\nmount d /cd\n[serial]\nserial1=modem\n",
              {{'C', fs::path("/home/sysop/dos/bbs")}},
              {}},
             {"CR LF lines, quotes, options, several mounts",
              "[sdl]\r\nfullscreen=false\r\n[AutoExec]\r\n"
              "MOUNT C \"/srv/board with spaces\"\r\n"
              "@mount d /cd -t cdrom -label BBSCD\r\n"
              "mount -t dir e: /srv/files -freesize 1024\r\n"
              "  @echo off\r\n",
              {{'C', fs::path("/srv/board with spaces")},
               {'D', fs::path("/cd")},
               {'E', fs::path("/srv/files")}},
              {}},
             {"comments and remarks are not mounts",
              "[autoexec]\n# mount f /a\n; mount g /a\nrem mount h /a\n:: mount i /a\n"
              "echo mount j /a\n  # mount l /a\n\t#mount m /a\nmount k /b\n",
              {{'K', fs::path("/b")}},
              {}},
             {"disk images and boot drives",
              "[autoexec]\nmount c /a\nimgmount d /iso/bbs.iso -t iso\n"
              "imgmount 2 /img/hdd.img -size 512,63,16,142 -t hdd\n",
              {{'C', fs::path("/a")}, {'D', std::nullopt}},
              {"conf:3: drive D: is a disk image (imgmount)"}},
             {"what is not a directory stays unmounted",
              "[autoexec]\nmount c /a\nmount f /srv/missing\nmount g C:\\DOS\n",
              {{'C', fs::path("/a")}, {'F', std::nullopt}, {'G', std::nullopt}},
#ifdef _WIN32
              {"conf:3: drive F: would mount /srv/missing, which is not a directory",
               "conf:4: drive G: would mount C:\\DOS, which is not a directory"}},
#else
              {"conf:3: drive F: would mount /srv/missing, which is not a directory",
               "conf:4: drive G: mounts the relative directory C:\\DOS",  // a Windows path
               "conf:4: drive G: would mount /home/sysop/work/C:\\DOS, which is not a directory"}},
#endif
             {"a relative directory is taken from the current directory",
              "[autoexec]\nmount c dos/bbs\n",
              {{'C', fs::path("/home/sysop/work/dos/bbs")}},
              {"conf:2: drive C: mounts the relative directory dos/bbs, taken from the current "
               "directory as /home/sysop/work/dos/bbs"}},
             {"the first mount of a letter holds, mount -u frees it",
              "[autoexec]\nmount c /a\nmount c /b\nimgmount c /x.img\nmount -u c\nmount c /b\n"
              "mount d /missing\nmount d /a\n",
              {{'C', fs::path("/b")}, {'D', fs::path("/a")}},
              {"conf:3: drive C: is already mounted on line 2", "conf:4: drive C: is already",
               "conf:7: drive D: would mount /missing"}},
             {"unquoted spaces, no directory, no drive letter",
              "[autoexec]\nmount c /srv/board with spaces\nmount d\nmount cd /a\nmount\n",
              {{'C', std::nullopt}},
              {"conf:2: mount of drive C: has more than one directory",
               "conf:3: mount of drive D: names no directory",
               "conf:4: mount of 'cd', which is not a drive letter",
               "conf mounts no directory in its [autoexec] section"}},
             {"home itself", "[autoexec]\nmount c ~\n", {{'C', fs::path("/home/sysop")}}, {}},
             {"relative with a trailing separator",
              "[autoexec]\nmount c ./dos/bbs/\n",
              {{'C', fs::path("/home/sysop/work/dos/bbs")}},
              {"as /home/sysop/work/dos/bbs"}},
             {"no autoexec section",
              sections,
              {},
              {"conf has no [autoexec] section; it mounts no drive"}},
             {"autoexec without a mount",
              sections + "[autoexec]\nc:\ncd \\cvl\n",
              {},
              {"conf mounts no directory in its [autoexec] section"}},
             {"last line without a line end",
              "[autoexec]\nmount c /a",
              {{'C', fs::path("/a")}},
              {}},
         }) {
        DosboxConfig config = parse_dosbox_config(c.text, "conf", sysop_host());
        EXPECT_EQ(config.drives, c.drives) << c.name;
        expect_messages(config.messages, c.messages, c.name);
    }
}

// Where DOSBox stands once [autoexec] has run: its last drive change, in
// the directory the `cd` lines left on that drive, as DOS takes them.
TEST(DosboxConfigTest, DirectoryTheAutoexecLeaves) {
    struct Case {
        std::string autoexec;
        std::string directory;
    };
    for (const Case& c : std::vector<Case>{
             {"mount c /a\nc:\ncd \\bbs\ncd cvl\nbbs.bat\n", "C:\\bbs\\cvl"},
             {"mount c /a\ncd \\bbs\n", ""},  // still on DOSBox's own drive
             {"mount c /a\nmount d /b\nd:\ncd \\x\nc:\ncd\\bbs\\cvl\ncd..\n", "C:\\bbs"},
             {"@c:\r\n@CD \\BBS\r\n", "C:\\BBS"},
             {"C:\ncd d:\\files\ncd /bbs/./cvl/\nchdir ..\\cvl2\n", "C:\\bbs\\cvl2"},
             {"c:\n# d:\n  # cd \\nowhere\ncd \\cvl\ncdrom\ncd\ncd c:\nrem cd x\n", "C:\\cvl"},
             {"c:\ncd \\..\\..\\bbs\n", "C:\\bbs"},  // ".." at the root stays there
             {"c:\ncd \\cvl\n[serial]\nd:\ncd \\x\n", "C:\\cvl"},
             {"d:\ncd \\x\nc:\nd:\n", "D:\\x"},  // each drive keeps its directory
             {"c:\nz:\n", "Z:\\"},
         }) {
        DosboxConfig config =
            parse_dosbox_config("[autoexec]\n" + c.autoexec, "conf", sysop_host());
        EXPECT_EQ(config.start_directory, c.directory) << c.autoexec;
    }
}

TEST(DosboxConfigTest, MessagesNameTheFileAndLine) {
    DosboxConfig config = parse_dosbox_config("[autoexec]\r\nimgmount d /iso/bbs.iso -t iso\r\n",
                                              "/home/sysop/.dosbox/bbs.conf", sysop_host());
    EXPECT_EQ(config.messages,
              (std::vector<std::string>{
                  "/home/sysop/.dosbox/bbs.conf:2: drive D: is a disk image (imgmount), which "
                  "this tool cannot read; drive D: stays unmounted",
                  "/home/sysop/.dosbox/bbs.conf mounts no directory in its [autoexec] section"}));
}

TEST(DosboxConfigTest, TheLaterFileWinsPerLetter) {
    DosboxHost host = sysop_host();
    Drives drives;
    merge_dosbox_config(
        drives,
        parse_dosbox_config("[autoexec]\nmount c /a\nmount d /cd\nmount e /a\n", "first", host));
    merge_dosbox_config(
        drives, parse_dosbox_config("[autoexec]\nmount c /b\nimgmount d /x.iso\nmount -u e\n",
                                    "second", host));
    EXPECT_EQ(drives, (Drives{{'C', fs::path("/b")}, {'D', std::nullopt}, {'E', std::nullopt}}));
}

TEST(DosboxConfigTest, HostTextOrWhyNot) {
    std::string error;
    fs::path directory = fs::temp_directory_path();
    EXPECT_FALSE(read_host_text(directory / "kvtocvl-no-such-file.conf", error).has_value());
    EXPECT_EQ(error, "does not exist");
    EXPECT_FALSE(read_host_text(directory, error).has_value());
    EXPECT_EQ(error, "is a directory");

    // A configuration far larger than any real one is refused, not read whole.
    testing::Board board;
    const fs::path large = board.host("LARGE.CONF");
    for (std::size_t size : {std::size_t{1024 * 1024}, std::size_t{1024 * 1024 + 1}}) {
        {
            std::ofstream out(large, std::ios::binary | std::ios::trunc);
            out << "[autoexec]\n" << std::string(size - 11, '#');
        }
        std::optional<std::string> text = read_host_text(large, error);
        EXPECT_EQ(text.has_value(), size == 1024 * 1024) << size;
        if (!text) {
            EXPECT_EQ(error, "is longer than 1 MiB, more than any DOSBox configuration");
        }
    }
#ifndef _WIN32
    EXPECT_FALSE(read_host_text("/dev/zero", error).has_value());
    EXPECT_EQ(error, "is longer than 1 MiB, more than any DOSBox configuration");
#endif
}

}  // namespace
}  // namespace kvtocvl
