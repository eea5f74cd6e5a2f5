// make_bench_board SHAPE DIR [SIZE...]: writes the sample board into DIR and
// then makes it big in the one direction SHAPE names, for the benchmark in
// bench/run. Uses the sample board's writer and the records of src/formats.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builders/mailer.h"
#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "formats/user_records.h"
#include "sample_board.h"

namespace {

using namespace kvtocvl;
using sample::Bytes;
using sample::SampleWriter;
namespace fs = std::filesystem;

// Takes the bytes of the record as they lie in memory, so the struct's own layout, padding and
// byte order included, becomes the file's. Record must therefore be a plain, trivially copyable
// struct. write_users builds USERS.INF with it because the header and the descriptors are of
// different types.
template <typename Record>
void append(Bytes& bytes, const Record& record) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(&record);
    bytes.insert(bytes.end(), begin, begin + sizeof record);
}

// The user name of link(n). Nodes run from 1 to 30000 before the net goes up: n = 0 gives
// "~FIDO~1:1000/1", 29999 gives "~FIDO~1:1000/30000" and 30000 gives "~FIDO~1:1001/1".
std::string link_name(std::uint32_t n) {
    return "~FIDO~1:" + std::to_string(1000 + n / 30000) + "/" + std::to_string(n % 30000 + 1);
}

// A link of net 1000 + n / 30000 that carries the given mailer areas.
KAVRIN_USER link(std::uint32_t n, const std::vector<unsigned>& areas, FIDOADR aka = {}) {
    // Zone, net and node follow the same formula as link_name(n) and must stay in step with it:
    // the shapes that need links who are users already put link_name(i) into USERS and count on it
    // naming this very record. An aka left at its default writes zeros.
    KAVRIN_USER record{};
    record.zone = 1;
    record.net = static_cast<std::uint16_t>(1000 + n / 30000);
    record.node = static_cast<std::uint16_t>(n % 30000 + 1);
    record.akazone = aka.zone;
    record.akanet = aka.net;
    record.akanode = aka.node;
    record.akapoint = aka.point;
    // One bit per mailer area, lowest bit first: area 13 sets bit 5 of byte 1. The index is not
    // checked, so callers must keep area numbers within the bitmap, whose last area is 9999.
    for (unsigned area : areas) {
        record.selected_conferences[area / 8] =
            static_cast<u8>(record.selected_conferences[area / 8] | (1u << (area % 8)));
    }
    record.security_level = 100;
    builders::set_mailer(record.SessionPwdLen, record.SessionPwd, "SESSION");
    return record;
}

// Links 0 to count - 1, with addresses that follow on from each other and the same areas for all
// of them. Shapes whose links differ in areas or AKA call link() themselves.
std::vector<KAVRIN_USER> links(std::uint32_t count, const std::vector<unsigned>& areas) {
    std::vector<KAVRIN_USER> records;
    records.reserve(count);
    for (std::uint32_t n = 0; n < count; ++n) {
        records.push_back(link(n, areas));
    }
    return records;
}

// `size` goes into SizeOfRec, which info_record_size adds to the length of a user's record.
// `per_conference` is not counted there; the callers here all pass 0, and another value would need
// a term of its own in that sum.
apptype descriptor(const std::string& name, std::uint16_t size, std::uint16_t per_conference) {
    apptype app{};
    builders::set_text(app.Name, name);
    app.Version = 100;
    app.SizeOfRec = size;
    app.SizeOfConfRec = per_conference;
    return app;
}

// The bytes of one users-information record of a board with these
// conferences and descriptors.
std::size_t info_record_size(std::uint16_t NumOfConf, const std::vector<apptype>& apps) {
    // A fixed part, two bitmaps of ConfByteLen, three of ExtConfLen, four bytes per conference and
    // then the applications' parts. With 24 conferences the four-byte fields take 96 bytes, and
    // the CVLADDRESS and CVLALIAS descriptors used below add 160 + 25 = 185.
    const InfoLayout layout = layout_for(NumOfConf);
    std::size_t size = sizeof(rectype) + 2 * std::size_t{layout.ConfByteLen} +
                       3 * std::size_t{layout.ExtConfLen} + 4 * std::size_t{NumOfConf};
    for (const apptype& app : apps) {
        size += app.SizeOfRec;
    }
    return size;
}

