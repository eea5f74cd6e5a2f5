// The files of the sample board, each with its entry in the registry of the
// files, named as a run on the sample board names them.
// Test support: may use every layer (links kvtocvl_app) and GoogleTest.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_registry.h"

namespace kvtocvl::testing {

struct NamedFile {
    const FileEntry* entry = nullptr;
    std::string dos_name;   // C:\CVL\FIDO\PHONEX.DAT
    std::string tree_path;  // CVL/FIDO/PHONEX.DAT: from the board's root, drive C:
};

// The sample board in the source tree, and what a run on it leaves changed.
std::filesystem::path sample_board_root();
std::filesystem::path sample_run_output_root();

// Every file the tool reads or writes on the sample board (the journal and
// the lock too, though a whole run leaves neither behind): the names composed
// by the run's own discovery of the board, PTARS.DAT in the passthrough
// directory of CVLFIDO.CFG, and the download path lists that the conference
// records name.
const std::vector<NamedFile>& sample_board_files();

// The file at `tree_path` (regardless of case), or null.
const NamedFile* sample_file_at(std::string_view tree_path);

// The file of an entry: for the download path lists the first of them.
const NamedFile& sample_file(FileId id);

}  // namespace kvtocvl::testing
