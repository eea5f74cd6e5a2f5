// The test board: a fresh directory mounted as drive C:, its files
// written from records and read back.
// Test support: may use every layer (links kvtocvl_app) and GoogleTest.
#include "support/board.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "app/run.h"
#include "formats/file_registry.h"
#include "formats/mailer_records.h"
#include "platform/native_file.h"
#include "vfs/record_io.h"

namespace kvtocvl::testing {

namespace fs = std::filesystem;

Bytes table_bytes(const Bytes& records) {
    return word_bytes(3) + records;
}

namespace {

// create_directory returns false when the name already exists, so a clash with another run's
// folder only draws a new number; other errors throw at once.
fs::path fresh_directory() {
    std::random_device seed;
    fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("kvtocvl-test-" + std::to_string(seed()));
        if (fs::create_directory(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("no temporary directory");
}

}  // namespace

// The passthrough path is set before write_cvlfido, which writes the directories field out as it
// stands at that moment.
Board::Board() : root_(fresh_directory()) {
    fs::create_directories(root_ / "CVL" / "FIDO");
    fs::create_directories(root_ / "KAVRIN");
    set_text(directories.passthrough, "C:\\CVL\\FIDO\\PASS\\");
    fs::create_directories(root_ / "CVL" / "FIDO" / "PASS");
    write_corvale();
    write_cvlfido();
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
Board::~Board() {
    context_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void Board::write(const std::string& relative, const Bytes& bytes) const {
    fs::create_directories(host(relative).parent_path());
    std::ofstream out(host(relative), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Goes through the binary write, so line ends reach the disk exactly as given, on Windows too.
void Board::write_text(const std::string& relative, const std::string& text) const {
    write(relative, Bytes(text.begin(), text.end()));
}

// A missing file reads as empty bytes, the same as an empty one; exists() tells them apart.
Bytes Board::read(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Board::host_text(const std::string& relative) const {
    return platform::native::utf8_of(host(relative).make_preferred());
}

bool Board::exists(const std::string& relative) const {
    return fs::exists(host(relative));
}

// Removing a file that is not there is no error.
void Board::remove(const std::string& relative) const {
    fs::remove(host(relative));
}

// The iterator gives a folder before its contents, so a file's parent is already there when it is
// copied. Files found only in the board stay.
void Board::copy_tree(const fs::path& from) const {
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        fs::path to = root_ / fs::relative(entry.path(), from);
        if (entry.is_directory()) {
            fs::create_directories(to);  // with the default modes, not the source's
        } else {
            fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
            fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::add);
        }
    }
}

// The constructor has already written this file once; a test that changes paths afterwards must
// call this again for the change to reach the disk.
void Board::write_corvale(std::size_t lines, const std::string& line_end) const {
    builders::CorvaleDat corvale;
    corvale.paths = paths;
    corvale.lines = lines;
    corvale.line_end = line_end;
    write_text("CVL/CORVALE.DAT", builders::corvale_dat(corvale));
}

void Board::write_cvlfido(std::int16_t version) const {
    write("CVL/FIDO/CVLFIDO.CFG", builders::cvlfido_cfg(version, directories, 64));
}

// Call this before writing a test's own mailer files: it empties every registered mailer input,
// then overwrites two of them with minimal records.
void Board::write_minimal_mailer() const {
    for (const FileEntry& entry : registered_files()) {
        if (entry.role == FileRole::mailer_input) {
            write("KAVRIN/" + std::string(entry.dos_name), {});
        }
    }
    // An empty KTRANS.DAT ends the run: one empty translation instead.
    write("KAVRIN/KTRANS.DAT", Bytes(sizeof(KAVRIN_TRANSLATE), 0));
    write("KAVRIN/NODE1.CFG", Node1{}.bytes());
}

int Board::run_main(const std::vector<std::string>& arguments) {
    return kvtocvl_main(arguments, root_ / "CVL", console, memory);
}

// Built on the first call and kept, so discover_board does not look again at files changed later.
// A failed gate is reported as a test failure, yet the context is still returned.
RunContext& Board::context() {
    if (!context_) {
        // The context is built on a reference to this file system, so it must be made first and
        // outlive the context.
        file_system_ = std::make_unique<vfs::HostFileSystem>(
            root_ / "CVL", vfs::HostFileSystem::Mounts{{'C', root_}}, &console);
        context_ = std::make_unique<RunContext>(*file_system_, console, memory);
        EXPECT_EQ(discover_board(*context_, "C:\\KAVRIN"), 0) << console.output();
        console.clear();
    }
    return *context_;
}

}  // namespace kvtocvl::testing
