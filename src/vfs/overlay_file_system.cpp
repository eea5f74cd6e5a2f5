// The in-memory layer of a dry run: copy on write per host path over the
// file system below, and the account of what would change.
// File-system layer: uses the standard library and the platform layer (host calls in
// native_file.h).
#include "vfs/overlay_file_system.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <system_error>

#include "platform/ascii.h"
#include "platform/native_file.h"

namespace kvtocvl::vfs {

namespace native = platform::native;
using platform::equal_ignoring_case;

namespace fs = std::filesystem;

// ---- content ----

Result<std::vector<std::uint8_t>*> OverlayContent::page(std::uint64_t index, const HostRead& host) {
    // Copy on write happens here: the first write to a page fetches the host's bytes for the whole
    // of it, and later writes get the same page back, so what the run wrote earlier is not covered
    // by host bytes again.
    auto found = pages_.find(index);
    if (found != pages_.end()) {
        return &found->second;
    }
    std::vector<std::uint8_t> bytes(kPageSize, 0);
    std::uint64_t start = index * kPageSize;
    // `base_` is how many leading bytes of the host file still show through. If pages were 4096
    // bytes and `base_` 5000, page 1 would start at 4096, ask the host for 904 bytes and keep
    // zeros in the other 3192.
    if (start < base_) {
        std::size_t wanted = static_cast<std::size_t>(std::min(kPageSize, base_ - start));
        // A failed read leaves before the page is stored; a half-filled page in `pages_` would be
        // taken for good content from then on.
        if (Result<std::size_t> read = host(start, bytes.data(), wanted); !read) {
            return read.failure();
        }  // host bytes missing at its end stay zero
    }
    return &pages_.emplace(index, std::move(bytes)).first->second;
}

// Puts the bytes together piece by piece: a page the run wrote wins, then the host's bytes below
// `base_`, then zeros. Reading stores no page, so `pages_` holds just what writes have touched.
Result<std::size_t> OverlayContent::read(std::uint64_t offset, void* destination, std::size_t count,
                                         const HostRead& host) const {
    // Reading at or past the end gives 0 bytes, not a failure. The check also keeps `length_ -
    // offset` below from wrapping round.
    if (offset >= length_) {
        return 0;
    }
    std::size_t total = static_cast<std::size_t>(std::min<std::uint64_t>(count, length_ - offset));
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t done = 0;
    while (done < total) {
        std::uint64_t position = offset + done;
        std::uint64_t index = position / kPageSize;
        std::size_t in_page = static_cast<std::size_t>(position % kPageSize);
        // A piece stops at the page boundary, because the next page may come from another source.
        // With 4096-byte pages, 200 bytes from offset 4000 are read as 96 and then 104.
        std::size_t piece = std::min(total - done, static_cast<std::size_t>(kPageSize) - in_page);
        auto found = pages_.find(index);
        if (found != pages_.end()) {
            std::memcpy(out + done, found->second.data() + in_page, piece);
        } else {
            // Zeros go in first, so that a position past `base_`, or a host read that comes up
            // short, yields zeros rather than whatever the caller's buffer held.
            std::memset(out + done, 0, piece);
            if (position < base_) {
                std::size_t from_host =
                    static_cast<std::size_t>(std::min<std::uint64_t>(piece, base_ - position));
                if (Result<std::size_t> read = host(position, out + done, from_host); !read) {
                    return read.failure();
                }
            }
        }
        done += piece;
    }
    return total;
}

// Patches the bytes into private pages, one page at a time. A write beyond the end makes no pages
// for the gap; read() fills it with zeros because it lies past `base_`.
Status OverlayContent::write(std::uint64_t offset, const void* source, std::size_t count,
                             const HostRead& host) {
    const auto* in = static_cast<const std::uint8_t*>(source);
    std::size_t done = 0;
    while (done < count) {
        std::uint64_t position = offset + done;
        std::size_t in_page = static_cast<std::size_t>(position % kPageSize);
        std::size_t piece = std::min(count - done, static_cast<std::size_t>(kPageSize) - in_page);
        Result<std::vector<std::uint8_t>*> bytes = page(position / kPageSize, host);
        if (!bytes) {
            // Earlier pieces are already in their pages, so the length grows to take them in, but
            // not past the start of the piece that failed.
            length_ = std::max(length_, position);
            return bytes.failure();
        }
        std::memcpy((*bytes)->data() + in_page, in + done, piece);
        done += piece;
    }
    length_ = std::max(length_, offset + count);
    return {};
}

Status OverlayContent::truncate(std::uint64_t size) {
    if (size > length_) {
        return fail("cannot cut a file of " + std::to_string(length_) + " bytes to " +
                    std::to_string(size));
    }
    length_ = size;
    // `base_` shrinks with the file and does not grow back. Cut a 10000-byte host file to 6000 and
    // write at 9000: bytes 6000 to 8999 then read as zeros, not as the old host bytes.
    base_ = std::min(base_, size);
    // Rounding up finds the first page wholly past the new end. With 4096-byte pages and a size of
    // 6000 that is page 2; page 1 stays and is zeroed from its byte 1904 on, so that a later
    // extension does not bring old bytes back.
    pages_.erase(pages_.lower_bound((size + kPageSize - 1) / kPageSize), pages_.end());
    auto last = pages_.find(size / kPageSize);
    if (last != pages_.end()) {
        std::fill(last->second.begin() + static_cast<std::ptrdiff_t>(size % kPageSize),
                  last->second.end(), 0);
    }
    return {};
}

// `base_` must drop to 0 along with the length, or a later write would let the host's old bytes
// show through again.
void OverlayContent::clear() {
    length_ = 0;
    base_ = 0;
    pages_.clear();
}

// ---- entries and files ----

namespace {
Failure below_unreadable() {
    return fail("the file below could not be read");
}
}  // namespace

// What the run has done to one host path. `existed_before` and `size_before` are settled when the
// entry is made and describe the host; `exists`, `replaced`, `changed` and `content` follow the
// run.
struct OverlayFileSystem::Entry {
    std::string dos_name;  // the name of the first change
    fs::path path;
    bool existed_before = false;
    std::uint64_t size_before = 0;
    // A removed file keeps its entry with this set to false; without the entry, lookups would fall
    // through to the file below, which is still there.
    bool exists = true;
    // Set when the content was swapped as a whole, by opening for write, a replacement or a
    // rename. The stored pages then no longer tell which parts differ from the host.
    bool replaced = false;
    bool changed = false;
    std::size_t order = 0;
    OverlayContent content;
    // Where the host bytes under the content come from (differs from
    // dos_name only after a rename), and that file once opened.
    std::string base_name;
    std::unique_ptr<File> base_file;
    FileSystem* lower = nullptr;

