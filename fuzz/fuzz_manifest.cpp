// Fuzz target: the backup manifest's parser. When the input holds a
// checksum line, its checksum is made right for what stands before it, so
// that the lines themselves are reached. Checks that a manifest accepted
// is written back to one that reads the same.
// Fuzz targets: may use every layer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/invariant.h"
#include "platform/native_file.h"
#include "vfs/backup_file_system.h"

namespace {

using kvtocvl::vfs::BackupEntry;
using kvtocvl::vfs::BackupManifest;

bool same_ownership(const std::optional<kvtocvl::vfs::FileOwnership>& a,
                    const std::optional<kvtocvl::vfs::FileOwnership>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->mode == b->mode && a->owner == b->owner && a->group == b->group &&
                   a->modified == b->modified));
}

bool same(const BackupManifest& first, const BackupManifest& second) {
    const std::vector<BackupEntry>& a = first.entries;
    const std::vector<BackupEntry>& b = second.entries;
    if (first.version != second.version || first.directory != second.directory ||
        first.mounts != second.mounts || a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].copy != b[i].copy || a[i].existed != b[i].existed || a[i].size != b[i].size ||
            a[i].sha256 != b[i].sha256 || a[i].host_path != b[i].host_path ||
            a[i].dos_name != b[i].dos_name || a[i].after != b[i].after ||
            !same_ownership(a[i].ownership, b[i].ownership)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvtocvl;
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::string end_line = "# end sha256 ";
    std::size_t end = text.rfind(end_line);
    if (end != std::string::npos) {
        text = text.substr(0, end) + end_line + vfs::sha256_hex(text.substr(0, end)) + "\n";
    }
    Result<BackupManifest> entries = vfs::parse_manifest(text);
    if (!entries) {
        fuzzing::require(!entries.reason().empty(), "a refused manifest says why");
        return 0;
    }
    if (entries->version == 1) {
        return 0;  // written back, an older manifest takes the current form
    }
    Result<BackupManifest> again = vfs::parse_manifest(vfs::manifest_text(*entries));
    fuzzing::require(again.ok(),
                     "a manifest written back is accepted: " + (again ? "" : again.reason()));
    fuzzing::require(same(*entries, *again), "a manifest written back reads the same");
    return 0;
}
