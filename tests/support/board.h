// Test support: may use every layer (links kvtocvl_app) and GoogleTest.
#pragma once

// A temporary board tree for tests: drive C: is mounted on a fresh directory
// that holds the board (C:\CVL, the current directory, with CORVALE.DAT),
// its FidoNet module directory (C:\CVL\FIDO\) and the mailer directory
// (C:\KAVRIN). Files are written from record structs.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "builders/board.h"
#include "builders/fields.h"
#include "builders/mailer.h"
#include "core/memory.h"
#include "core/run_context.h"
#include "formats/board_records.h"
#include "platform/console.h"
#include "vfs/host_file_system.h"

namespace kvtocvl::testing {

// The record builders the sample board uses too.
using builders::BoardPaths;
using builders::Bytes;
using builders::bytes_of;
using builders::Node1;
using builders::operator+;
using builders::set_mailer;
using builders::set_spaced;
using builders::set_text;
using builders::word_bytes;

template <typename Record>
Record record_from(const Bytes& bytes, std::size_t offset = 0) {
    Record record{};
    std::memcpy(&record, bytes.data() + offset, std::min(sizeof record, bytes.size() - offset));
    return record;
}

// A table file as the board reads it: version word 3, then the records.
Bytes table_bytes(const Bytes& records);

class Board {
  public:
    Board();
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // The host path of a file given relative to the board root, with '/'.
    std::filesystem::path host(const std::string& relative) const { return root_ / relative; }
    // That host path as the tool prints it, with the host's own separators.
    std::string host_text(const std::string& relative) const;
    // "kvtocvl: cannot open <host path>: No such file or directory\n", the
    // line a missing file's open adds to standard error.
    std::string missing_line(const std::string& relative) const {
        return "kvtocvl: cannot open " + host_text(relative) + ": No such file or directory\n";
    }

    void write(const std::string& relative, const Bytes& bytes) const;
    void write_text(const std::string& relative, const std::string& text) const;
    template <typename Record>
    void write_records(const std::string& relative, const std::vector<Record>& records) const {
        write(relative, bytes_of(records));
    }
    Bytes read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    void remove(const std::string& relative) const;
    // Copies the directory tree `from` into the board root, entry by entry
    // (std::filesystem::copy of a folder into an existing one fails with
    // MinGW's library), and makes the copy writable by its owner: the source
    // may be a read-only checkout.
    void copy_tree(const std::filesystem::path& from) const;

    // CORVALE.DAT with `lines` lines (the four paths at 29, 31, 180, 324).
    void write_corvale(std::size_t lines = 324, const std::string& line_end = "\n") const;
    // CVLFIDO.CFG: the version word, then the directory block.
    void write_cvlfido(std::int16_t version = 3) const;
    // The mailer files every run needs, each empty or minimal, so that a
    // test writes only what it is about.
    void write_minimal_mailer() const;

    // Runs the program as the operator does, from C:\CVL.
    int run_main(const std::vector<std::string>& arguments);
    int run_main() { return run_main({"--drive", "C:=" + root_.string(), "C:\\KAVRIN"}); }

    // A run context after the version gate, as the converters see it; the
    // console is cleared.
    RunContext& context();

    BoardPaths paths;
    DIRECTORIES_1522 directories{};
    platform::Console console;
    Memory memory;

  private:
    std::filesystem::path root_;
    std::unique_ptr<vfs::HostFileSystem> file_system_;
    std::unique_ptr<RunContext> context_;
};

}  // namespace kvtocvl::testing
