// The sample board's builders: SampleWriter and the record helpers the
// sample's parts share.
// Uses formats only (links kvtocvl_formats).
#pragma once

// The sample board program's parts: a writer for files below the board's
// root and one function per subsystem that writes the files it reads. Uses
// the record builders and formats.

#include <filesystem>
#include <string>
#include <vector>

#include "builders/fields.h"

namespace kvtocvl::sample {

using builders::Bytes;

// A synthetic board: drive C: with the board in C:\CVL and the mailer in
// C:\KAVRIN. Each part of the tool adds the files it reads.
class SampleWriter {
  public:
    explicit SampleWriter(std::filesystem::path root) : root_(std::move(root)) {}

    void write(const std::string& relative, const Bytes& bytes) const;
    void write_text(const std::string& relative, const std::string& text) const;  // CR LF line ends
    template <typename Record>
    void write_records(const std::string& relative, const std::vector<Record>& records) const {
        write(relative, builders::bytes_of(records));
    }

  private:
    std::filesystem::path root_;
};

// The parts of the sample, one per subsystem.
void write_board_configuration(
    const SampleWriter& out);  // CORVALE.DAT, CVLFIDO.CFG, NODE1.CFG, KTRANS.DAT
void write_table_sources(
    const SampleWriter& out);  // KRPATH.DAT, KMAGIC.DAT, KPNODE.DAT, conference files
void write_echo_sources(
    const SampleWriter& out);  // KORIGIN.DAT, KECHOS.DAT, KALIAS.DAT, KECHOASN.DAT, .ADD
void write_user_files(const SampleWriter& out);  // USERS, USERS.INF, CVLNDX.Z

void write_sample_board(const std::filesystem::path& root);

}  // namespace kvtocvl::sample