    // The reader that `content` calls for host bytes it does not hold. It captures `this`, so it
    // must not outlive the entry. The file below is opened when bytes are first needed, which
    // after a rename means under the source's name.
    OverlayContent::HostRead host_read() {
        return [this](std::uint64_t offset, void* destination,
                      std::size_t count) -> Result<std::size_t> {
            if (!base_file && !base_name.empty()) {
                base_file = lower->open(base_name, OpenMode::read).value_or(nullptr);
            }
            if (!base_file) {
                return below_unreadable();  // the host file held these bytes and is gone
            }
            // One `base_file` serves all handles on the entry, so each read sets the position
            // anew.
            if (!base_file->seek(offset)) {
                return below_unreadable();
            }
            Result<std::size_t> read = base_file->read(destination, count);
            return read ? read : below_unreadable();
        };
    }
};

namespace {

using Entry = OverlayFileSystem::Entry;

// A handle on an entry: the position, mode and first write error are its own, while the content is
// shared, so handles on the same entry see each other's writes. It refers to the entry without
// owning it and must not outlive the file system.
class OverlayFile : public File {
  public:
    OverlayFile(Entry& entry, OpenMode mode) : entry_(entry), mode_(mode) {}

    Result<std::size_t> read(void* destination, std::size_t count) override {
        if (mode_ == OpenMode::append || mode_ == OpenMode::write) {
            return fail("not opened for reading");  // as on the host
        }
        Result<std::size_t> got =
            entry_.content.read(position_, destination, count, entry_.host_read());
        // A failed read counts as 0 bytes here, which leaves the position where it was for another
        // try.
        position_ += got.value_or(0);
        return got;
    }

    Status write(const void* source, std::size_t count) override {
        if (mode_ == OpenMode::read) {
            return remember(fail("not opened for writing"));
        }
        // Each append goes to the end as it is now, even after a seek or after another handle has
        // made the file longer.
        if (mode_ == OpenMode::append) {
            position_ = entry_.content.length();
        }
        // Marked before the write is tried, since a write that fails midway may already have
        // altered some pages.
        entry_.changed = true;
        if (Status written = entry_.content.write(position_, source, count, entry_.host_read());
            !written) {
            return remember(written.failure());
        }
        position_ += count;
        return {};
    }

