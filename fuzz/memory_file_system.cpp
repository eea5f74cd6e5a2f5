// The in-memory board of the fuzz targets: DOS names to keys, files as
// shared byte strings, and the packed form of a board.
// Fuzz targets: may use every layer.
#include "fuzz/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/ascii.h"

namespace kvtocvl::fuzzing {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::string upper(std::string text) {
    platform::to_ascii_upper(text);
    return text;
}

bool has_drive(const std::string& name) {
    // A colon counts only after an ASCII letter: "1:X" has no drive and is taken as a relative
    // name.
    return name.size() >= 2 && platform::is_ascii_letter(name[0]) && name[1] == ':';
}

// The components of `path` applied to `components`: empty ones and "."
// skipped, ".." going up but never above the root.
void apply_components(const std::string& path, std::vector<std::string>& components) {
    // Cuts the path at each separator and works on the list it is given, so ".." can also take
    // away components of the current directory. With CVL in the list, "..\a//b" pops CVL, adds A,
    // skips the empty part between the slashes and adds B.
    std::size_t start = 0;
    // The pass with start equal to the size only meets an empty part, which is skipped; substr
    // allows that position, and the step after it ends the loop.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) {
            ++end;
        }
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!components.empty()) {
                components.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            // Upper case is applied here, before a component is kept, so the map's plain string
            // comparison of keys ignores ASCII case.
            components.push_back(upper(part));
        }
        start = end + 1;
    }
}

// An open file that works straight on the string shared with the file system's map. Nothing is
// buffered: a write shows at once in other files open on the same content. The shared pointer
// keeps the bytes alive while the file is open, even if its name is removed meanwhile.
class MemoryFile : public vfs::File {
  public:
    // Called with the file's key the first time the file changes.
    using OnChange = std::function<void()>;

    MemoryFile(MemoryFileSystem::Content content, vfs::OpenMode mode, OnChange on_change,
               std::shared_ptr<std::size_t> open_count)
        : content_(std::move(content)),
          mode_(mode),
          on_change_(std::move(on_change)),
          open_count_(std::move(open_count)) {
        // Paired with the destructor's decrement, this is what open_files() reports. The counter
        // is shared, so a file destroyed after its file system still has a valid count to lower.
        ++*open_count_;
    }
    ~MemoryFile() override { --*open_count_; }

    Result<std::size_t> read(void* destination, std::size_t count) override {
        if (mode_ == vfs::OpenMode::write || mode_ == vfs::OpenMode::append) {
            return kvtocvl::fail("not opened for reading");
        }
        // A seek may have gone past the end, so this test must come before the subtraction below,
        // which is unsigned and would wrap. The end of the file is a read of 0 bytes, not a
        // failure.
        if (position_ >= content_->size() || count == 0) {
            return std::size_t{0};
        }
        std::size_t got = std::min<std::uint64_t>(count, content_->size() - position_);
        std::memcpy(destination, content_->data() + position_, got);
        position_ += got;
        return got;
    }

    Status write(const void* source, std::size_t count) override {
        if (mode_ == vfs::OpenMode::read) {
            return remember(kvtocvl::fail("not opened for writing"));
        }
        // In append mode each write moves to the current end first, whatever an earlier seek set.
        if (mode_ == vfs::OpenMode::append) {
            position_ = content_->size();
        }
        // Writing past the end fills the gap with zero bytes: with 4 bytes in the file and the
        // position at 6, bytes 4 and 5 become zero. It also ensures that position_ is at most the
        // size, as the subtraction and replace() below need.
        if (position_ > content_->size()) {
            content_->resize(position_, '\0');
        }
        const auto* bytes = static_cast<const char*>(source);
        // Splits the data into the part that overwrites and the part that extends. With 10 bytes
        // in the file, position 8 and count 5, two bytes are replaced, three are appended and the
        // position becomes 13.
        std::size_t overlap = std::min<std::uint64_t>(count, content_->size() - position_);
        content_->replace(position_, overlap, bytes, overlap);
        content_->append(bytes + overlap, count - overlap);
        position_ += count;
        changed();
        return {};
    }

    Status seek(std::uint64_t offset) override {
        // Any offset is accepted and the content stays as it is; read() and write() deal with a
        // position past the end.
        position_ = offset;
        return {};
    }
    Result<std::uint64_t> length() override { return std::uint64_t{content_->size()}; }

    Status truncate(std::uint64_t size) override {
        if (mode_ == vfs::OpenMode::read) {
            return kvtocvl::fail("not opened for writing");
        }
        // Only cutting is allowed, or keeping the same size. The position is not moved, so a later
        // write from beyond the new end fills the gap with zeros.
        if (size > content_->size()) {
            return kvtocvl::fail("cannot cut a file of " + std::to_string(content_->size()) +
                                 " bytes to " + std::to_string(size));
        }
        content_->resize(size);
        changed();
        return {};
    }