// USERS.INF with a header and descriptors, and USERS and CVLNDX.Z, holding
// the users that `index` names (none: no records at all). USERS.INF has
// records for them only when `with_info_records` is set.
void write_users(const SampleWriter& out, std::uint16_t NumOfConf, const std::vector<apptype>& apps,
                 const std::vector<std::string>& index = {}, bool with_info_records = false) {
    // ConfByteLen and the record size must come from the same NumOfConf and apps that the header
    // states, since a reader finds the descriptors and records by these numbers. The counts are 16
    // bits wide, so 65535 is the most conferences or descriptors a shape can ask for.
    hdrtype header{};
    header.Version = 1522;
    header.NumOfConf = NumOfConf;
    header.NumOfApps = static_cast<std::uint16_t>(apps.size());
    header.SizeOfConf = layout_for(NumOfConf).ConfByteLen;
    const std::size_t record = info_record_size(NumOfConf, apps);
    header.SizeOfRec = static_cast<std::uint16_t>(record);
    // The 32-bit field takes the whole size: at 65535 conferences the four bytes per conference
    // alone come to 262140, more than 16 bits hold.
    header.TotalRecSize = static_cast<std::uint32_t>(record);
    Bytes info;
    append(info, header);
    for (const apptype& app : apps) {
        append(info, app);
    }
    // The records follow the last descriptor directly, one per name and all zeros; the names
    // themselves stand in USERS. Left out, USERS.INF ends after the descriptors, which keeps it
    // small when there are many conferences.
    if (with_info_records) {
        info.resize(info.size() + record * index.size(), 0);
    }
    out.write("CVL/USERS.INF", info);
    // Value-initialised, so a user's fields are zero but for the name set below.
    std::vector<USERDAT> users(index.size());
    std::vector<CVLNDX> entries;
    for (std::size_t i = 0; i < index.size(); ++i) {
        builders::set_spaced(users[i].Name, index[i]);
        CVLNDX entry{};
        // Record numbers count from 1: the name at index 0 is record 1 of USERS. The field has 16
        // bits, so at most 65535 users can be told apart. Entries stay in the order of `index`;
        // nothing is sorted here.
        entry.RecNum = static_cast<std::uint16_t>(i + 1);
        builders::set_spaced(entry.Name, index[i]);
        entries.push_back(entry);
    }
    out.write_records("CVL/USERS", users);
    out.write_records("CVL/CVLNDX.Z", entries);
}