    // Any offset is accepted, also one past the end: a read there gives 0 bytes, and a write there
    // leaves zeros in the gap.
    Status seek(std::uint64_t offset) override {
        position_ = offset;
        return {};
    }
    Result<std::uint64_t> length() override { return entry_.content.length(); }

    Status truncate(std::uint64_t size) override {
        if (mode_ == OpenMode::read) {
            return fail("not opened for writing");
        }
        Status cut = entry_.content.truncate(size);
        entry_.changed = entry_.changed || cut.ok();
        return cut;
    }

    // Nothing waits to be flushed, as writes land in the entry at once. What finish() adds is the
    // reason of the first failed write, for a caller that did not check each one.
    Status finish() override { return write_error_.empty() ? Status() : fail(write_error_); }

  private:
    // Keeps the first failed write's reason for finish(); the failure.
    Failure remember(Failure failure) {
        if (write_error_.empty()) {
            write_error_ = failure.reason;
        }
        return failure;
    }

    Entry& entry_;
    OpenMode mode_;
    std::uint64_t position_ = 0;
    std::string write_error_;
};

// A replacement: its own content, put in place of the entry on finish().
class OverlayReplacement : public File {
  public:
    using Commit = std::function<void(OverlayContent&&)>;
    // Bytes gather in this object's own content, and the name keeps showing its old file until
    // finish() runs `commit`. Dropped without finish(), a replacement leaves no trace in the
    // overlay.
    explicit OverlayReplacement(Commit commit) : commit_(std::move(commit)) {}

    Result<std::size_t> read(void* destination, std::size_t count) override {
        Result<std::size_t> got = content_.read(position_, destination, count, no_host);
        position_ += got.value_or(0);
        return got;
    }
    Status write(const void* source, std::size_t count) override {
        position_ += count;
        return content_.write(position_ - count, source, count, no_host);
    }
    Status seek(std::uint64_t offset) override {
        position_ = offset;
        return {};
    }
    Result<std::uint64_t> length() override { return content_.length(); }
    Status truncate(std::uint64_t size) override { return content_.truncate(size); }
    Status finish() override {
        // The content is moved out on the first call, so `commit_` is emptied: a second finish()
        // would otherwise put moved-from content in place of the file.
        if (commit_) {
            commit_(std::move(content_));
            commit_ = nullptr;
        }
        return {};
    }

  private:
    // A replacement starts empty: no host bytes show through.
    OverlayContent::HostRead no_host =
        [](std::uint64_t, void*, std::size_t) -> Result<std::size_t> { return std::size_t{0}; };

    Commit commit_;
    OverlayContent content_;
    std::uint64_t position_ = 0;
};

bool ends_in_separator(const std::string& name) {
    return !name.empty() && (name.back() == '\\' || name.back() == '/');
}

// Whether the host would let this run write there; a dry run fails the
// opens that a real run could not make.
bool writable(const fs::path& path) {
    return native::is_writable(path);
}

// What the host would say when it refused: "cannot open PATH: REASON".
Failure refused(const char* what, const fs::path& path, std::errc code) {
    return kvtocvl::fail(std::string("cannot ") + what + " " + native::utf8_of(path) + ": " +
                         native::reason_of(std::make_error_code(code)));
}

// A name that stands for no host path: an unmounted drive.
Failure unresolved(const char* what, const std::string& dos_name) {
    // An empty name completes the sentence by itself: "cannot open a file without a name".
    // Otherwise the result reads like "cannot open D:X.DAT: its drive is not mounted".
    return kvtocvl::fail(
        std::string("cannot ") + what + " " + dos_name +
        (dos_name.empty() ? "a file without a name" : ": its drive is not mounted"));
}

// Why a change of `path` cannot be laid over it.
Failure change_refused(const char* what, const fs::path& path) {
    // Works the reason out afterwards by asking the host: a directory, a missing file, or else
    // permission denied. When the host cannot tell whether the path exists, `error` is set and the
    // file is not reported as missing.
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return refused(what, path, std::errc::is_a_directory);
    }
    if (!fs::exists(path, error) && !error) {
        return refused(what, path, std::errc::no_such_file_or_directory);
    }
    return refused(what, path, std::errc::permission_denied);
}

}  // namespace