    Status finish() override {
        // Reports a refused write again, for a caller that checks only at the end. Refusals from
        // read() and truncate() are not remembered and reach only their own caller.
        return write_error_.empty() ? Status() : kvtocvl::fail(write_error_);
    }

  protected:
    // The callback is dropped after its first call, so one open file records its key once. Clear
    // the change list only while no file is open, or later writes through that file go unrecorded.
    void changed() {
        if (on_change_) {
            on_change_();
            on_change_ = nullptr;
        }
    }

  private:
    // Keeps the first failed write's reason for finish(); the failure.
    Failure remember(Failure failure) {
        if (write_error_.empty()) {
            write_error_ = failure.reason;
        }
        return failure;
    }

    MemoryFileSystem::Content content_;
    vfs::OpenMode mode_;
    OnChange on_change_;
    std::shared_ptr<std::size_t> open_count_;
    std::uint64_t position_ = 0;
    std::string write_error_;
};

// A new file that takes its name's place when finished, and is dropped
// otherwise.
class MemoryReplacement : public MemoryFile {
  public:
    using Commit = std::function<void(MemoryFileSystem::Content)>;

    MemoryReplacement(Commit commit, std::shared_ptr<std::size_t> open_count)
        : MemoryReplacement(std::make_shared<std::string>(), std::move(commit),
                            std::move(open_count)) {}

    Status finish() override {
        // The base is asked first, so that a remembered write error would leave the old file under
        // its name.
        if (Status finished = MemoryFile::finish(); !finished) {
            return finished;
        }
        // Dropping the callback makes a second finish() do nothing. A replacement destroyed before
        // finish() never calls it, and its bytes go with it.
        if (commit_) {
            commit_(content_);
            commit_ = nullptr;
        }
        return {};
    }

  private:
    // Both the base and this class keep a pointer to the one new string, because the base's is
    // private and finish() must hand it over. The base is built first and takes a copy of the
    // pointer; only the last member may move from it. No change callback is given, since the
    // commit records the change.
    MemoryReplacement(MemoryFileSystem::Content content, Commit commit,
                      std::shared_ptr<std::size_t> open_count)
        : MemoryFile(content, vfs::OpenMode::update, nullptr, std::move(open_count)),
          commit_(std::move(commit)),
          content_(std::move(content)) {}

