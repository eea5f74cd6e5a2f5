// Snapshots of a board tree (every file's bytes and modification time,
// every directory) and the board variants the whole-run tests share.
// Test support: may use every layer (links kvtocvl_app) and GoogleTest.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "formats/mailer_records.h"
#include "support/board.h"

namespace kvtocvl::testing {

struct EntrySnapshot {
    bool directory = false;
    std::string bytes;
    std::filesystem::file_time_type modified{};
    bool operator==(const EntrySnapshot&) const = default;
};
using TreeSnapshot = std::map<std::string, EntrySnapshot>;

inline std::string host_file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file under `root` by its relative path, with its bytes.
using FileTree = std::map<std::string, std::string>;
inline FileTree file_tree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    FileTree files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), root).generic_string()] = host_file_text(entry.path());
        }
    }
    return files;
}

// Every entry under `root` by its relative path; with `times`, files carry
// their modification times too.
inline TreeSnapshot snapshot(const std::filesystem::path& root, bool times = true) {
    namespace fs = std::filesystem;
    TreeSnapshot tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        EntrySnapshot item;
        item.directory = entry.is_directory();
        if (!item.directory) {
            item.bytes = host_file_text(entry.path());
            if (times) {
                item.modified = fs::last_write_time(entry.path());
            }
        }
        tree[fs::relative(entry.path(), root).generic_string()] = item;
    }
    return tree;
}

// The names of the entries that differ between two snapshots, for messages.
inline std::string tree_differences(const TreeSnapshot& a, const TreeSnapshot& b) {
    std::string names;
    for (const auto& [name, item] : a) {
        auto other = b.find(name);
        if (other == b.end()) {
            names += " -" + name;
        } else if (!(other->second == item)) {
            names += " ~" + name;
        }
    }
    for (const auto& [name, item] : b) {
        if (a.count(name) == 0) {
            names += " +" + name;
        }
    }
    return names;
}

inline void copy_sample_board(const Board& board) {
    namespace fs = std::filesystem;
    board.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board");
}

// A sample board, changed by `prepare` (a missing file, a refused link ...).
struct BoardCase {
    const char* name;
    std::function<void(Board&)> prepare;

    // The sample board in `board`, changed as this case says.
    void build(Board& board) const {
        copy_sample_board(board);
        prepare(board);
    }
};

// The sample board and boards on which the run fails or refuses links.
inline std::vector<BoardCase> board_cases() {
    namespace fs = std::filesystem;
    return {
        {"the sample board", [](Board&) {}},
        {"a mailer file missing in the middle of the run",
         [](Board& board) { board.remove("KAVRIN/KMAGIC.DAT"); }},
        {"the conference types file missing late in the run",
         [](Board& board) { board.remove("CVL/CNAMES.ADD"); }},
        {"a link that stands twice, refused the second time",
         [](Board& board) {
             Bytes links = board.read("KAVRIN/KECHOASN.DAT");
             Bytes first(links.begin(), links.begin() + sizeof(KAVRIN_USER));
             board.write("KAVRIN/KECHOASN.DAT", links + first);
         }},
        {"a second run: every link is already a user and the tables exist",
         [](Board& board) {
             EXPECT_EQ(board.run_main(), 0);
             board.console.clear();
         }},
        {"a link whose name is too long",
         [](Board& board) {
             Bytes links = board.read("KAVRIN/KECHOASN.DAT");
             KAVRIN_USER link = record_from<KAVRIN_USER>(links);
             link.zone = ule16(65535);
             link.net = ule16(65535);
             link.node = ule16(65535);
             link.point = ule16(65535);
             Bytes changed = bytes_of(link);
             std::copy(changed.begin(), changed.end(), links.begin());
             board.write("KAVRIN/KECHOASN.DAT", links);
         }},
        {"a full users file",
         [](Board& board) { fs::resize_file(board.host("CVL/USERS"), 65535ull * 400); }},
    };
}

}  // namespace kvtocvl::testing
