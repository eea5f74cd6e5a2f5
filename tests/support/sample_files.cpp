// The files of the sample board by registry entry, named by the board's own
// configuration as a run names them.
// Test support: may use every layer (links kvtocvl_app) and GoogleTest.
#include "support/sample_files.h"

#include <gtest/gtest.h>

#include "formats/text_fields.h"
#include "platform/ascii.h"
#include "support/board.h"

namespace kvtocvl::testing {

namespace fs = std::filesystem;

namespace {

// A DOS name on the board's drive C: or relative to its main directory
// C:\CVL, as a path from the board's root.
std::string tree_path_of(const std::string& dos_name) {
    std::string path = dos_name;
    if (path.size() >= 2 && path[1] == ':') {
        path.erase(0, 2);
        if (!path.empty() && (path[0] == '\\' || path[0] == '/')) {
            path.erase(0, 1);
        }
    } else {
        path = "CVL\\" + path;
    }
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

void add(std::vector<NamedFile>& files, FileId id, const std::string& dos_name) {
    files.push_back(NamedFile{&file_entry(id), dos_name, tree_path_of(dos_name)});
}

std::vector<NamedFile> find_sample_board_files() {
    // This copy of the board goes away on return; the result keeps its own strings and points only
    // to registry entries.
    Board board;
    board.copy_tree(sample_board_root());
    const RunContext& ctx = board.context();
    std::vector<NamedFile> files;
    for (const FileEntry& entry : registered_files()) {
        if (!ctx.file_names[entry.id].empty()) {
            add(files, entry.id, ctx.file_names[entry.id]);
        }
    }
    const Bytes cvlfido = board.read(tree_path_of(ctx.fidocvl_path));
    const auto directories = record_from<DIRECTORIES_1522>(cvlfido, 2);
    add(files, FileId::ptars_dat,
        joined_name(FileId::ptars_dat, field_text(directories.passthrough)));

    const Bytes conferences = board.read(tree_path_of(ctx.file_names[FileId::conference_records]));
    // The record size is the file's first two bytes, low byte first: 0x2C 0x01 gives 300.
    const std::size_t record_size = conferences.at(0) | (conferences.at(1) << 8);
    // Steps by the size the file states, not by sizeof(cvlconftype). With size 300 and 602 bytes,
    // records start at 2 and 302; an incomplete record at the end is left out.
    for (std::size_t at = 2; at + record_size <= conferences.size(); at += record_size) {
        std::string list = field_text(record_from<cvlconftype>(conferences, at).PthNameLoc);
        if (!list.empty()) {
            // Conferences that name the same list each add an entry, so an id or a path can occur
            // more than once.
            add(files, FileId::download_paths, list);
        }
    }
    return files;
}

}  // namespace

fs::path sample_board_root() {
    return fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board";
}

fs::path sample_run_output_root() {
    return fs::path(KVTOCVL_SOURCE_DIR) / "tests" / "app" / "data" / "sample_after";
}

const std::vector<NamedFile>& sample_board_files() {
    // Built on the first call and kept until the program ends, so the pointers and references the
    // lookups below hand out stay valid.
    static const std::vector<NamedFile> files = find_sample_board_files();
    return files;
}

const NamedFile* sample_file_at(std::string_view tree_path) {
    for (const NamedFile& file : sample_board_files()) {
        if (platform::equal_ignoring_case(file.tree_path, tree_path)) {
            return &file;
        }
    }
    return nullptr;
}

const NamedFile& sample_file(FileId id) {
    for (const NamedFile& file : sample_board_files()) {
        if (file.entry->id == id) {
            return file;
        }
    }
    // A missing entry throws, so callers need no null check, unlike with sample_file_at().
    throw std::logic_error("the sample board has no file of entry " +
                           std::string(file_entry(id).name()));
}

}  // namespace kvtocvl::testing
