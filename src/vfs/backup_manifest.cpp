// The backup manifest's text: written line by line, read back with every
// field checked and the checksum line over the rest.
// File-system layer: uses the standard library and the platform layer (host calls, Result).
#include "vfs/backup_manifest.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/native_file.h"

namespace kvtocvl::vfs {

namespace native = platform::native;
namespace fs = std::filesystem;

namespace {

// What every version's first line starts with: parse_manifest uses it to tell a manifest of an
// unknown version from a file that is no manifest.
constexpr std::string_view kHeaderStart = "# kvtocvl backup manifest ";
// Headers are matched byte for byte when read, so changing a word of one makes the manifests
// already written with it unreadable.
const char* const kHeader1 =
    "# kvtocvl backup manifest 1\n"
    "# copy\texisted\tsize\tsha256\thost path\tDOS name\n";
const char* const kHeader2 =
    "# kvtocvl backup manifest 2\n"
    "# the run's directory and drives, then copy\texisted\tsize\tsha256\tmode\towner\tgroup\t"
    "modified\tafter the run\thost path\tDOS name\n";
// Starts the last line; the checksum after it covers every byte before this marker, the header
// included.
const char* const kManifestEnd = "# end sha256 ";

// Gives one field more than there are tabs and keeps empty ones: "a\t\tb" gives three, an empty
// line one empty field. Callers may therefore read fields[0] unchecked and find a missing column
// by the count.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos;
         tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Upper-case digits are refused, as digests are written and compared in lower case.
bool is_hex_digest(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A copy must lie directly in the folder "files/": "files/0001-A.DAT" passes, while "files/",
// "files/.." and "files/a/b" do not. The backslash is refused too, since it separates directories
// on Windows.
bool is_plain_copy_name(const std::string& copy) {
    const std::string prefix = "files/";
    return copy.size() > prefix.size() && copy.rfind(prefix, 0) == 0 &&
           copy.find_first_of("/\\", prefix.size()) == std::string::npos &&
           copy.substr(prefix.size()) != "." && copy.substr(prefix.size()) != "..";
}

// Digits alone, in `base`, fitting the type.
template <typename Number>
std::optional<Number> number_of(const std::string& text, int base = 10) {
    Number value{};
    auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars takes a minus for signed types and stops quietly at the first character it cannot
    // use, so the sign and the stop are checked here: "-5" and "12a" are both refused. A number
    // too large for the type comes back as an error.
    if (text.empty() || text[0] == '-' || text[0] == '+' || error != std::errc() ||
        stop != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string field_of(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : "-";
}

// The mask drops the file type bits and leaves at most four octal digits, which fit the buffer:
// 0100644 is written as "0644".
std::string mode_field(std::uint32_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Three states: "-" while it is not known how the run left the file, "gone" when it was not there
// at the end, else "SIZE:SHA256".
std::string after_field(const std::optional<FileContent>& after) {
    if (!after) {
        return "-";
    }
    return after->exists ? std::to_string(after->size) + ":" + after->sha256 : "gone";
}

// The outer optional is empty for a malformed field; the inner one is empty for "-", a valid field
// that says the outcome is unknown.
std::optional<std::optional<FileContent>> parse_after(const std::string& text) {
    if (text == "-") {
        return std::optional<FileContent>();
    }
    if (text == "gone") {
        return std::optional<FileContent>(FileContent{});
    }
    // A second colon would land in the digest and fail its check.
    std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> size = number_of<std::uint64_t>(text.substr(0, colon));
    std::string sha256 = text.substr(colon + 1);
    if (!size || !is_hex_digest(sha256)) {
        return std::nullopt;
    }
    return std::optional<FileContent>(FileContent{true, *size, sha256});
}

// Takes the four columns mode, owner, group and modified. Nothing is returned both when no
// ownership was recorded and when the columns are bad; well_formed tells the two apart.
std::optional<FileOwnership> parse_ownership(const std::vector<std::string>& fields,
                                             bool& well_formed) {
    well_formed = true;
    // Only four dashes together mean "not recorded"; a mix of dashes and numbers fails below.
    if (fields[0] == "-" && fields[1] == "-" && fields[2] == "-" && fields[3] == "-") {
        return std::nullopt;
    }
    // Octal, as mode_field writes it: "0644" is read as 420.
    std::optional<std::uint32_t> mode = number_of<std::uint32_t>(fields[0], 8);
    std::optional<std::int64_t> owner = number_of<std::int64_t>(fields[1]);
    std::optional<std::int64_t> group = number_of<std::int64_t>(fields[2]);
    std::optional<std::int64_t> modified = number_of<std::int64_t>(fields[3]);
    if (!mode || *mode > 07777 || !owner || !group || !modified) {
        well_formed = false;
        return std::nullopt;
    }
    return FileOwnership{*mode, *owner, *group, *modified};
}

// A file line: 6 fields in version 1, 11 in version 2.
std::optional<BackupEntry> parse_entry(const std::string& line, int version) {
    std::vector<std::string> fields = split_tabs(line);
    const std::size_t count = version == 1 ? 6 : 11;
    if (fields.size() != count) {
        return std::nullopt;
    }
    // Both versions end in the host path and the DOS name, so these are counted from the end:
    // fields 4 and 5 in version 1, 9 and 10 in version 2.
    const std::string& host_path = fields[count - 2];
    const std::string& dos_name = fields[count - 1];
    if ((fields[1] != "yes" && fields[1] != "no") || host_path.empty() || dos_name.empty()) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> size = number_of<std::uint64_t>(fields[2]);
    if (!size) {
        return std::nullopt;
    }
    BackupEntry entry;
    entry.existed = fields[1] == "yes";
    entry.size = *size;
    entry.host_path = native::path_from_utf8(host_path);
    entry.dos_name = dos_name;
    if (entry.existed) {
        if (!is_plain_copy_name(fields[0]) || !is_hex_digest(fields[3])) {
            return std::nullopt;
        }
        entry.copy = fields[0];
        entry.sha256 = fields[3];
    } else if (fields[0] != "-" || fields[3] != "-" || entry.size != 0) {
        return std::nullopt;
    }
    if (version == 2) {
        bool well_formed = true;
        entry.ownership =
            parse_ownership({fields[4], fields[5], fields[6], fields[7]}, well_formed);
        std::optional<std::optional<FileContent>> after = parse_after(fields[8]);
        // Ownership is kept only for a file that existed before the run.
        if (!well_formed || !after || (!entry.existed && entry.ownership)) {
            return std::nullopt;
        }
        entry.after = *after;
    }
    // A relative path would point somewhere else depending on the directory a restore is started
    // in.
    if (!entry.host_path.is_absolute()) {
        return std::nullopt;
    }
    return entry;
}

// "directory\tPATH" or "drive\tLETTER\tPATH" of a version 2 manifest; false
// for a line that is neither.
bool parse_run_line(const std::string& line, BackupManifest& manifest, bool& well_formed) {
    std::vector<std::string> fields = split_tabs(line);
    well_formed = true;
    if (fields[0] == "directory") {
        // A second directory line is refused, because the first has already filled
        // manifest.directory.
        well_formed = fields.size() == 2 && manifest.directory.empty() && !fields[1].empty() &&
                      native::path_from_utf8(fields[1]).is_absolute();
        if (well_formed) {
            manifest.directory = native::path_from_utf8(fields[1]);
        }
        // Still true when malformed: the line is known by its first field, and the caller reports
        // it from well_formed.
        return true;
    }
    if (fields[0] == "drive") {
        // The length is tested before the letter is read; a letter listed twice is refused.
        well_formed = fields.size() == 3 && fields[1].size() == 1 && fields[1][0] >= 'A' &&
                      fields[1][0] <= 'Z' && manifest.mounts.count(fields[1][0]) == 0 &&
                      native::path_from_utf8(fields[2]).is_absolute();
        if (well_formed) {
            manifest.mounts[fields[1][0]] = native::path_from_utf8(fields[2]);
        }
        return true;
    }
    return false;
}

}  // namespace

std::string sha256_hex(const std::string& bytes) {
    native::Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    return hash.hex().value_or("");
}

// Writes version 2 whatever manifest.version says. Nothing is escaped, so names and paths must
// hold no tab or line break; BackupFileSystem::record refuses those beforehand. The columns must
// keep the order and number parse_entry expects.
std::string manifest_text(const BackupManifest& manifest) {
    std::string text = kHeader2;
    // The directory and drives go before the files, since parse_manifest stops looking for them
    // after the first file line.
    text += "directory\t" + native::utf8_of(manifest.directory) + "\n";
    for (const auto& [letter, root] : manifest.mounts) {
        text += std::string("drive\t") + letter + "\t" + native::utf8_of(root) + "\n";
    }
    for (const BackupEntry& entry : manifest.entries) {
        const std::optional<FileOwnership>& own = entry.ownership;
        text += (entry.existed ? entry.copy : "-") + "\t" + (entry.existed ? "yes" : "no") + "\t" +
                std::to_string(entry.size) + "\t" + (entry.existed ? entry.sha256 : "-") + "\t" +
                (own ? mode_field(own->mode) : "-") + "\t" +
                field_of(own ? std::optional(own->owner) : std::nullopt) + "\t" +
                field_of(own ? std::optional(own->group) : std::nullopt) + "\t" +
                field_of(own ? std::optional(own->modified) : std::nullopt) + "\t" +
                after_field(entry.after) + "\t" + native::utf8_of(entry.host_path) + "\t" +
                entry.dos_name + "\n";
    }
    return text + kManifestEnd + sha256_hex(text) + "\n";
}

Result<BackupManifest> parse_manifest(const std::string& text) {
    // The last marker counts, as a name further up could hold the same text.
    std::size_t end = text.rfind(kManifestEnd);
    const bool first = text.rfind(kHeader1, 0) == 0;
    const bool second = text.rfind(kHeader2, 0) == 0;
    // Checked before the checksum, so that a newer version is reported as such and not as damage.
    if (!first && !second) {
        return fail(text.rfind(kHeaderStart, 0) == 0
                        ? "it is a kvtocvl backup manifest of a version this kvtocvl does not know"
                        : "it is not a kvtocvl backup manifest");
    }
    // A known header stands at the start, so a marker that was found has a character before it; it
    // must begin a line of its own.
    if (end == std::string::npos || text[end - 1] != '\n') {
        return fail("it is cut short (it has no checksum line)");
    }
    std::string body = text.substr(0, end);
    std::string trailer = text.substr(end + std::strlen(kManifestEnd));
    // Compared whole, so anything after the checksum's line break is refused as well.
    if (trailer != sha256_hex(body) + "\n") {
        return fail("its checksum line does not match its contents");
    }
    BackupManifest manifest;
    manifest.version = first ? 1 : 2;
    const std::size_t header = std::strlen(first ? kHeader1 : kHeader2);
    std::size_t number = 2;
    for (std::size_t at = header; at < body.size();) {
        // Always finds a line break: the body was checked to end in one.
        std::size_t stop = body.find('\n', at);
        std::string line = body.substr(at, stop - at);
        at = stop + 1;
        ++number;
        bool well_formed = true;
        // After the first file line, a directory or drive line is read as a file line and fails on
        // its number of fields.
        if (manifest.version == 2 && manifest.entries.empty() &&
            parse_run_line(line, manifest, well_formed)) {
            if (!well_formed) {
                return fail("line " + std::to_string(number) +
                            " does not name a directory: " + line);
            }
            continue;
        }
        std::optional<BackupEntry> entry = parse_entry(line, manifest.version);
        if (!entry) {
            return fail("line " + std::to_string(number) + " cannot be read: " + line);
        }
        manifest.entries.push_back(std::move(*entry));
    }
    // Version 1 has no directory line, so its manifests are returned with the directory empty.
    if (manifest.version == 2 && manifest.directory.empty()) {
        return fail("it does not name the directory its run ran in");
    }
    return manifest;
}

}  // namespace kvtocvl::vfs