// ---- the file system ----

OverlayFileSystem::OverlayFileSystem(FileSystem& lower, Resolver resolve)
    : lower_(lower), resolve_(std::move(resolve)) {}

// Defined here because `Entry` is a complete type only from its definition above, and destroying
// the entries needs that.
OverlayFileSystem::~OverlayFileSystem() = default;

// Looks for the exact path first, then ignores case among files the host did not have. Entries of
// removed files are returned too, so callers have to check `exists`.
OverlayFileSystem::Entry* OverlayFileSystem::find(const fs::path& path) const {
    const std::string wanted = native::utf8_of(path);
    auto exact = entries_.find(wanted);
    if (exact != entries_.end()) {
        return exact->second.get();
    }
    // A file this run created took the name as given; a later name in
    // another case finds it, as on the host.
    for (const auto& [key, entry] : entries_) {
        if (!entry->existed_before && equal_ignoring_case(key, wanted)) {
            return entry.get();
        }
    }
    return nullptr;
}

// Asks the host whether a file could be put at `path`: the name must not be empty or end in a
// separator, and the parent must be a writable directory. It does not mind a file already there,
// which lets replace() use it as well.
bool OverlayFileSystem::can_create(const std::string& dos_name, const fs::path& path) const {
    std::error_code error;
    return !dos_name.empty() && !ends_in_separator(dos_name) &&
           fs::is_directory(path.parent_path(), error) && writable(path.parent_path()) &&
           !fs::is_directory(path, error);
}

// The entry that a change of `path` goes to, made from the host file on
// first use; nullptr when the host file is missing (and `create` is false)
// or cannot be read.
OverlayFileSystem::Entry* OverlayFileSystem::entry_for_change(const std::string& dos_name,
                                                              const fs::path& path, bool create) {
    // With `create`, a removed file's entry comes back with `exists` still false; the caller has
    // to set it.
    if (Entry* entry = find(path)) {
        if (!entry->exists && !create) {
            return nullptr;
        }
        return entry;
    }
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return nullptr;
    }
    auto entry = std::make_unique<Entry>();
    entry->dos_name = dos_name;
    entry->path = path;
    entry->lower = &lower_;
    // A number is used up even when the entry is given up below. Gaps do no harm, as changes()
    // just compares the numbers.
    entry->order = next_order_++;
    entry->base_file = lower_.open(dos_name, OpenMode::read).value_or(nullptr);
    if (entry->base_file) {
        Result<std::uint64_t> size = entry->base_file->length();
        if (!size) {
            return nullptr;  // a file whose size is unknown cannot be laid over
        }
        entry->existed_before = true;
        entry->size_before = *size;
        entry->base_name = dos_name;
        // The content begins at the host's length with no page copied; bytes are fetched when they
        // are read or written.
        entry->content = OverlayContent(entry->size_before);
    } else if (!create || !can_create(dos_name, path)) {
        return nullptr;
    }
    Entry* made = entry.get();
    // The map owns the entry through a pointer, so `made`, and the references that open handles
    // keep, stay good when the entry is moved into the map.
    entries_[native::utf8_of(path)] = std::move(entry);
    return made;
}

Result<std::unique_ptr<File>> OverlayFileSystem::open(const std::string& dos_name, OpenMode mode) {
    std::optional<fs::path> path = resolve_(dos_name);
    if (!path || dos_name.empty()) {
        return unresolved("open", dos_name);
    }
    if (mode == OpenMode::read) {
        Entry* entry = find(*path);
        if (entry == nullptr) {
            // An untouched file is read straight from the layer below and gets no entry. A handle
            // given out here goes on showing the host's bytes even if the run changes the file
            // later.
            return lower_.open(dos_name, mode);
        }
        if (!entry->exists) {
            return refused("open", *path, std::errc::no_such_file_or_directory);
        }
        return std::unique_ptr<File>(std::make_unique<OverlayFile>(*entry, mode));
    }
    // Write and append may make a missing file; any other mode that changes a file needs it to be
    // there.
    bool creates = mode == OpenMode::write || mode == OpenMode::append;
    Entry* entry = entry_for_change(dos_name, *path, creates);
    if (entry == nullptr) {
        return change_refused("open", *path);
    }
    if (entry->existed_before && !writable(entry->path)) {
        // a replacement keeps the mode, so the host's answer holds
        return refused("open", *path, std::errc::permission_denied);
    }
    // A file removed earlier in the run comes back empty. `existed_before` keeps its value, so the
    // account still compares it with the host's file.
    if (!entry->exists) {
        entry->exists = true;
        entry->content.clear();
        entry->changed = true;
    }
    // The file is emptied on opening, so it counts as changed even if nothing is written to it
    // afterwards.
    if (mode == OpenMode::write) {
        entry->content.clear();
        entry->replaced = true;
        entry->changed = true;
    }
    if (!entry->existed_before) {
        entry->changed = true;  // a created file is a change even while empty
    }
    return std::unique_ptr<File>(std::make_unique<OverlayFile>(*entry, mode));
}

