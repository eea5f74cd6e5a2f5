// The sample board's file writer and the program's whole board; uses only
// the standard library and the sample's parts.

#include <fstream>

#include "sample_board.h"

namespace kvtocvl::sample {

void SampleWriter::write(const std::string& relative, const Bytes& bytes) const {
    std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void SampleWriter::write_text(const std::string& relative, const std::string& text) const {
    std::string dos;
    for (char c : text) {
        if (c == '\n') {
            dos += '\r';
        }
        dos += c;
    }
    write(relative, Bytes(dos.begin(), dos.end()));
}

void write_sample_board(const std::filesystem::path& root) {
    SampleWriter out(root);
    write_board_configuration(out);
    write_table_sources(out);
    write_echo_sources(out);
    write_user_files(out);
}

}  // namespace kvtocvl::sample
