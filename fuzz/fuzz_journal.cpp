// Fuzz target: the reader of the user files' journal, on a file in memory.
// Checks that a journal accepted names at least one file, each by a name
// that is one whole line.
// Fuzz targets: may use every layer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/invariant.h"
#include "fuzz/memory_file_system.h"
#include "users/user_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvtocvl;
    fuzzing::MemoryFileSystem fs("C:\\CVL");
    fs.add("KVTOCVL.JNL", std::string(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<vfs::File> journal = fs.open("KVTOCVL.JNL", vfs::OpenMode::read);
    std::vector<UserFileLength> files;
    if (!read_user_journal(*journal, files)) {
        return 0;
    }
    fuzzing::require(!files.empty(), "a journal names a file");
    for (const UserFileLength& file : files) {
        fuzzing::require(!file.name.empty() && file.name.find('\n') == std::string::npos,
                         "a journal's file name is one line");
    }
    return 0;
}