Result<std::unique_ptr<File>> OverlayFileSystem::replace(const std::string& dos_name,
                                                         const ReplaceOptions&) {
    std::optional<fs::path> path = resolve_(dos_name);
    if (!path) {
        return unresolved("replace", dos_name);
    }
    // Checked before anything is written, also for a file that exists: a real replacement is
    // written beside its target and renamed over it, which needs a writable directory.
    if (!can_create(dos_name, *path)) {
        return change_refused("replace", *path);
    }
    fs::path target = *path;
    // The entry is looked up or made when finish() runs, not now. The function captures `this`, so
    // the replacement has to be finished while the file system is alive.
    return std::unique_ptr<File>(
        std::make_unique<OverlayReplacement>([this, dos_name, target](OverlayContent&& content) {
            Entry* entry = entry_for_change(dos_name, target, true);
            if (entry == nullptr) {
                return;
            }
            entry->content = std::move(content);
            entry->base_name.clear();
            entry->exists = true;
            entry->replaced = true;
            entry->changed = true;
        }));
}

Status OverlayFileSystem::rename(const std::string& from, const std::string& to) {
    std::optional<fs::path> source_path = resolve_(from);
    std::optional<fs::path> target_path = resolve_(to);
    if (!source_path) {
        return unresolved("rename", from);
    }
    if (!target_path) {
        return unresolved("rename", to);
    }
    // Both entries may be made before the rename is refused. One left like that is not marked
    // changed, so changes() passes over it.
    Entry* source = entry_for_change(from, *source_path, false);
    if (source == nullptr || !source->exists) {
        return change_refused("rename", *source_path);
    }
    Entry* target = entry_for_change(to, *target_path, true);
    if (target == nullptr) {
        return change_refused("rename", *target_path);
    }
    // Two names can lead to one entry, for instance a created file named in another case. Going on
    // would clear the content just assigned to itself and lose the file.
    if (target == source) {
        return {};
    }
    // The target takes the source's bytes; the source is gone.
    target->content = source->content;
    // Pages the run did not write are still to come from the host, where the source lies under its
    // old name. The name travels with the content, and the target's open file is dropped so that
    // host_read() opens the right one.
    target->base_name = source->base_name;
    target->base_file.reset();
    target->exists = true;
    target->replaced = true;
    target->changed = true;
    source->content.clear();
    source->exists = false;
    source->changed = true;
    return {};
}

// Hides the file and leaves the host's own copy alone. Removing a name that is missing, or already
// removed, succeeds.
Status OverlayFileSystem::remove(const std::string& dos_name) {
    std::optional<fs::path> path = resolve_(dos_name);
    if (!path || dos_name.empty()) {
        return unresolved("remove", dos_name);
    }
    Entry* entry = find(*path);
    if (entry == nullptr) {
        Result<Presence> there = lower_.presence(dos_name);
        if (!there) {
            return there.failure();
        }
        if (!there->exists()) {
            return {};  // nothing there, nothing to remove
        }
        // The entry is made just to record the removal; without one, the next lookup would find
        // the host's file again.
        entry = entry_for_change(dos_name, *path, false);
        if (entry == nullptr || !writable(path->parent_path())) {
            return refused("remove", *path, std::errc::permission_denied);  // as the host would
        }
    }
    entry->content.clear();
    entry->base_name.clear();
    entry->base_file.reset();
    entry->exists = false;
    entry->changed = true;
    return {};
}

