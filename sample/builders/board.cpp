// Builders for the board's configuration, conference and user files; uses
// only formats.

#include "builders/board.h"

namespace kvtocvl::builders {

namespace {

// The line of CORVALE.DAT each path stands on.
std::map<std::size_t, std::string> path_lines(const BoardPaths& paths) {
    return {{29, paths.user_path},
            {31, paths.cnames_path},
            {180, paths.userinf_path},
            {324, paths.fcvl_path}};
}

// Copies the characters of `text` into a fixed field of exactly N characters.
template <std::size_t N>
void put_chars(char (&field)[N], const std::string& text) {
    // Longer text is cut to N characters and no terminator is added. Shorter text leaves the rest
    // of the field as it was, so the caller must have cleared it.
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

}  // namespace

// Numbers lines from 1 and takes a path first, then a named line, then the filler with its number,
// so a named line at 29 is ignored. Paths beyond the line count are left out: the last one needs
// at least 324 lines. The last line gets a line end too.
std::string corvale_dat(const CorvaleDat& corvale) {
    const std::map<std::size_t, std::string> paths = path_lines(corvale.paths);
    std::string text;
    for (std::size_t number = 1; number <= corvale.lines; ++number) {
        if (auto path = paths.find(number); path != paths.end()) {
            text += path->second;
        } else if (auto named = corvale.named.find(number); named != corvale.named.end()) {
            text += named->second;
        } else {
            text += corvale.filler + " " + std::to_string(number);
        }
        text += corvale.line_end;
    }
    return text;
}

Bytes cvlfido_cfg(std::int16_t version, const DIRECTORIES_1522& directories, std::size_t tail) {
    return bytes_of(sle16(version)) + bytes_of(directories) + Bytes(tail, 0);
}

Bytes conference_file(std::uint16_t record_size, const std::vector<cvlconftype>& records) {
    Bytes bytes = word_bytes(record_size);
    // Sets the full size with zeros before copying, as memcpy needs the room. Three records of 600
    // bytes make 1802 bytes, with the third at 2 + 2 * 600 = 1202.
    bytes.resize(2 + records.size() * record_size, 0);
    for (std::size_t n = 0; n < records.size(); ++n) {
        // The stated size may differ from the structure's: a larger one leaves zeros after each
        // record, a smaller one cuts the record's end off.
        const std::size_t kept = std::min<std::size_t>(sizeof(cvlconftype), record_size);
        std::memcpy(bytes.data() + 2 + n * record_size, &records[n], kept);
    }
    return bytes;
}

CVLNDX index_entry(std::uint16_t record, const std::string& name) {
    CVLNDX entry{};
    entry.RecNum = record;
    set_spaced(entry.Name, name);
    return entry;
}

// The two sizes are neighbours of the same type, so the compiler does not notice when they are
// swapped.
apptype descriptor(const std::string& name, std::uint16_t size_of_rec,
                   std::uint16_t size_of_conf_rec, const std::string& keyword,
                   std::uint16_t version) {
    apptype app{};
    set_text(app.Name, name);
    app.Version = version;
    app.SizeOfRec = size_of_rec;
    app.SizeOfConfRec = size_of_conf_rec;
    set_text(app.KeyWord, keyword);
    return app;
}

hdrtype info_header(std::uint16_t NumOfConf, const std::vector<apptype>& apps) {
    hdrtype header{};
    header.Version = 1522;
    header.NumOfConf = NumOfConf;
    // Counted from the list, while NumOfConf is whatever the caller says, so a header can disagree
    // with the records that follow.
    header.NumOfApps = static_cast<std::uint16_t>(apps.size());
    return header;
}

// Joins the parts without comparing them; pass the same list here as to info_header(), or the
// header's count will not match.
Bytes info_file(const hdrtype& header, const std::vector<apptype>& apps, const Bytes& records) {
    return bytes_of(header) + bytes_of(apps) + records;
}

USERDAT user_record(const BoardUser& user) {
    // Clearing the record first is needed: put_chars() leaves the end of a field alone when its
    // text is short, and fields not set below stay zero.
    USERDAT record{};
    set_spaced(record.Name, user.name);
    set_spaced(record.City, user.city);
    set_spaced(record.Password, user.password);
    set_spaced(record.BDPhone, user.bd_phone);
    set_spaced(record.HVPhone, "");
    put_chars(record.LastDateOn, user.last_date_on);
    put_chars(record.LastTimeon, user.last_time_on);
    record.ExpertMode = user.expert_mode;
    record.Xfer_protocol = user.xfer_protocol;
    record.Flags1 = 0x22;
    put_chars(record.LastDirScan, user.last_dir_scan);
    record.Security = user.security;
    record.TimesOn = user.times_on;
    // This value, like the other constants here, is the same for each user; a caller that needs
    // another must change the returned record.
    record.PageLength = 24;
    set_spaced(record.Comment1, user.comment1);
    set_spaced(record.Comment2, user.comment2);
    put_chars(record.ExpireDate, user.expire_date);
    record.ExpireSecurity = 10;
    record.DeleteUser = 'N';
    record.UserInfRec = user.info_record;
    return record;
}

}  // namespace kvtocvl::builders
