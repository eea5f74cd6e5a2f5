#include "support/board.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "driver/kvtocvl.h"
#include "platform/record_io.h"

namespace kvtocvl::testing {

namespace fs = std::filesystem;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes word_bytes(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

Bytes table_bytes(const Bytes& records) {
    return word_bytes(3) + records;
}

namespace {

void put_string(Bytes& bytes, std::size_t offset, const std::string& text) {
    bytes[offset] = static_cast<std::uint8_t>(text.size());
    std::memcpy(bytes.data() + offset + 1, text.data(), text.size());
}

void put_word(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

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

Bytes Node1::bytes() const {
    Bytes bytes(std::max<std::size_t>(size, 7189 + 256), 0xEE);
    put_word(bytes, 4364, main_address.zone);
    put_word(bytes, 4366, main_address.net);
    put_word(bytes, 4368, main_address.node);
    put_word(bytes, 4370, main_address.point);
    put_string(bytes, 4503, nodelist_name);
    put_string(bytes, 4842, nodediff_name);
    put_word(bytes, 4890, bad_conference);
    put_word(bytes, 5004, netmail_conference);
    put_string(bytes, 7189, nodelist_directory);
    bytes.resize(size);
    return bytes;
}

Board::Board() : root_(fresh_directory()) {
    fs::create_directories(root_ / "CVL" / "FIDO");
    fs::create_directories(root_ / "KAVRIN");
    set_text(directories.passthrough, "C:\\CVL\\FIDO\\PASS\\");
    fs::create_directories(root_ / "CVL" / "FIDO" / "PASS");
    write_corvale();
    write_cvlfido();
}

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

void Board::write_text(const std::string& relative, const std::string& text) const {
    write(relative, Bytes(text.begin(), text.end()));
}

Bytes Board::read(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Board::exists(const std::string& relative) const {
    return fs::exists(host(relative));
}

void Board::remove(const std::string& relative) const {
    fs::remove(host(relative));
}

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

void Board::write_corvale(std::size_t lines, const std::string& line_end) const {
    std::string text;
    for (std::size_t number = 1; number <= lines; ++number) {
        switch (number) {
            case 29:
                text += paths.user_path;
                break;
            case 31:
                text += paths.cnames_path;
                break;
            case 180:
                text += paths.userinf_path;
                break;
            case 324:
                text += paths.fcvl_path;
                break;
            default:
                text += "line " + std::to_string(number);
                break;
        }
        text += line_end;
    }
    write_text("CVL/CORVALE.DAT", text);
}

void Board::write_cvlfido(std::int16_t version) const {
    write("CVL/FIDO/CVLFIDO.CFG", bytes_of(sle16(version)) + bytes_of(directories) + Bytes(64, 0));
}

void Board::write_minimal_mailer() const {
    for (const char* name : {"KTRANS.DAT", "KRPATH.DAT", "KMAGIC.DAT", "KPNODE.DAT", "KORIGIN.DAT",
                             "KECHOS.DAT", "KALIAS.DAT", "KECHOASN.DAT"}) {
        write(std::string("KAVRIN/") + name, {});
    }
    write("KAVRIN/KTRANS.DAT", Bytes(173, 0));
    write("KAVRIN/NODE1.CFG", Node1{}.bytes());
}

int Board::run_main(const std::vector<std::string>& arguments) {
    return kvtocvl_main(arguments, root_ / "CVL", console, memory);
}

RunContext& Board::context() {
    if (!context_) {
        file_system_ = std::make_unique<platform::HostFileSystem>(
            root_ / "CVL", platform::HostFileSystem::Mounts{{'C', root_}}, &console);
        context_ = std::make_unique<RunContext>(*file_system_, console, memory);
        EXPECT_EQ(discover_board(*context_, "C:\\KAVRIN"), 0) << console.output();
        console.clear();
    }
    return *context_;
}

}  // namespace kvtocvl::testing