// Names without an entry, directories and unresolved names among them, are answered by the layer
// below.
Result<Presence> OverlayFileSystem::presence(const std::string& dos_name) {
    std::optional<fs::path> path = resolve_(dos_name);
    Entry* entry = path ? find(*path) : nullptr;
    if (entry == nullptr) {
        return lower_.presence(dos_name);
    }
    if (!entry->exists) {
        return Presence{};
    }
    return Presence{Presence::Kind::regular_file, entry->content.length()};
}

std::vector<OverlayChange> OverlayFileSystem::changes() const {
    std::vector<const Entry*> changed;
    for (const auto& [key, entry] : entries_) {
        // A file the run both created and took away again leaves the host as it was, so it is left
        // out.
        bool unchanged = !entry->changed || (!entry->existed_before && !entry->exists);
        if (!unchanged) {
            changed.push_back(entry.get());
        }
    }
    // The map is ordered by path, so the order in which the run first touched the files has to be
    // restored.
    std::sort(changed.begin(), changed.end(),
              [](const Entry* a, const Entry* b) { return a->order < b->order; });
    std::vector<OverlayChange> result;
    for (const Entry* entry : changed) {
        result.push_back({entry->dos_name, entry->path, entry->replaced, entry->existed_before,
                          entry->exists, entry->size_before,
                          entry->exists ? entry->content.length() : 0});
    }
    return result;
}

// Compares the host's file with the overlay's content page by page and counts the fixed-size
// records after `header` that differ. A file missing on either side gives 0, and so does a record
// size of 0, which could not be divided by.
std::uint64_t OverlayFileSystem::differing_records(const OverlayChange& change, std::size_t header,
                                                   std::size_t record_size) {
    Entry* entry = find(change.host_path);
    if (entry == nullptr || !change.existed_before || !change.exists_after || record_size == 0) {
        return 0;
    }
    // Opened separately from the entry's `base_file`, which after a rename belongs to another name
    // and whose position moves as the content is read.
    std::unique_ptr<File> original = lower_.open(change.dos_name, OpenMode::read).value_or(nullptr);
    if (!original) {
        return 0;
    }
    const std::uint64_t common = std::min(change.size_before, change.size_after);
    OverlayContent::HostRead host = entry->host_read();
    // A set, because one record may differ in many bytes or lie across two pages and must still
    // count once.
    std::set<std::uint64_t> differing;
    std::vector<std::uint8_t> now(OverlayContent::kPageSize);
    std::vector<std::uint8_t> before(OverlayContent::kPageSize);
    // Only pages the run wrote can differ; the rest shows the host file.
    auto compare_page = [&](std::uint64_t start) {
        if (start >= common) {
            return;
        }
        std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(OverlayContent::kPageSize, common - start));
        // Both buffers serve for page after page; without clearing, a short read would leave the
        // previous page's bytes to be compared.
        std::fill(now.begin(), now.end(), 0);
        std::fill(before.begin(), before.end(), 0);
        if (!entry->content.read(start, now.data(), count, host) || !original->seek(start) ||
            !original->read(before.data(), count)) {
            return;  // the account is only an estimate; the run itself saw any failure
        }
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t position = start + i;
            if (now[i] != before[i] && position >= header) {
                differing.insert((position - header) / record_size);
            }
        }
    };
    // After a replacement or a rename the stored pages do not show what differs from this name's
    // host file, so the whole common length is compared.
    if (entry->replaced || entry->base_name != change.dos_name) {
        for (std::uint64_t start = 0; start < common; start += OverlayContent::kPageSize) {
            compare_page(start);
        }
    } else {
        for (const auto& [index, bytes] : entry->content.pages()) {
            compare_page(index * OverlayContent::kPageSize);
        }
    }
    // A record cut short by the common length is not one that both hold.
    std::uint64_t whole = common <= header ? 0 : (common - header) / record_size;
    // With a common length of 1000, a header of 100 and records of 200, `whole` is 4, so records 0
    // to 3 count. A difference at byte 950 falls in record 4, which is cut short, and is dropped.
    return static_cast<std::uint64_t>(std::count_if(differing.begin(), differing.end(),
                                                    [&](std::uint64_t r) { return r < whole; }));
}

// Replacements still being written are not included, since their content joins an entry on
// finish().
std::size_t OverlayFileSystem::bytes_held() const {
    std::size_t total = 0;
    for (const auto& [key, entry] : entries_) {
        total += entry->content.bytes_held();
    }
    return total;
}

}  // namespace kvtocvl::vfs
