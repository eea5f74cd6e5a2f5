// Builders for the board's files: CORVALE.DAT, CVLFIDO.CFG, the conference
// file, and the user files (USERS, USERS.INF, CVLNDX.Z). Shared by the sample
// board and the tests; uses only formats.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "builders/fields.h"
#include "formats/board_records.h"
#include "formats/user_records.h"

namespace kvtocvl::builders {

// The four paths the tool reads from CORVALE.DAT.
struct BoardPaths {
    std::string user_path = "C:\\CVL\\USERS";
    std::string cnames_path = "C:\\CVL\\CNAMES";
    std::string userinf_path = "C:\\CVL\\USERS.INF";
    std::string fcvl_path = "C:\\CVL\\FIDO\\";
};

// CORVALE.DAT: `lines` lines, each ended by `line_end`; the paths at lines
// 29, 31, 180 and 324, the lines in `named` as given, and every other line
// `filler` and its number.
struct CorvaleDat {
    BoardPaths paths;
    std::size_t lines = 324;
    std::string line_end = "\n";
    std::string filler = "line";
    std::map<std::size_t, std::string> named;
};
std::string corvale_dat(const CorvaleDat& corvale);

// CVLFIDO.CFG: the version word, the directory block, then `tail` zero bytes.
Bytes cvlfido_cfg(std::int16_t version, const DIRECTORIES_1522& directories, std::size_t tail);

// A conference file: RecSize, then each record cut or zero-filled to
// `record_size` bytes.
Bytes conference_file(std::uint16_t record_size, const std::vector<cvlconftype>& records);

CVLNDX index_entry(std::uint16_t record, const std::string& name);

apptype descriptor(const std::string& name, std::uint16_t size_of_rec,
                   std::uint16_t size_of_conf_rec, const std::string& keyword,
                   std::uint16_t version = 0);

// The header of a users information file that the given descriptors follow.
hdrtype info_header(std::uint16_t NumOfConf, const std::vector<apptype>& apps);
// A users information file: the header, the descriptors, the records.
Bytes info_file(const hdrtype& header, const std::vector<apptype>& apps, const Bytes& records);

// The fields of a users file record that the sample and the tests set, with
// the values of a new user; the fields not named here are zero.
struct BoardUser {
    std::string name;
    std::string city;
    std::string password;
    std::string bd_phone;
    std::string last_date_on = "000000";
    std::string last_time_on = "00:00";
    std::string last_dir_scan = "000000";
    std::string expire_date = "000000";
    char expert_mode = 'N';
    char xfer_protocol = 'N';
    std::uint8_t security = 10;
    std::uint16_t times_on = 0;
    std::string comment1;
    std::string comment2;
    std::uint32_t info_record = 0;  // UserInfRec
};
USERDAT user_record(const BoardUser& user);

}  // namespace kvtocvl::builders