    Commit commit_;
    MemoryFileSystem::Content content_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem(std::string current_directory) {
    // The first two characters are taken as the drive without a check, and a shorter name makes
    // the second substr throw.
    drive_ = upper(current_directory.substr(0, 2));
    apply_components(current_directory.substr(2), directory_);
}

std::string MemoryFileSystem::key_of(const std::string& dos_name) const {
    if (dos_name.empty() || is_separator(dos_name.back())) {
        return {};
    }
    std::string drive = drive_;
    std::string rest = dos_name;
    std::vector<std::string> components;
    if (has_drive(dos_name)) {
        drive = upper(dos_name.substr(0, 2));
        rest = dos_name.substr(2);  // X:NAME lies in the root of drive X
    } else if (!is_separator(dos_name.front())) {
        components = directory_;
    }
    apply_components(rest, components);
    if (components.empty()) {
        return {};  // the root of a drive is no file
    }
    std::string key = drive;
    for (const std::string& component : components) {
        key += "\\" + component;
    }
    return key;
}

void MemoryFileSystem::add(const std::string& dos_name, std::string bytes) {
    std::string key = key_of(dos_name);
    if (!key.empty()) {
        files_[key] = std::make_shared<std::string>(std::move(bytes));
    }
}

MemoryFileSystem MemoryFileSystem::copy() const {
    // The drive alone gives an empty directory, which the next line fills in. Each string is
    // duplicated, not shared, so writes on one side don't show on the other, and the copy has its
    // own count of open files.
    MemoryFileSystem other(drive_);
    other.directory_ = directory_;
    for (const auto& [key, content] : files_) {
        other.files_[key] = std::make_shared<std::string>(*content);
    }
    return other;
}

std::optional<std::string> MemoryFileSystem::bytes_of(const std::string& dos_name) const {
    auto found = files_.find(key_of(dos_name));
    if (found == files_.end()) {
        return std::nullopt;
    }
    return *found->second;
}

Result<std::unique_ptr<vfs::File>> MemoryFileSystem::open(const std::string& dos_name,
                                                          vfs::OpenMode mode) {
    std::string key = key_of(dos_name);
    if (key.empty()) {
        return kvtocvl::fail("cannot open " + dos_name + ": no such file");
    }
    auto found = files_.find(key);
    if (found == files_.end()) {
        if (mode == vfs::OpenMode::read || mode == vfs::OpenMode::update) {
            return kvtocvl::fail("cannot open " + key + ": No such file or directory");
        }
        // Only write and append get here. Making the file counts as a change even if nothing is
        // ever written to it.
        found = files_.emplace(key, std::make_shared<std::string>()).first;
        changed_.insert(key);
    }
    if (mode == vfs::OpenMode::write) {
        // Empties the shared string in place, so files already open on it see it become empty too.
        found->second->clear();
        changed_.insert(key);
    }
    // The callback holds this file system's address, so the file system must stay where it is and
    // outlive writes through the file.
    return std::unique_ptr<vfs::File>(std::make_unique<MemoryFile>(
        found->second, mode, [this, key] { changed_.insert(key); }, open_));
}

Result<std::unique_ptr<vfs::File>> MemoryFileSystem::replace(const std::string& dos_name,
                                                             const vfs::ReplaceOptions&) {
    std::string key = key_of(dos_name);
    if (key.empty()) {
        return kvtocvl::fail("cannot replace " + dos_name + ": no such file");
    }
    // The map is untouched until finish() runs the callback. Files opened earlier on the old
    // content go on using that content afterwards.
    return std::unique_ptr<vfs::File>(std::make_unique<MemoryReplacement>(
        [this, key](Content content) {
            files_[key] = std::move(content);
            changed_.insert(key);
        },
        open_));
}

Status MemoryFileSystem::rename(const std::string& from, const std::string& to) {
    std::string source = key_of(from);
    std::string target = key_of(to);
    auto found = files_.find(source);
    if (target.empty() || found == files_.end()) {
        return kvtocvl::fail("cannot rename " + from + " to " + to + ": No such file or directory");
    }
    // The content is held before the erase, and the erase comes before the store, so renaming a
    // file to its own name keeps it. An existing target is overwritten.
    Content content = found->second;
    files_.erase(found);
    files_[target] = std::move(content);
    changed_.insert(source);
    changed_.insert(target);
    return {};
}

Status MemoryFileSystem::remove(const std::string& dos_name) {
    std::string key = key_of(dos_name);
    if (key.empty()) {
        return kvtocvl::fail("cannot remove " + dos_name + ": no such file");
    }
    // Removing a file that does not exist succeeds and is not recorded as a change.
    if (files_.erase(key) != 0) {
        changed_.insert(key);
    }
    return {};
}

Result<vfs::Presence> MemoryFileSystem::presence(const std::string& dos_name) {
    auto found = files_.find(key_of(dos_name));
    if (found == files_.end()) {
        return vfs::Presence{};
    }
    return vfs::Presence{vfs::Presence::Kind::regular_file, found->second->size()};
}

// Accepts any input, so each mutated input gives some board. The bytes 2, 'A', 'B', 3, 0, 0, 0,
// 'x', 'y' give one file AB holding "xy", because the third byte is not there. Repeated names are
// all returned.
std::vector<PackedFile> unpack_board(std::string_view input) {
    std::vector<PackedFile> files;
    std::size_t at = 0;
    while (at < input.size()) {
        std::size_t name_length = static_cast<unsigned char>(input[at++]);
        PackedFile file;
        file.dos_name = std::string(input.substr(at, name_length));
        // Keeping the position within the input matters, as substr throws when it starts past the
        // end.
        at = std::min(input.size(), at + name_length);
        std::uint32_t size = 0;
        // When the input ends inside the size, the bytes not read count as zero.
        for (int i = 0; i < 4 && at < input.size(); ++i) {
            size |= static_cast<std::uint32_t>(static_cast<unsigned char>(input[at++])) << (8 * i);
        }
        file.bytes = std::string(input.substr(at, size));
        at = std::min<std::size_t>(input.size(), at + size);
        files.push_back(std::move(file));
    }
    return files;
}

std::string pack_board(const std::vector<PackedFile>& files) {
    std::string packed;
    for (const PackedFile& file : files) {
        // The length has one byte, so a name may have at most 255 characters if unpack_board() is
        // to read the entry back; the contents must likewise fit a 32-bit size.
        packed += static_cast<char>(file.dos_name.size());
        packed += file.dos_name;
        auto size = static_cast<std::uint32_t>(file.bytes.size());
        for (int i = 0; i < 4; ++i) {
            packed += static_cast<char>((size >> (8 * i)) & 0xFF);
        }
        packed += file.bytes;
    }
    return packed;
}

}  // namespace kvtocvl::fuzzing
