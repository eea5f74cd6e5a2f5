// The sample board's configuration: CORVALE.DAT, CVLFIDO.CFG,
// NODE1.CFG and the phone translations.
// Uses formats only (links kvtocvl_formats).
#include <cstdio>

#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "sample_board.h"

namespace kvtocvl::sample {

namespace {

void put_word(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_string(Bytes& bytes, std::size_t offset, std::size_t field_size, const std::string& text) {
    bytes[offset] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < field_size; ++i) {
        // The mailer leaves whatever was there after the value.
        bytes[offset + 1 + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : '~';
    }
}

std::string corvale_dat() {
    std::string text;
    for (int line = 1; line <= 330; ++line) {
        switch (line) {
            case 1:
                text += "Lakeside Corvale BBS";
                break;
            case 2:
                text += "Sam Sysop";
                break;
            case 29:
                text += "C:\\CVL\\USERS";
                break;
            case 31:
                text += "C:\\CVL\\CNAMES";
                break;
            case 180:
                text += "C:\\CVL\\USERS.INF";
                break;
            case 324:
                text += "C:\\CVL\\FIDO\\";
                break;
            default:
                text += "setting " + std::to_string(line);
                break;
        }
        text += '\n';
    }
    return text;
}

KAVRIN_TRANSLATE translation(const std::string& real, const std::string& translated,
                             const std::string& note) {
    KAVRIN_TRANSLATE record{};
    set_mailer(record.RealNumberLen, record.RealNumber, real);
    set_mailer(record.TranNumberLen, record.TranNumber, translated);
    set_mailer(record.DiscripLen, record.Descrip, note);
    return record;
}

}  // namespace

void write_board_configuration(const SampleWriter& out) {
    out.write_text("CVL/CORVALE.DAT", corvale_dat());

    DIRECTORIES_1522 directories{};
    set_text(directories.incoming_packets, "C:\\CVL\\FIDO\\IN\\");
    set_text(directories.outgoing_packets, "C:\\CVL\\FIDO\\OUT\\");
    set_text(directories.outgoing_msg, "C:\\CVL\\FIDO\\MSG\\");
    set_text(directories.bad_packets, "C:\\CVL\\FIDO\\BAD\\");
    set_text(directories.nodelist_path, "C:\\CVL\\FIDO\\NODELIST\\");
    set_text(directories.work_directory, "C:\\CVL\\FIDO\\WORK\\");
    set_text(directories.passthrough, "C:\\CVL\\FIDO\\PASSTHRU\\");
    set_text(directories.securemail, "C:\\CVL\\FIDO\\SECURE\\");
    set_text(directories.messages, "C:\\CVL\\FIDO\\MESSAGES\\");
    Bytes cvlfido(2 + sizeof directories + 128, 0);
    put_word(cvlfido, 0, 3);
    std::memcpy(cvlfido.data() + 2, &directories, sizeof directories);
    out.write("CVL/FIDO/CVLFIDO.CFG", cvlfido);
    out.write("CVL/FIDO/PASSTHRU/README.TXT", {'P', 'a', 's', 's', 't', 'h', 'r', 'u', '\r', '\n'});

    Bytes node1(9000, 0);
    put_word(node1, 4364, 1);
    put_word(node1, 4366, 234);
    put_word(node1, 4368, 56);
    put_word(node1, 4370, 0);
    put_string(node1, 4503, 12, "NODELIST");
    put_string(node1, 4842, 12, "NODEDIFF");
    put_word(node1, 4890, 2);
    put_word(node1, 5004, 1);
    put_string(node1, 7189, 80, "C:\\KAVRIN\\NODELIST\\");
    out.write("KAVRIN/NODE1.CFG", node1);

    out.write_records(
        "KAVRIN/KTRANS.DAT",
        std::vector<KAVRIN_TRANSLATE>{translation("1-234-", "", "Local net"),
                                      translation("1-234-555-0199", "555-0199", "Hub, local call"),
                                      translation("1-", "1-800-555-", "Long distance via card")});
}

}  // namespace kvtocvl::sample
