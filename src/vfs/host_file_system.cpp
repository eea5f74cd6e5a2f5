// The host file system: DOS name resolution, host files and the
// atomic replacement of a finished file.
// File-system layer: uses the standard library and the platform layer (host calls in
// native_file.h).
#include "vfs/host_file_system.h"

#include "platform/ascii.h"

#include "platform/native_calls.h"
#include "platform/native_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

namespace kvtocvl::vfs {

namespace native = platform::native;
using platform::ascii_upper;
using platform::Console;
using platform::is_ascii_letter;
using platform::to_ascii_upper;

namespace fs = std::filesystem;

namespace {

// The stream buffer of files read on without seeking.
constexpr std::size_t kLargeBufferSize = std::size_t{64} << 10;
// The blocks that files written from start to end, and appends, are handed
// to the host in, each ending at a multiple of its size in the file: the
// host's page cache takes whole aligned blocks at about half the cost of the
// same bytes in smaller pieces that straddle its pages.
constexpr std::size_t kWriteBlock = std::size_t{256} << 10;
// How much a durable file takes before its writeback is started.
constexpr std::uint64_t kWritebackStep = std::uint64_t{2} << 20;

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::vector<std::string> components_of(const std::string& rest) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : rest) {
        if (is_separator(c)) {
            if (!part.empty()) {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) {
        parts.push_back(part);
    }
    return parts;
}

std::string folded(std::string name) {
    to_ascii_upper(name);
    return name;
}

// The file system's set of directories to sync, as a replacement sees it:
// gone once the file system is.
using UnsyncedDirectories = std::weak_ptr<std::set<fs::path>>;

// Every call to the stream goes through `calls`, so that tests can fail it.
class HostFile : public File {
  public:
    HostFile(native::HostCalls& calls, fs::path path)
        : calls_(calls), stream_(nullptr), path_(std::move(path)) {}
    // A replacement of `target`, written to `temporary`; its directory joins
    // `unsynced` once it is renamed into place.
    HostFile(native::HostCalls& calls, fs::path target, fs::path temporary,
             UnsyncedDirectories unsynced)
        : calls_(calls),
          stream_(nullptr),
          path_(temporary),
          target_(std::move(target)),
          temporary_(std::move(temporary)),
          unsynced_(std::move(unsynced)) {}
    HostFile(const HostFile&) = delete;

    HostFile& operator=(const HostFile&) = delete;

    // The files appended to are the board's user files: what a finished
    // append reports written is on the disk. Their appends never seek, so
    // they go to the host in blocks, from `end`, the file's size.
    void prepare_for_appending(std::uint64_t end) {
        sync_on_finish_ = true;
        write_in_blocks(end);
    }

    // A file changed in place (the conference types) is on the disk when
    // finished too: a run that ends 0 has its changes for good.
    void prepare_for_updating() { sync_on_finish_ = true; }

    // A replacement is written from its start to its end (the passthru table
    // goes back once, for its count), so it goes to the host in blocks.
    void prepare_for_replacing() { write_in_blocks(0); }

    // A seeking reader would refill a larger buffer at every seek; one that
    // only reads on saves system calls with it.
    void expect_sequential_reads() override {
        if (!used_) {
            use_large_buffer();
        }
    }

    // A replacement that is to carry this modification time when in place.
    void keep_modified_time(std::int64_t modified) { modified_ = modified; }

    // Takes the stream once nothing that may throw is left.
    void adopt(std::FILE* stream) { stream_ = stream; }

    ~HostFile() override {
        if (stream_ != nullptr) {
            (void)calls_.close(stream_, path_);
        }
        if (!temporary_.empty()) {
            std::error_code ignored;
            fs::remove(temporary_, ignored);
        }
    }

    Result<std::size_t> read(void* destination, std::size_t count) override {
        used_ = true;
        std::optional<std::size_t> delivered = calls_.read(stream_, path_, destination, count);
        if (!delivered) {
            return system_failure(errno);
        }
        return *delivered;
    }

    Status write(const void* source, std::size_t count) override {
        used_ = true;
        if (block_position_) {
            return write_blocks(static_cast<const unsigned char*>(source), count);
        }
        if (!calls_.write(stream_, path_, source, count)) {
            return remember_write_failure(errno);
        }
        return is_durable() ? keep_writeback_going(count) : Status();
    }

    Status seek(std::uint64_t offset) override {
        used_ = true;
        if (!native::seek(stream_, offset)) {
            return system_failure(errno);
        }
        if (block_position_) {
            block_position_ = offset;
        }
        return {};
    }

    Result<std::uint64_t> length() override {
        used_ = true;
        if (Status flushed = flush_writes(); !flushed) {
            return flushed.failure();
        }
        std::optional<std::uint64_t> size = native::stream_size(stream_);
        if (!size) {
            return system_failure(errno);
        }
        return *size;
    }

    Status truncate(std::uint64_t size) override {
        Result<std::uint64_t> current = length();
        if (!current) {
            return current.failure();
        }
        if (size > *current) {
            return fail("cannot cut a file of " + std::to_string(*current) + " bytes to " +
                        std::to_string(size));
        }
        if (!native::truncate(stream_, size)) {
            return system_failure(errno);
        }
        return {};
    }

    Status finish() override {
        Status done = write_error_.empty() ? put_on_disk() : fail(write_error_);
        if (!calls_.close(stream_, path_)) {
            const int code = errno;
            done = done ? Status(system_failure(code)) : done;
        }
        stream_ = nullptr;
        if (done && !temporary_.empty()) {
            done = put_in_place();
        }
        return done;
    }

  private:
    // A replacement, and an append to a user file, are on the disk when
    // finished: the journal of the user files counts on it.
    bool is_durable() const { return !temporary_.empty() || sync_on_finish_; }

    // A durable file's data goes to the disk while the run goes on, a step
    // at a time, rather than all at once when it is finished. A failure when
    // the buffer could not be written out.
    Status keep_writeback_going(std::size_t count) {
        unsent_ += count;
        if (unsent_ < kWritebackStep) {
            return {};
        }
        unsent_ = 0;
        if (Status flushed = flush_writes(); !flushed) {
            return flushed;
        }
        native::start_writeback(stream_);
        return {};
    }

    // Hands the buffered writes to the host; a failure is a write failure,
    // reported again by finish().
    Status flush_writes() {
        if (!calls_.flush(stream_, path_)) {
            return remember_write_failure(errno);
        }
        return {};
    }

    // Set up before the stream's first use; the buffer's bytes are never
    // read before they are written, so they are not cleared (nor its pages
    // touched) first.
    void use_buffer(std::size_t size) {
        large_buffer_ = std::make_unique_for_overwrite<char[]>(size);
        (void)std::setvbuf(stream_, large_buffer_.get(), _IOFBF, size);
    }
    void use_large_buffer() { use_buffer(kLargeBufferSize); }

    // Writes from file offset `position` on go to the host in blocks of
    // kWriteBlock that end where the file's blocks end.
    void write_in_blocks(std::uint64_t position) {
        use_buffer(kWriteBlock);
        block_position_ = position;
    }

    // Each piece up to the end of a block fits what is left of the stream's
    // buffer (which was last emptied at or after the start of the block), and
    // the buffer is handed to the host where the block ends.
    Status write_blocks(const unsigned char* bytes, std::size_t count) {
        while (count > 0) {
            const std::size_t room = kWriteBlock - *block_position_ % kWriteBlock;
            const std::size_t piece = std::min(count, room);
            if (!calls_.write(stream_, path_, bytes, piece)) {
                return remember_write_failure(errno);
            }
            *block_position_ += piece;
            bytes += piece;
            count -= piece;
            unsent_ += piece;
            if (piece == room) {
                if (Status ended = end_block(); !ended) {
                    return ended;
                }
            }
        }
        return {};
    }

    // A full block to the host; a durable file's writeback is started about
    // every kWritebackStep, at the end of a block.
    Status end_block() {
        if (Status flushed = flush_writes(); !flushed) {
            return flushed;
        }
        if (is_durable() && unsent_ >= kWritebackStep) {
            unsent_ = 0;
            native::start_writeback(stream_);
        }
        return {};
    }

    // The buffer handed to the host and, for a durable file, the file's data
    // on the disk.
    Status put_on_disk() {
        if (!calls_.flush(stream_, path_)) {
            return system_failure(errno);
        }
        if (is_durable() && !calls_.sync(stream_, path_)) {
            return system_failure(errno);
        }
        return {};
    }

    // A closed replacement renamed over its target, with the modification
    // time it is to keep.
    Status put_in_place() {
        if (modified_ && !native::set_modified_time(temporary_, *modified_)) {
            return system_failure(errno);
        }
        if (std::error_code error = calls_.rename(temporary_, target_)) {
            return system_failure(error);
        }
        temporary_.clear();
        if (auto unsynced = unsynced_.lock()) {
            unsynced->insert(target_.parent_path());
        } else {
            calls_.sync_directory(target_.parent_path());  // no file system is left
        }
        return {};
    }

    // The system's reason for `code`.
    static Failure system_failure(int code) {
        return system_failure(std::error_code(code, std::generic_category()));
    }
    static Failure system_failure(const std::error_code& code) {
        return fail(code.value() != 0 ? native::reason_of(code) : "input/output error");
    }

    // Keeps the first failed write's reason for finish(); this write's
    // failure.
    Failure remember_write_failure(int code) {
        Failure failure = system_failure(code);
        if (write_error_.empty()) {
            write_error_ = failure.reason;
        }
        return failure;
    }

    native::HostCalls& calls_;
    std::FILE* stream_;
    fs::path path_;  // what the stream writes to (a replacement's temporary)
    fs::path target_;
    fs::path temporary_;
    UnsyncedDirectories unsynced_;
    std::optional<std::int64_t> modified_;  // for the replacement, when kept
    bool sync_on_finish_ = false;
    std::string write_error_;   // the first failed write's reason
    bool used_ = false;         // a call has gone to the stream
    std::uint64_t unsent_ = 0;  // bytes written since the last writeback began
    // Where the next write goes in the file, when writes go to the host in
    // blocks (write_in_blocks).
    std::optional<std::uint64_t> block_position_;
    // The stream's buffer when it takes the larger one; the stream is always
    // closed before it goes (in the destructor's body or in finish()).
    std::unique_ptr<char[]> large_buffer_;
};

// A new temporary file that is closed and removed again on every way out
// until it is handed on.
class TemporaryFile {
  public:
    TemporaryFile(int descriptor, const char* name) : descriptor_(descriptor), name_(name) {}
    ~TemporaryFile() {
        if (name_ == nullptr) {
            return;
        }
        if (stream_ != nullptr) {
            std::fclose(stream_);
        } else {
            native::close_descriptor(descriptor_);
        }
        native::remove_file(name_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool open_stream() {
        stream_ = native::open_descriptor(descriptor_, "wb");
        return stream_ != nullptr;
    }
    std::FILE* release() {
        name_ = nullptr;
        return stream_;
    }

  private:
    int descriptor_;
    const char* name_;
    std::FILE* stream_ = nullptr;
};

constexpr std::string_view kReplacementMark = ".kvtocvl-";
constexpr std::size_t kUniqueLength = 6;  // the XXXXXX of mkstemp

const char* mode_string(OpenMode mode) {
    switch (mode) {
        case OpenMode::read:
            return "rb";
        case OpenMode::write:
            return "wb";
        case OpenMode::append:
            return "ab";
        case OpenMode::update:
            return "r+b";
    }
    return "rb";
}

// "cannot <what> <host path>: <the system's reason for errno `code`>".
Failure failed_on(const char* what, const fs::path& path, int code) {
    return fail(std::string("cannot ") + what + " " + native::utf8_of(path) + ": " +
                native::reason_of(std::error_code(code, std::generic_category())));
}

// A name that a replacement may have had: ".NAME.kvtocvl-XXXXXX".
bool may_be_a_replacement(const std::string& name) {
    return !name.empty() && name[0] == '.' && name.find(kReplacementMark) != std::string::npos;
}

// The name of a replacement whose name begins with `prefix`.
bool is_replacement_named(const std::string& name, const std::string& prefix) {
    return name.size() == prefix.size() + kUniqueLength && name.rfind(prefix, 0) == 0;
}

// Removes `path` when it is a regular file; whether it did.
bool remove_if_regular(const fs::path& path) {
    Result<native::FileFacts> facts = native::file_facts(path, false);
    std::error_code error;
    return facts && facts->kind == native::FileFacts::Kind::regular && fs::remove(path, error);
}

}  // namespace

std::string replacement_prefix(const std::string& file_name) {
    return "." + file_name + std::string(kReplacementMark);
}

HostFileSystem::HostFileSystem(fs::path current_directory, Mounts mounts, Console* hints,
                               native::HostCalls& calls)
    : current_directory_(std::move(current_directory)),
      mounts_(std::move(mounts)),
      hints_(hints),
      calls_(calls) {
    find_places();
}

HostFileSystem::HostFileSystem(HostPaths, fs::path current_directory, native::HostCalls& calls,
                               bool follow_links)
    : current_directory_(std::move(current_directory)),
      host_paths_(true),
      follow_links_(follow_links),
      hints_(nullptr),
      calls_(calls) {}

HostFileSystem HostFileSystem::of_host_paths(fs::path current_directory, native::HostCalls& calls,
                                             bool follow_links) {
    return HostFileSystem(HostPaths{}, std::move(current_directory), calls, follow_links);
}

HostFileSystem::~HostFileSystem() {
    sync_directories();
}

void HostFileSystem::sync_directories() {
    for (const fs::path& directory : *unsynced_directories_) {
        calls_.sync_directory(directory);
    }
    unsynced_directories_->clear();
}

// The current directory and each mount, as the host finds them once: a
// name is never resolved against a place that could not be found.
void HostFileSystem::find_places() {
    Result<fs::path> here = calls_.canonical(current_directory_);
    if (!here) {
        places_ = fail("cannot find the current directory " + native::utf8_of(current_directory_) +
                       ": " + here.reason());
        return;
    }
    here_ = *here;
    for (const auto& [letter, root] : mounts_) {
        Result<fs::path> mount = calls_.canonical(root);
        if (!mount) {
            places_ = fail(std::string("cannot find the directory of drive ") + letter + ": " +
                           mount.reason());
            return;
        }
        mount_places_[letter] = *mount;
    }
}

// The entry of `directory` that `name` stands for: the exact name when it
// exists, else the first entry equal to it but for ASCII case, else `name`.
// An existing entry comes back as the folder spells it, so that one file has
// one host path whatever case its DOS name is given in, on hosts that fold
// case too (the dry run and the backup know files by their host paths).
Result<fs::path> HostFileSystem::match_component(const fs::path& directory,
                                                 const std::string& name) {
    const fs::path given = native::path_from_utf8(name);
    if (name == "." || name == "..") {
        return directory / given;
    }
    Result<native::FileFacts> exact = calls_.stat(directory / given, false);
    if (!exact) {
        return exact.failure();
    }
    if (exact->kind != native::FileFacts::Kind::absent) {
        return directory / native::stored_name(directory / given);
    }
    // A match found before still answers while its entry is there, so the
    // directory is not read again after every change to it (this run's own
    // tables and journal change the board's directories). When that cannot
    // be told, the listing answers as it did before.
    const std::string key = folded(name);
    auto matched = matched_.find({directory.native(), key});
    if (matched != matched_.end()) {
        fs::path entry = directory / native::path_from_utf8(matched->second);
        Result<native::FileFacts> still = calls_.stat(entry, false);
        if (still && still->kind != native::FileFacts::Kind::absent) {
            return entry;
        }
        matched_.erase(matched);
    }
    Result<const Listing*> listing = listing_of(directory);
    if (!listing) {
        return listing.failure();
    }
    if (*listing != nullptr) {
        auto entry = (*listing)->entries.find(key);
        if (entry != (*listing)->entries.end()) {
            matched_[{directory.native(), key}] = entry->second;
            return directory / native::path_from_utf8(entry->second);
        }
    }
    return directory / given;
}

// The kept listing of `directory`, read anew when the directory changed
// since; nullptr when there is no such directory, a failure when it cannot
// be told what it holds.
Result<const HostFileSystem::Listing*> HostFileSystem::listing_of(const fs::path& directory) {
    Result<native::FileFacts> there = calls_.stat(directory, true);
    if (!there) {
        return there.failure();
    }
    if (there->kind != native::FileFacts::Kind::directory) {
        listings_.erase(directory.native());
        return nullptr;  // nothing is below a missing directory or a file
    }
    std::optional<native::DirectoryTimes> times = native::directory_times(directory);
    if (!times) {
        listings_.erase(directory.native());
        return fail("cannot tell when " + native::utf8_of(directory) + " changed");
    }
    auto kept = listings_.find(directory.native());
    if (kept != listings_.end() && kept->second.times == *times) {
        return &kept->second;
    }
    listings_.erase(directory.native());
    Result<std::vector<std::string>> names = native::list_directory(directory);
    if (!names) {
        return names.failure();
    }
    Listing listing;
    listing.times = *times;
    for (const std::string& entry_name : *names) {
        listing.entries.emplace(folded(entry_name), entry_name);
        if (may_be_a_replacement(entry_name)) {
            listing.leftovers.push_back(entry_name);
        }
    }
    return &(listings_[directory.native()] = std::move(listing));
}

void HostFileSystem::note_created(const fs::path& path) {
    auto kept = listings_.find(path.parent_path().native());
    if (kept != listings_.end()) {
        std::string entry_name = native::utf8_of(path.filename());
        kept->second.entries.emplace(folded(entry_name), entry_name);
    }
}

void HostFileSystem::note_removed(const fs::path& path) {
    auto kept = listings_.find(path.parent_path().native());
    if (kept == listings_.end()) {
        return;
    }
    const std::string entry_name = native::utf8_of(path.filename());
    auto entry = kept->second.entries.find(folded(entry_name));
    if (entry != kept->second.entries.end() && entry->second == entry_name) {
        kept->second.entries.erase(entry);
    }
    std::vector<std::string>& leftovers = kept->second.leftovers;
    leftovers.erase(std::remove(leftovers.begin(), leftovers.end(), entry_name), leftovers.end());
}

// The stale replacements of `target`, found in the kept listing of its
// directory (listed now when it has none, or changed since), removed.
void HostFileSystem::remove_leftovers_of(const fs::path& target) {
    Result<const Listing*> listing = listing_of(target.parent_path());
    if (!listing || *listing == nullptr) {
        remove_stale_replacements(target);  // the replacement itself will say what fails
        return;
    }
    (void)remove_leftovers_listed_in(**listing, target);
}

// The stale replacements of `target` that `listing` names, removed; how many.
std::size_t HostFileSystem::remove_leftovers_listed_in(const Listing& listing,
                                                       const fs::path& target) {
    const std::string prefix = replacement_prefix(native::utf8_of(target.filename()));
    std::vector<std::string> names;
    for (const std::string& name : listing.leftovers) {
        if (is_replacement_named(name, prefix)) {
            names.push_back(name);
        }
    }
    std::size_t removed = 0;
    for (const std::string& name : names) {
        const fs::path path = target.parent_path() / native::path_from_utf8(name);
        if (remove_if_regular(path)) {
            note_removed(path);
            ++removed;
        }
    }
    return removed;
}

// The stale replacements of a file about to be removed. Only a run cut short
// leaves them, and this run's own changes to a directory are noted in its
// kept listing, so that listing names them even when the directory's times
// moved since: a large directory is not read again for a removal.
std::size_t HostFileSystem::remove_leftovers_before_removing(const fs::path& target) {
    auto kept = listings_.find(target.parent_path().native());
    if (kept == listings_.end()) {
        return remove_stale_replacements(target);
    }
    return remove_leftovers_listed_in(kept->second, target);
}

// The deepest mount holding the current directory, and the directories
// below its root down to the current directory; outside every mount the
// root of the host path (of its drive on Windows).
HostFileSystem::Start HostFileSystem::start_of_current_directory() const {
    Start best{here_.has_root_path() ? here_.root_path() : fs::path("/"), {}, false};
    std::size_t best_length = 0;
    for (const auto& [letter, mount] : mount_places_) {
        auto [mount_end, here_end] =
            std::mismatch(mount.begin(), mount.end(), here_.begin(), here_.end());
        std::size_t length = static_cast<std::size_t>(std::distance(mount.begin(), mount.end()));
        if (mount_end == mount.end() && (!best.in_mount || length > best_length)) {
            best = Start{mounts_.at(letter), {}, true};
            for (auto part = here_end; part != here_.end(); ++part) {
                if (!part->empty()) {
                    best.below.push_back(native::utf8_of(*part));
                }
            }
            best_length = length;
        }
    }
    if (!best.in_mount) {
        for (const fs::path& part : here_.relative_path()) {
            if (!part.empty()) {
                best.below.push_back(native::utf8_of(part));
            }
        }
    }
    return best;
}

void HostFileSystem::hint_unmounted(char letter) {
    if (hints_ != nullptr && hinted_.insert(letter).second) {
        hints_->warn(std::string("drive ") + letter +
                     ": is not mounted; give it a directory with --drive " + letter + ":=DIR");
    }
}

// Outside every mount a name without a drive letter has no DOS meaning but
// a file of the current directory itself ("CORVALE.DAT", ".\USERS"): one
// that would lead elsewhere ("\srv\other\FIDO\", "..\X") is refused rather
// than taken from the host's root.
Status HostFileSystem::check_outside_mounts(const std::string& dos_name) const {
    std::vector<std::string> parts = components_of(dos_name);
    parts.erase(std::remove(parts.begin(), parts.end(), "."), parts.end());
    if (!dos_name.empty() && !is_separator(dos_name[0]) && parts.size() == 1 && parts[0] != ".." &&
        !is_separator(dos_name.back())) {
        return {};
    }
    std::string drives;
    for (const auto& [letter, root] : mounts_) {
        drives += std::string(drives.empty() ? "" : ", ") + letter + ": " + native::utf8_of(root);
    }
    return fail(
        "the name has no drive letter, and the current directory " +
        native::utf8_of(current_directory_) + " lies outside every mounted drive (" + drives +
        "); give the name with its drive letter, or run kvtocvl in a directory of a mounted drive");
}

Result<std::optional<HostFileSystem::Start>> HostFileSystem::start_for(const std::string& dos_name,
                                                                       std::string& rest) {
    bool has_drive = dos_name.size() >= 2 && dos_name[1] == ':' && is_ascii_letter(dos_name[0]);
    if (has_drive) {
        char letter = ascii_upper(dos_name[0]);
        rest = dos_name.substr(2);
        auto mount = mounts_.find(letter);
        if (mount == mounts_.end()) {
            // Where the host has drive letters, an unmounted one is its own.
            std::optional<fs::path> real_drive = native::real_drive_root(letter);
            if (!real_drive) {
                hint_unmounted(letter);
                return std::optional<Start>();
            }
            return std::optional<Start>(Start{*real_drive, {}, true});
        }
        return std::optional<Start>(Start{mount->second, {}, true});
    }
    if (!places_) {
        return places_.failure();
    }
    rest = dos_name;
    Start start = start_of_current_directory();
    if (!start.in_mount && !mounts_.empty()) {
        if (Status inside = check_outside_mounts(dos_name); !inside) {
            return inside.failure();
        }
    }
    if (!dos_name.empty() && is_separator(dos_name[0])) {
        start.below.clear();
    }
    return std::optional<Start>(std::move(start));
}

// Walks the components from the start below its root; ".." at the root stays
// there, so that no name leaves its drive.
Result<std::optional<fs::path>> HostFileSystem::locate(const std::string& dos_name) {
    if (host_paths_) {
        fs::path path = native::path_from_utf8(dos_name);
        return std::optional<fs::path>(
            path.is_absolute() || current_directory_.empty() ? path : current_directory_ / path);
    }
    std::string rest;
    Result<std::optional<Start>> start = start_for(dos_name, rest);
    if (!start) {
        return start.failure();
    }
    if (!*start) {
        return std::optional<fs::path>();
    }
    std::vector<fs::path> trail{(*start)->root};
    for (const std::string& part : (*start)->below) {
        trail.push_back(trail.back() / native::path_from_utf8(part));
    }
    for (const std::string& component : components_of(rest)) {
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            if (trail.size() > 1) {
                trail.pop_back();
            }
            continue;
        }
        Result<fs::path> matched = match_component(trail.back(), component);
        if (!matched) {
            return matched.failure();
        }
        trail.push_back(*std::move(matched));
    }
    return std::optional<fs::path>(trail.back());
}

std::optional<fs::path> HostFileSystem::resolve(const std::string& dos_name) {
    Result<std::optional<fs::path>> located = locate(dos_name);
    return located ? *located : std::nullopt;
}

Status HostFileSystem::places_found() const {
    return places_;
}

Result<fs::path> HostFileSystem::resolve_for(const char* what, const std::string& dos_name) {
    if (dos_name.empty()) {
        return fail(std::string("cannot ") + what + " a file without a name");
    }
    Result<std::optional<fs::path>> path = locate(dos_name);
    if (!path) {
        return fail(std::string("cannot ") + what + " " + dos_name + ": " + path.reason());
    }
    if (!*path) {
        return fail(std::string("cannot ") + what + " " + dos_name + ": drive " + dos_name[0] +
                    ": is not mounted");
    }
    return **path;
}

Result<std::unique_ptr<File>> HostFileSystem::open(const std::string& dos_name, OpenMode mode) {
    Result<fs::path> path = resolve_for("open", dos_name);
    if (!path) {
        return path.failure();
    }
    auto file = std::make_unique<HostFile>(calls_, *path);
    Result<std::FILE*> stream = native::open_file(*path, mode_string(mode), follow_links_);
    if (!stream) {
        return stream.failure();
    }
    file->adopt(*stream);
    if (mode == OpenMode::append) {
        // Without the size the blocks are only not aligned with the file's.
        file->prepare_for_appending(native::stream_size(*stream).value_or(0));
    }
    if (mode == OpenMode::update) {
        file->prepare_for_updating();
    }
    if (mode == OpenMode::write || mode == OpenMode::append) {
        note_created(*path);
    }
    return std::unique_ptr<File>(std::move(file));
}

Result<std::unique_ptr<File>> HostFileSystem::replace(const std::string& dos_name,
                                                      const ReplaceOptions& options) {
    Result<fs::path> target = resolve_for("replace", dos_name);
    if (!target) {
        return target.failure();
    }
    Result<native::FileFacts> there = calls_.stat(*target, true);
    if (!there) {
        return fail("cannot replace " + native::utf8_of(*target) + ": " + there.reason());
    }
    if (is_separator(dos_name.back()) || there->kind == native::FileFacts::Kind::directory) {
        return failed_on("replace", *target, EISDIR);
    }
    remove_leftovers_of(*target);
    std::string temporary_name = replacement_prefix(native::utf8_of(target->filename())) + "XXXXXX";
    std::string pattern =
        native::utf8_of(target->parent_path() / native::path_from_utf8(temporary_name));
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = native::make_temporary(name.data());
    if (descriptor < 0) {
        return failed_on("replace", *target, errno);
    }
    TemporaryFile guard(descriptor, name.data());
    std::optional<fs::path> model;
    if (!options.permissions_of.empty()) {
        model = resolve(options.permissions_of);
    }
    const bool permitted =
        options.ownership
            ? native::set_ownership(descriptor, options.ownership->mode, options.ownership->owner,
                                    options.ownership->group)
            : native::set_replacement_permissions(descriptor, *target, model.value_or(fs::path()),
                                                  options.owner_only);
    if (!permitted || !guard.open_stream()) {
        return failed_on("replace", *target, errno);
    }
    fs::path temporary = native::path_from_utf8(name.data());
    auto file = std::make_unique<HostFile>(calls_, *target, temporary, unsynced_directories_);
    if (options.ownership) {
        file->keep_modified_time(options.ownership->modified);
    }
    file->adopt(guard.release());
    file->prepare_for_replacing();
    note_created(*target);
    return std::unique_ptr<File>(std::move(file));
}

std::size_t remove_stale_replacements(const fs::path& target) {
    const std::string prefix = replacement_prefix(native::utf8_of(target.filename()));
    const fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // An unreadable directory: the replacement itself will say what fails.
    Result<std::vector<std::string>> names = native::list_directory(directory);
    std::size_t removed = 0;
    for (const std::string& name : names.value_or(std::vector<std::string>{})) {
        if (is_replacement_named(name, prefix) &&
            remove_if_regular(directory / native::path_from_utf8(name))) {
            ++removed;
        }
    }
    return removed;
}

Status HostFileSystem::rename(const std::string& from, const std::string& to) {
    Result<fs::path> source = resolve_for("rename", from);
    if (!source) {
        return source.failure();
    }
    Result<fs::path> target = resolve_for("rename", to);
    if (!target) {
        return target.failure();
    }
    std::error_code error = calls_.rename(*source, *target);
    if (error) {
        return fail("cannot rename " + native::utf8_of(*source) + " to " +
                    native::utf8_of(*target) + ": " + native::reason_of(error));
    }
    note_removed(*source);
    note_created(*target);
    return {};
}

Status HostFileSystem::remove(const std::string& dos_name) {
    Result<fs::path> path = resolve_for("remove", dos_name);
    if (!path) {
        return path.failure();
    }
    // A replacement of it that a run cut short goes with it.
    bool removed = remove_leftovers_before_removing(*path) != 0;
    std::error_code error;
    if (fs::remove(*path, error)) {
        note_removed(*path);
        removed = true;
    }
    if (removed) {
        // The journal's removal is the last step of the links.
        calls_.sync_directory(path->parent_path());
    }
    if (error) {
        return fail("cannot remove " + native::utf8_of(*path) + ": " + native::reason_of(error));
    }
    return {};
}

Result<Presence> HostFileSystem::presence(const std::string& dos_name) {
    if (dos_name.empty()) {
        return Presence{};
    }
    Result<std::optional<fs::path>> path = locate(dos_name);
    if (!path) {
        return path.failure();  // "cannot tell whether PATH exists: ..." already
    }
    if (!*path) {
        return Presence{};  // an unmounted drive holds no file, as an open finds
    }
    Result<native::FileFacts> facts = calls_.stat(**path, true);
    if (!facts) {
        return facts.failure();
    }
    switch (facts->kind) {
        case native::FileFacts::Kind::absent:
            return Presence{};
        case native::FileFacts::Kind::regular:
            return Presence{Presence::Kind::regular_file, facts->size};
        default:
            return Presence{Presence::Kind::other, 0};
    }
}

Result<std::uint64_t> HostFileSystem::free_space(const std::string& dos_name) {
    Result<fs::path> path = resolve_for("tell the free space for", dos_name);
    if (!path) {
        return path.failure();
    }
    std::optional<std::uint64_t> free = native::free_space(*path);
    if (!free) {
        return failed_on("tell the free space for", *path, errno);
    }
    return *free;
}

}  // namespace kvtocvl::vfs