// A conference record file of `count` records whose conference n has the
// download path list lists[n].
void write_conferences(const SampleWriter& out, std::size_t count,
                       const std::map<std::size_t, std::string>& lists) {
    // The file is a two-byte record size and then the records, conference 0 first. The buffer
    // starts as zeros, so a conference that `lists` does not name keeps a blank record.
    const std::size_t size = sizeof(cvlconftype);
    Bytes bytes(2 + count * size, 0);
    // The record size is stored low byte first, whatever the host's byte order.
    bytes[0] = static_cast<std::uint8_t>(size & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(size >> 8);
    for (const auto& [conference, list] : lists) {
        cvlconftype record{};
        builders::set_text(record.Name, "CONF" + std::to_string(conference));
        builders::set_text(record.PthNameLoc, list);
        // `count` must be greater than the highest conference in `lists`, or this copy runs past
        // the buffer. With a list for conference 3 and a count of 4, the record fills exactly the
        // last place.
        std::memcpy(bytes.data() + 2 + conference * size, &record, size);
    }
    out.write("CVL/CNAMES.@@@", bytes);
}

// Sets nothing but the conference, so the entry leads to files through the path list that
// write_conferences gives that conference. path_entry, used by the "tables" shape, makes the
// entries that name a directory themselves.
KAVRIN_FREQ_PATH conference_entry(std::uint16_t conference) {
    KAVRIN_FREQ_PATH record{};
    record.CVL_Conference = conference;
    return record;
}

// Also makes the passthru areas: these pass builders::kPassthru as the conference. The area number
// doubles as HighMsg, so the areas differ in that field too.
KAVRIN_AREA echo_area(const std::string& tag, std::uint16_t conference, std::uint16_t kv_area,
                      std::int8_t origin) {
    KAVRIN_AREA record{};
    record.CVL_Conference = conference;
    record.KV_Area = kv_area;
    builders::set_mailer(record.TagLen, record.Tag, tag);
    record.HighMsg = kv_area;
    record.SecurityLevel = 20;
    record.OriginIndex = origin;
    record.Group = 'A';
    return record;
}

// Area numbers run from 1 to count, while conferences and origins go round: with 2000 conferences
// and 35 origins, i = 2000 gives area 2001 on conference 1 with origin 1 + 2000 % 35 = 6.
// `conferences` is a divisor and must not be 0; `origins` may be 0, which gives OriginIndex 0
// throughout. Area numbers are cut to 16 bits, so count should not pass 65535.
std::vector<KAVRIN_AREA> echo_areas(std::uint32_t count, std::uint32_t conferences, int origins) {
    std::vector<KAVRIN_AREA> areas;
    for (std::uint32_t i = 0; i < count; ++i) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "AREA.%06u", i);
        areas.push_back(echo_area(tag, static_cast<std::uint16_t>(1 + i % conferences),
                                  static_cast<std::uint16_t>(i + 1),
                                  static_cast<std::int8_t>(origins == 0 ? 0 : 1 + i % origins)));
    }
    return areas;
}

// Twelve conference areas and `passthru` passthru areas after them, mailer
// areas 13 on. The passthru step's spinner (one step per link for every
// FidoNet user and passthru area) makes the listing grow as links x users x
// passthru areas, so most shapes have none.
std::vector<KAVRIN_AREA> conference_areas(std::uint32_t passthru = 0) {
    // Area n lies on conference n + 2, so areas 1 to 12 take conferences 3 to 14, with origins
    // going round 1 to 4. The first passthru area is number 13, which is why the passthru shapes
    // give their links area 13.
    std::vector<KAVRIN_AREA> areas;
    for (std::uint16_t n = 1; n <= 12; ++n) {
        areas.push_back(echo_area("ECHO." + std::to_string(n), static_cast<std::uint16_t>(2 + n), n,
                                  static_cast<std::int8_t>(1 + n % 4)));
    }
    for (std::uint32_t k = 0; k < passthru; ++k) {
        areas.push_back(echo_area("PASS." + std::to_string(k), builders::kPassthru,
                                  static_cast<std::uint16_t>(13 + k), 1));
    }
    return areas;
}

// main calls this before the shape's own function, so a shape that needs other areas writes
// KECHOS.DAT again afterwards.
void write_conference_areas(const SampleWriter& out) {
    out.write_records("KAVRIN/KECHOS.DAT", conference_areas());
}

// Board users named "USER NUMBER n", every `fido_every`-th of them a FidoNet
// system of net 2000 ("~FIDO~1:2000/n"; 0: none).
std::vector<std::string> board_user_names(std::uint32_t count, std::uint32_t fido_every) {
    // Both kinds of name are numbered by position, so no two are alike: with fido_every = 100, i =
    // 0 gives "~FIDO~1:2000/1", i = 1 "USER NUMBER 2" and i = 100 "~FIDO~1:2000/101". Net 2000
    // keeps them apart from the links, whose nets start at 1000 and would reach 2000 only at n =
    // 30000000.
    std::vector<std::string> names;
    names.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        names.push_back(fido_every != 0 && i % fido_every == 0
                            ? "~FIDO~1:2000/" + std::to_string(i + 1)
                            : "USER NUMBER " + std::to_string(i + 1));
    }
    return names;
}

