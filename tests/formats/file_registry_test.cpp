// The registry of the files: every file of the sample board and of a run's
// output has its entry and lies where the entry says, every entry but the
// tool's own bookkeeping has its file there, and the lookups by name.
// Formats tests; the sample board's names come from tests/support.
#include "formats/file_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/sample_files.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;
using testing::sample_board_files;
using testing::sample_file_at;

// The one file of the sample board that is no file of the tool's: it keeps the
// empty passthrough directory in the repository.
constexpr const char* kPlaceholder = "CVL/FIDO/PASSTHRU/README.TXT";

std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files.insert(fs::relative(entry.path(), root).generic_string());
        }
    }
    return files;
}

// Adding a file the tool reads or writes means adding its registry entry:
// the sample board and the golden files of a run on it show the new file,
// and this test names it until its entry is there.
TEST(FileRegistry, EveryFileOfTheSampleBoardAndOfARunHasItsEntry) {
    const std::set<std::string> before = files_under(testing::sample_board_root());
    const std::set<std::string> after = files_under(testing::sample_run_output_root());
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    for (const std::set<std::string>* tree : {&before, &after}) {
        for (const std::string& path : *tree) {
            if (path == kPlaceholder) {
                continue;
            }
            const testing::NamedFile* file = sample_file_at(path);
            EXPECT_NE(file, nullptr)
                << path
                << " has no entry in the registry of the files (src/formats/file_registry.cpp)"
                << " or does not lie where its entry says";
            if (file == nullptr || tree != &after) {
                continue;
            }
            const FileRole role = file->entry->role;
            EXPECT_TRUE(role == FileRole::table || role == FileRole::user_file ||
                        role == FileRole::changed_in_place)
                << path << " is changed by a run, but its entry says the tool only reads it";
            if (before.count(path) == 0) {
                EXPECT_EQ(role, FileRole::table) << path << " is created by a run";
            }
        }
    }
}

TEST(FileRegistry, EveryEntryButTheToolsOwnHasAFileInTheSample) {
    const std::set<std::string> before = files_under(testing::sample_board_root());
    const std::set<std::string> after = files_under(testing::sample_run_output_root());
    for (const FileEntry& entry : registered_files()) {
        if (entry.role == FileRole::bookkeeping) {
            continue;
        }
        bool found = false;
        for (const testing::NamedFile& file : sample_board_files()) {
            found = found || (file.entry == &entry && (before.count(file.tree_path) != 0 ||
                                                       after.count(file.tree_path) != 0));
        }
        EXPECT_TRUE(found) << entry.name() << ": the sample board shows no such file";
    }
}

TEST(FileRegistry, RecordTypesAreTheirFieldTables) {
    for (const FileEntry& entry : registered_files()) {
        if (entry.record.layout == nullptr) {
            EXPECT_TRUE(entry.layout == FileLayout::text || entry.layout == FileLayout::empty ||
                        entry.layout == FileLayout::passthru)
                << entry.name();
            continue;
        }
        const RecordLayout& fields = entry.record.layout();
        if (entry.record.size != 0) {
            EXPECT_EQ(fields.size, entry.record.size) << entry.name();
        }
        if (!entry.record.name.empty()) {
            EXPECT_EQ(fields.name, entry.record.name) << entry.name();
        }
        EXPECT_EQ(entry.has_fixed_records(),
                  entry.layout == FileLayout::records || entry.layout == FileLayout::table)
            << entry.name();
    }
}

TEST(FileRegistry, FilesFoundByNameAndCountedInRecords) {
    struct Case {
        const char* name;
        const FileEntry* entry;
    };
    const Case cases[] = {
        {"C:\\CVL\\FIDO\\AREAS.IDX", &file_entry(FileId::areas_idx)},
        {"c:/cvl/fido/areas.dat", &file_entry(FileId::areas_dat)},
        {"E:PHONEX.DAT", &file_entry(FileId::phonex_dat)},
        {"C:\\CVL\\CNAMES.ADD", &file_entry(FileId::conference_types)},
        {"cnames.@@@", &file_entry(FileId::conference_records)},
        {"C:\\BBS\\KVTOCVL.JNL", &file_entry(FileId::journal)},
        {"C:\\CVL\\USERS", nullptr},  // the board names its users files
        {"C:\\CVL\\CNAMES.ADDX", nullptr},
        {"C:\\CVL\\AREAS.DAT\\X", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_entry_named(c.name), c.entry) << c.name;
    }
    const FileEntry& areas = file_entry(FileId::areas_dat);
    EXPECT_EQ(areas.header_size(), 2u);
    EXPECT_EQ(areas.record_count(2 + 3 * 81 + 80), 3u);
    EXPECT_EQ(areas.record_count(1), 0u);
    const FileEntry& types = file_entry(FileId::conference_types);
    EXPECT_EQ(types.record_count(3 * 256), 3u);
    EXPECT_FALSE(file_entry(FileId::ptars_dat).has_fixed_records());
    EXPECT_FALSE(file_entry(FileId::users_info).has_fixed_records());
}

TEST(FileRegistry, NamesComposedFromTheirPlaces) {
    const FileNames names(FilePlaces{"C:\\KAVRIN\\", "E:\\FIDO\\", "C:\\BBS\\", "C:\\CVL\\CNAMES",
                                     "C:\\BBS\\USERS", "D:\\INF\\USERS.INF"});
    EXPECT_EQ(names[FileId::kechoasn_dat], "C:\\KAVRIN\\KECHOASN.DAT");
    EXPECT_EQ(names[FileId::areas_idx], "E:\\FIDO\\AREAS.IDX");
    EXPECT_EQ(names[FileId::cvlfido_cfg], "E:\\FIDO\\CVLFIDO.CFG");
    EXPECT_EQ(names[FileId::cvlndx_z], "C:\\BBS\\CVLNDX.Z");
    EXPECT_EQ(names[FileId::journal], "C:\\BBS\\KVTOCVL.JNL");
    EXPECT_EQ(names[FileId::conference_records], "C:\\CVL\\CNAMES.@@@");
    EXPECT_EQ(names[FileId::conference_types], "C:\\CVL\\CNAMES.ADD");
    EXPECT_EQ(names[FileId::users], "C:\\BBS\\USERS");
    EXPECT_EQ(names[FileId::users_info], "D:\\INF\\USERS.INF");
    EXPECT_EQ(names[FileId::corvale_dat], "CORVALE.DAT");
    EXPECT_EQ(names[FileId::lock], "KVTOCVL.LCK");
    // Known only when their step reads their place.
    EXPECT_EQ(names[FileId::ptars_dat], "");
    EXPECT_EQ(names[FileId::download_paths], "");
    EXPECT_EQ(joined_name(FileId::ptars_dat, "C:\\PASS\\"), "C:\\PASS\\PTARS.DAT");
}

}  // namespace
}  // namespace kvtocvl
