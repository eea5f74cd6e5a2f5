// The sample board's builders: SampleWriter and the record helpers the
// sample's parts share.
// Uses formats only (links kvtocvl_formats).
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/le.h"

namespace kvtocvl::sample {

using Bytes = std::vector<std::uint8_t>;

// A synthetic board: drive C: with the board in C:\CVL and the mailer in
// C:\KAVRIN. Each part of the tool adds the files it reads.
class SampleWriter {
  public:
    explicit SampleWriter(std::filesystem::path root) : root_(std::move(root)) {}

    void write(const std::string& relative, const Bytes& bytes) const;
    void write_text(const std::string& relative, const std::string& text) const;  // CR LF line ends
    template <typename Record>
    void write_records(const std::string& relative, const std::vector<Record>& records) const {
        Bytes bytes(sizeof(Record) * records.size());
        if (!records.empty()) {
            std::memcpy(bytes.data(), records.data(), bytes.size());
        }
        write(relative, bytes);
    }

  private:
    std::filesystem::path root_;
};

template <std::size_t N>
void set_mailer(u8& length, char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
    length = static_cast<u8>(std::min<std::size_t>(text.size(), 255));
}

template <std::size_t N>
void set_text(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N - 1, text.size()));
}

template <std::size_t N>
void set_spaced(char (&field)[N], const std::string& text) {
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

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