// `count` download path lists of `lines` short lines each, list k for
// conference k + 1, with one conference entry each.
void write_path_lists(const SampleWriter& out, std::uint32_t count, std::uint32_t lines) {
    std::map<std::size_t, std::string> lists;
    std::vector<KAVRIN_FREQ_PATH> entries;
    for (std::uint32_t k = 0; k < count; ++k) {
        // The DOS name stored in the conference record and the path written below are the same
        // file seen from two sides: C:\CVL\CONF\L0.PTH is CVL/CONF/L0.PTH under the board's
        // folder. Change one and the other has to follow.
        std::string name = "C:\\CVL\\CONF\\L" + std::to_string(k) + ".PTH";
        std::string text;
        for (std::uint32_t i = 0; i < lines; ++i) {
            // The list and line numbers are both in the text, so no path occurs twice, within a
            // list or across lists.
            text += "D:\\F" + std::to_string(k) + "\\" + std::to_string(i) + "\n";
        }
        out.write_text("CVL/CONF/L" + std::to_string(k) + ".PTH", text);
        lists[k + 1] = name;
        entries.push_back(conference_entry(static_cast<std::uint16_t>(k + 1)));
    }
    // One record more than there are lists, because the lists start at conference 1: eight lists
    // need records 0 to 8, and record 0 stays blank.
    write_conferences(out, lists.size() + 1, lists);
    out.write_records("KAVRIN/KRPATH.DAT", entries);
}

// Blank records, one per conference. Callers pass the number of conferences plus one, since
// conference 0 has a record too.
void write_add(const SampleWriter& out, std::size_t records) {
    out.write_records("CVL/CNAMES.ADD", std::vector<addconftype>(records));
}

// 35 lines, to go with the 35 origins that the callers of echo_areas pass or default to.
void write_origins(const SampleWriter& out) {
    std::vector<KAVRIN_ORIGIN> lines(35);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        builders::set_mailer(lines[i].OriginLen, lines[i].Origin,
                             "Benchmark board origin number " + std::to_string(i + 1));
    }
    out.write_records("KAVRIN/KORIGIN.DAT", lines);
}

// A board big in every direction: LINKS links added as users, each carrying
// the first 20 mailer areas and every passthru area, AREAS echo areas over at
// most 2000 conferences and then PASSTHRU passthru areas, eight download path
// lists of LIST_LINES lines each, and USERS board users already there.
void write_ordinary(const SampleWriter& out, std::uint32_t link_count, std::uint32_t areas,
                    std::uint32_t list_lines, std::uint32_t passthru, std::uint32_t users) {
    // At most 2000 conferences, and never 0, because echo_areas divides by this number: 4000 areas
    // share 2000 conferences, 500 areas get 500, and 0 areas still give 1.
    const std::uint32_t conferences =
        std::max<std::uint32_t>(1, std::min<std::uint32_t>(areas, 2000));
    write_origins(out);
    std::vector<KAVRIN_AREA> records = echo_areas(areas, conferences, 35);
    std::vector<unsigned> carried;
    // The second condition keeps links from carrying areas that have no record when the board has
    // fewer than 20.
    for (unsigned k = 1; k <= 20 && k <= areas; ++k) {
        carried.push_back(k);
    }
    // Passthru areas are numbered on from the last echo area: 4000 echo areas and 5 passthru areas
    // give 4001 to 4005. An area numbered 10000 or more still gets its record in KECHOS.DAT, but
    // no link carries it.
    for (std::uint32_t k = 0; k < passthru; ++k) {
        const auto kv_area = static_cast<std::uint16_t>(areas + 1 + k);
        records.push_back(echo_area("PASS." + std::to_string(k), builders::kPassthru, kv_area, 1));
        if (kv_area < 10000) {  // the bitmap's last area is 9999
            carried.push_back(kv_area);
        }
    }
    out.write_records("KAVRIN/KECHOS.DAT", records);
    write_add(out, conferences + 1);
    // No FidoNet names among the board users here (the 0), so the links are new to USERS. The
    // existing users do get their zeroed records in USERS.INF.
    write_users(out, static_cast<std::uint16_t>(conferences),
                {descriptor("CVLADDRESS", 160, 0), descriptor("CVLALIAS", 25, 0)},
                board_user_names(users, 0), true);
    out.write_records("KAVRIN/KECHOASN.DAT", links(link_count, carried));
    write_path_lists(out, 8, list_lines);
}

// Sizes go by position, so giving the third means giving the first two as well. A size of 0 on the
// command line is a given size and does not bring in the fallback.
std::uint32_t size_at(const std::vector<std::uint32_t>& sizes, std::size_t i,
                      std::uint32_t fallback) {
    return i < sizes.size() ? sizes[i] : fallback;
}

using Shape =
    std::function<void(const SampleWriter&, const fs::path&, const std::vector<std::uint32_t>&)>;

// Each name leads to its help text, which usage() prints, and to the function main runs. That
// function finds the sample board already in place and rewrites only the files that its direction
// needs; the others stay as they were. It reads its sizes in the order the help text names them,
// so the two must change together.
const std::map<std::string, std::pair<std::string, Shape>> kShapes = {
    {"sample",
     {"(no sizes): the sample board with its passthru areas taken out, for the fixed costs",
      [](const SampleWriter&, const fs::path&, const std::vector<std::uint32_t>&) {}}},
    {"lowercase-users",
     {"LINKS OTHER_FILES: user files named in lower case on disk among other files",
      [](const SampleWriter& out, const fs::path& root, const std::vector<std::uint32_t>& n) {
          out.write_records("KAVRIN/KECHOASN.DAT", links(size_at(n, 0, 8000), {1, 2}));
          // These files come from the sample board; they are renamed, not written, so their
          // contents stay the same. USERS.INF becomes users.inf.
          for (const char* name : {"USERS", "USERS.INF", "CVLNDX.Z"}) {
              std::string lower = name;
              for (char& c : lower) {
                  // std::tolower is defined only for values of unsigned char and EOF, hence the
                  // inner cast; the outer one goes back from int.
                  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
              }
              fs::rename(root / "CVL" / name, root / "CVL" / lower);
          }
          // They go into the same folder as the user files, one byte each, so they add directory
          // entries and hardly any data.
          for (std::uint32_t i = 0; i < size_at(n, 1, 8000); ++i) {
              out.write("CVL/msg" + std::to_string(i) + ".txt", Bytes{'x'});
          }
      }}},
    {"long-line",
     {"LINE_BYTES ENTRIES: conference entries sharing a list of one long line",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          // The text has no line end at all: by default one line of 3 + 3200000 bytes.
          out.write_text("CVL/CONF/LONG.PTH", "C:\\" + std::string(size_at(n, 0, 3200000), 'L'));
          write_conferences(out, 4, {{3, "C:\\CVL\\CONF\\LONG.PTH"}});
          // All entries name conference 3, hence the same list. Going through it afresh for each
          // of the 800 default entries would mean 800 x 3200003 bytes, about 2.56 GB, from a file
          // of 3.2 MB.
          out.write_records("KAVRIN/KRPATH.DAT",
                            std::vector<KAVRIN_FREQ_PATH>(size_at(n, 1, 800), conference_entry(3)));
      }}},
    {"shared-list",
     {"ENTRIES LINES LINE_BYTES: conference entries sharing one list",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          std::string text;
          for (std::uint32_t i = 0; i < size_at(n, 1, 1000); ++i) {
              // The number stands before the filler, so the lines are all different. The defaults
              // make a list of 1000 lines and about 2 MB, which 400 entries share.
              text += "C:\\" + std::to_string(i) + std::string(size_at(n, 2, 2000), 'S') + "\n";
          }
          out.write_text("CVL/CONF/SHARED.PTH", text);
          write_conferences(out, 4, {{3, "C:\\CVL\\CONF\\SHARED.PTH"}});
          out.write_records("KAVRIN/KRPATH.DAT",
                            std::vector<KAVRIN_FREQ_PATH>(size_at(n, 0, 400), conference_entry(3)));
      }}},
    {"path-lists",
     {"LISTS LINES: conference entries each with a list of short lines",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          write_path_lists(out, size_at(n, 0, 8), size_at(n, 1, 40000));
      }}},
    {"apps",
     {"DESCRIPTORS LINKS: many application descriptors in USERS.INF",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          std::vector<apptype> apps;
          // The default of 65535 is the most the header's 16-bit NumOfApps can state. The
          // descriptors have size 0, so their number lengthens USERS.INF but not a user's record.
          for (std::uint32_t i = 0; i < size_at(n, 0, 65535); ++i) {
              apps.push_back(descriptor("APP" + std::to_string(i), 0, 0));
          }
          // Takes the place of APP0, so the count stays as asked; DESCRIPTORS must be at least 1
          // for there to be a first element. It is the one descriptor here that adds to the record
          // size, by 160 bytes.
          apps[0] = descriptor("CVLADDRESS", 160, 0);
          write_users(out, 24, apps);
          out.write_records("KAVRIN/KECHOASN.DAT", links(size_at(n, 1, 16000), {1, 2}));
      }}},
    {"new-users",
     {"LINKS: links added as users",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          // No names are passed, so USERS and its index hold no records and none of the links
          // below is a user yet.
          write_users(out, 24, {descriptor("CVLADDRESS", 160, 0), descriptor("CVLALIAS", 25, 0)});
          out.write_records("KAVRIN/KECHOASN.DAT", links(size_at(n, 0, 64000), {1, 2, 3}));
      }}},
    {"conferences",
     {"NUM_OF_CONF LINKS: links that are users already, many conferences",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          // The second size, read first because the names and the links must both run over the
          // same count: link_name(i) has to name link i for it to be a user already.
          std::uint32_t count = size_at(n, 1, 16000);
          std::vector<std::string> names;
          for (std::uint32_t i = 0; i < count; ++i) {
              names.push_back(link_name(i));
          }
          // USERS.INF gets no user records here. At 65535 conferences one record takes more than
          // 262140 bytes, so 16000 users would need over 4 GB.
          write_users(out, static_cast<std::uint16_t>(size_at(n, 0, 65535)),
                      {descriptor("CVLALIAS", 25, 0)}, names);
          out.write_records("KAVRIN/KECHOASN.DAT", links(count, {1, 2}));
      }}},
    {"echo-areas",
     {"AREAS CONFERENCES ORIGINS: many echo areas",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          // A divisor in echo_areas, so it must be at least 1. By default 65000 areas go round
          // 9999 conferences, six or seven to each.
          std::uint32_t conferences = size_at(n, 1, 9999);
          write_origins(out);
          out.write_records("KAVRIN/KECHOS.DAT", echo_areas(size_at(n, 0, 65000), conferences,
                                                            static_cast<int>(size_at(n, 2, 35))));
          write_add(out, conferences + 1);
      }}},
    {"ordinary",
     {"LINKS AREAS LIST_LINES: a board big in every direction at once",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          // The two zeros are PASSTHRU and USERS: no passthru areas, which would make the listing
          // grow as a product, and no users beforehand.
          write_ordinary(out, size_at(n, 0, 4000), size_at(n, 1, 4000), size_at(n, 2, 20000), 0, 0);
      }}},
    {"big-board",
     {"LINKS AREAS LIST_LINES PASSTHRU USERS: the ordinary board with passthru areas and "
      "board users",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          write_ordinary(out, size_at(n, 0, 4000), size_at(n, 1, 4000), size_at(n, 2, 20000),
                         size_at(n, 3, 5), size_at(n, 4, 20000));
      }}},
    {"areas-links",
     {"AREAS LINKS: many echo areas and a few links that carry a third of them each",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          // Also bounds the area numbers below, as the links' bitmap ends at area 9999 too.
          constexpr std::uint32_t kConferences = 9999;
          write_origins(out);
          out.write_records("KAVRIN/KECHOS.DAT",
                            echo_areas(size_at(n, 0, 65533), kConferences, 35));
          write_add(out, kConferences + 1);
          write_users(out, kConferences,
                      {descriptor("CVLADDRESS", 160, 0), descriptor("CVLALIAS", 25, 0)});
          std::vector<unsigned> carried;
          // Areas 1, 4, 7 and so on to 9997, which makes 3333 per link: a third of those the
          // bitmap can name, however many areas KECHOS.DAT holds. With a smaller AREAS the links
          // also carry numbers that have no record.
          for (unsigned area = 1; area < kConferences; area += 3) {
              carried.push_back(area);
          }
          out.write_records("KAVRIN/KECHOASN.DAT", links(size_at(n, 1, 20), carried));
      }}},
    {"passthru-links",
     {"LINKS USERS: links not added (USERS already board users, the rest named too long), "
      "every other one carrying the one passthru area",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          const std::uint32_t count = size_at(n, 0, 256000);
          // No more users than links, since each user is named after one of the first links.
          const std::uint32_t users = std::min(count, size_at(n, 1, 20));
          // One passthru area, number 13, which the links with an even index carry below.
          out.write_records("KAVRIN/KECHOS.DAT", conference_areas(1));
          std::vector<std::string> names;
          std::vector<KAVRIN_USER> records;
          records.reserve(count);
          for (std::uint32_t i = 0; i < count; ++i) {
              records.push_back(link(
                  i, i % 2 == 0 ? std::vector<unsigned>{1, 2, 13} : std::vector<unsigned>{1, 2}));
              // The first links keep the address link() gave them and are put into USERS under the
              // matching name; the rest get a new address whose name is too long to add.
              if (i < users) {
                  names.push_back(link_name(i));
              } else {
                  // "~FIDO~10:10000/10000.10000" and longer: 26 characters at least.
                  records.back().zone = 10;
                  // Net, node and point have five digits each, which keeps the name at its length.
                  // Nodes run from 10000 to 59999 before the net goes up, so the addresses stay
                  // distinct and fit 16 bits: i = 255999 gives 10:10005/15999.10000.
                  records.back().net = static_cast<std::uint16_t>(10000 + i / 50000);
                  records.back().node = static_cast<std::uint16_t>(10000 + i % 50000);
                  records.back().point = 10000;
              }
          }
          write_users(out, 24, {descriptor("CVLALIAS", 25, 0)}, names);
          out.write_records("KAVRIN/KECHOASN.DAT", records);
      }}},
    {"passthru-users",
     {"LINKS: links added as users, every other one carrying the one passthru area (the "
      "listing grows as links x links)",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          out.write_records("KAVRIN/KECHOS.DAT", conference_areas(1));
          write_users(out, 24, {descriptor("CVLADDRESS", 160, 0), descriptor("CVLALIAS", 25, 0)});
          std::vector<KAVRIN_USER> records;
          // Each link becomes a FidoNet user, and the passthru step goes through the links once
          // per such user: the default 800 links make 800 x 800 = 640000 steps, and twice the
          // links make four times as many.
          for (std::uint32_t i = 0; i < size_at(n, 0, 800); ++i) {
              records.push_back(link(
                  i, i % 2 == 0 ? std::vector<unsigned>{1, 2, 13} : std::vector<unsigned>{1, 2}));
          }
          out.write_records("KAVRIN/KECHOASN.DAT", records);
      }}},
    {"board-users",
     {"USERS LINKS: many board users already there (one in a hundred a FidoNet system), a "
      "few new links",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          // One name in a hundred is of net 2000, so the default 60000 users include 600 FidoNet
          // systems, and none of them is one of the new links of net 1000. The default also stays
          // below the 65535 that the index's record numbers can reach.
          write_users(out, 24, {descriptor("CVLADDRESS", 160, 0), descriptor("CVLALIAS", 25, 0)},
                      board_user_names(size_at(n, 0, 60000), 100), true);
          out.write_records("KAVRIN/KECHOASN.DAT", links(size_at(n, 1, 20), {1, 2, 3}));
      }}},
    {"tables",
     {"COUNT: COUNT phone translations, download directories, magic names and private "
      "nodelists",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          const std::uint32_t count = size_at(n, 0, 48000);
          std::vector<KAVRIN_TRANSLATE> phones;
          std::vector<KAVRIN_FREQ_PATH> paths;
          std::vector<KAVRIN_FREQ_MAGIC> magic;
          std::vector<KAVRIN_PRIVATE_NL> nodelists;
          // The number goes into the names, so no two records of a table are alike; one download
          // directory in four has a password. The nodelist's last value has 16 bits, which the
          // default count of 48000 fits.
          for (std::uint32_t i = 0; i < count; ++i) {
              const std::string k = std::to_string(i);
              phones.push_back(builders::translation("1-" + k + "-", k, "Translation " + k));
              paths.push_back(
                  builders::path_entry("C:\\CVL\\FILES\\DIR" + k, i % 4 == 0 ? "PW" : ""));
              magic.push_back(builders::magic_entry(
                  "MAGIC" + k,
                  {"C:\\CVL\\FILES\\A" + k + ".ZIP", "C:\\CVL\\FILES\\B" + k + ".TXT"}));
              nodelists.push_back(builders::private_nodelist(
                  "C:\\KAVRIN\\NODELIST\\PN" + k, "PD" + k, 1, static_cast<std::uint16_t>(i)));
          }
          out.write_records("KAVRIN/KTRANS.DAT", phones);
          out.write_records("KAVRIN/KRPATH.DAT", paths);
          out.write_records("KAVRIN/KMAGIC.DAT", magic);
          out.write_records("KAVRIN/KPNODE.DAT", nodelists);
      }}},
    {"akas",
     {"AKAS: AKAs with one link each",
      [](const SampleWriter& out, const fs::path&, const std::vector<std::uint32_t>& n) {
          std::uint32_t count = size_at(n, 0, 9998);  // the most KALIAS.DAT may hold
          std::vector<KAVRIN_AKA> akas;
          std::vector<KAVRIN_USER> users;
          for (std::uint32_t i = 0; i < count; ++i) {
              KAVRIN_AKA aka{};
              aka.Akazone = 2;
              // A thousand nodes to a net: i = 0 gives 2:100/1, 999 gives 2:100/1000 and 1000
              // gives 2:101/1, so no AKA occurs twice.
              aka.Akanet = static_cast<std::uint16_t>(100 + i / 1000);
              aka.Akanode = static_cast<std::uint16_t>(i % 1000 + 1);
              builders::set_mailer(aka.DomainLen, aka.Domain, "fidonet");
              akas.push_back(aka);
              // Link i uses AKA i, with point 0, while its own address stays in zone 1. The links
              // go round the twelve conference areas that main wrote before: link 0 carries area
              // 1, link 11 area 12 and link 12 area 1 again.
              users.push_back(link(i, {1 + i % 12}, {aka.Akazone, aka.Akanet, aka.Akanode, 0}));
          }
          out.write_records("KAVRIN/KALIAS.DAT", akas);
          out.write_records("KAVRIN/KECHOASN.DAT", users);
      }}},
};

// Lists the shapes in alphabetical order, the order of the map, and returns the exit status for
// main to pass on.
int usage() {
    std::fprintf(stderr, "usage: make_bench_board SHAPE DIR [SIZE...]\nshapes:\n");
    for (const auto& [name, shape] : kShapes) {
        std::fprintf(stderr, "  %-16s %s\n", name.c_str(), shape.first.c_str());
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return usage();
    }
    // Looked up before anything is written, so a mistyped shape leaves DIR untouched.
    auto shape = kShapes.find(argv[1]);
    if (shape == kShapes.end()) {
        return usage();
    }
    std::vector<std::uint32_t> sizes;
    for (int i = 3; i < argc; ++i) {
        // Text that does not start with a number comes out as 0, and that counts as a given size,
        // not as a missing one.
        sizes.push_back(static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10)));
    }
    fs::path root = argv[2];
    // The order matters: the sample board first, then its areas without the passthru ones, then
    // the shape, which replaces or renames files that must be there by then. Run earlier, the
    // shape's files would be written over by the sample's.
    kvtocvl::sample::write_sample_board(root);
    write_conference_areas(SampleWriter(root));
    shape->second.second(SampleWriter(root), root, sizes);
    return 0;
}
