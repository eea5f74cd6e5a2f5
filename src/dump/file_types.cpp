// How each file the tool reads or writes is cut into records, read one at a
// time: plain record files, table files with their version word, PTARS.DAT,
// the board's configuration, conference and user files, and CORVALE.DAT. A
// decoder first reads what the layout of the records depends on (bounded by
// the 16-bit counts that say it), then a cursor reads the records.

#include "dump/file_types.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

#include "formats/board_records.h"
#include "formats/text_fields.h"
#include "formats/user_records.h"

namespace kvtocvl::dump {

bool BufferSource::read(std::uint64_t offset, std::span<u8> into) {
    if (offset > bytes_.size() || into.size() > bytes_.size() - offset) {
        return false;
    }
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return true;
}

namespace {

// Records up to this size are read whole; a longer one (only a users
// information record can be: its applications say its size) field by field.
constexpr std::uint64_t kWholeRecord = std::uint64_t{1} << 20;
// Of a bytes field longer than that, the first bytes kept to be shown.
constexpr std::size_t kKeptBytes = std::size_t{1} << 16;
// Bytes read at a time where a long stretch is passed over.
constexpr std::size_t kChunk = std::size_t{1} << 16;

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

std::string bytes_word(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// FNV-1a: tells apart the bytes of two part records or two long fields.
class Digest {
  public:
    void add(std::span<const u8> bytes) {
        for (u8 byte : bytes) {
            value_ = (value_ ^ byte) * 0x100000001B3u;
        }
    }
    std::uint64_t value() const { return value_; }

  private:
    std::uint64_t value_ = 0xCBF29CE484222325u;
};

using Layout = std::shared_ptr<const RecordLayout>;

// A layout that lives as long as the program (the record types' tables).
Layout static_layout(const RecordLayout& layout) {
    return Layout(std::shared_ptr<void>(), &layout);
}

// The one-word headers: the table files' version word, the conference
// file's record size and PTARS.DAT's count.
Layout word_header(const char* name) {
    return std::make_shared<RecordLayout>(
        RecordLayout{"header", 2, {FieldDescriptor{name, 0, 2, FieldKind::unsigned_int}}});
}

// Records of one layout back to back from `offset` to `end`, the last one
// possibly a part record.
struct Run {
    std::string kind;
    unsigned rank = 0;
    std::uint64_t first = 1;  // the number of the first record
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
    std::uint64_t record_size = 0;  // from one record to the next; never 0
    std::uint64_t limit = kNoLimit;
    Layout layout;
    // A part record at the end is a problem of its own; false where a
    // problem of the header already says why the records stop short.
    bool part_is_problem = true;
    // With no byte left for it, the first record is still a part record.
    bool required = false;
    void (*adjust)(DecodedRecord&) = nullptr;
};

// The bytes at [offset, offset + size) of `source` in `buffer`.
bool read_into(ByteSource& source, std::uint64_t offset, std::uint64_t size,
               std::vector<u8>& buffer) {
    buffer.resize(static_cast<std::size_t>(size));
    return source.read(offset, buffer);
}

// A bytes field too long to hold: its first bytes, its length, a digest and
// whether it is all zero, read a chunk at a time.
bool read_long_bytes(ByteSource& source, std::uint64_t offset, const FieldDescriptor& field,
                     FieldValue& value) {
    value.type = FieldValue::Type::bytes;
    FieldValue::Cut cut{field.size, 0, true};
    Digest digest;
    std::vector<u8> chunk;
    for (std::uint64_t done = 0; done < field.size;) {
        const std::uint64_t size = std::min<std::uint64_t>(kChunk, field.size - done);
        if (!read_into(source, offset + done, size, chunk)) {
            return false;
        }
        digest.add(chunk);
        cut.zero = cut.zero && std::all_of(chunk.begin(), chunk.end(), [](u8 b) { return b == 0; });
        if (value.text.size() < kKeptBytes) {
            value.text.append(chunk.begin(), chunk.end());
        }
        done += size;
    }
    value.text.resize(std::min(value.text.size(), kKeptBytes));
    cut.digest = digest.value();
    if (!cut.zero) {
        value.note = "the first " + std::to_string(kKeptBytes) + " of " +
                     std::to_string(field.size) + " bytes are shown";
    }
    value.cut = cut;
    return true;
}

// One field of a record too long to hold, read on its own.
bool read_field(ByteSource& source, std::uint64_t record_offset, std::uint64_t record_size,
                const FieldDescriptor& field, std::vector<u8>& buffer, FieldValue& value) {
    if (field.offset + field.size > record_size) {
        value.name = field.name;
        value.note = "beyond the end of the data";
        return true;
    }
    if (field.kind == FieldKind::bytes && field.size > kWholeRecord) {
        value.name = field.name;
        return read_long_bytes(source, record_offset + field.offset, field, value);
    }
    std::size_t start = field.offset;
    if (field.kind == FieldKind::mailer_string) {
        start = std::min(start, field.length_offset);
    }
    RecordLayout alone{"", 0, {field}};
    alone.fields[0].offset -= start;
    alone.fields[0].length_offset -= field.kind == FieldKind::mailer_string ? start : 0;
    if (!read_into(source, record_offset + start, field.offset + field.size - start, buffer)) {
        return false;
    }
    value = std::move(decode_record(alone, buffer).front());
    return true;
}

bool read_record(ByteSource& source, std::uint64_t offset, std::uint64_t size,
                 const RecordLayout& layout, std::vector<u8>& buffer,
                 std::vector<FieldValue>& fields) {
    if (size <= kWholeRecord) {
        if (!read_into(source, offset, size, buffer)) {
            return false;
        }
        fields = decode_record(layout, buffer);
        return true;
    }
    fields.assign(layout.fields.size(), FieldValue{});
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        if (!read_field(source, offset, size, layout.fields[i], buffer, fields[i])) {
            return false;
        }
        fields[i].secret = layout.fields[i].secret;
    }
    return true;
}

// The hash of the bytes of a part record, read a chunk at a time.
bool part_digest(ByteSource& source, std::uint64_t offset, std::uint64_t length,
                 std::uint64_t& value) {
    Digest digest;
    std::vector<u8> chunk;
    for (std::uint64_t done = 0; done < length;) {
        const std::uint64_t size = std::min<std::uint64_t>(kChunk, length - done);
        if (!read_into(source, offset + done, size, chunk)) {
            return false;
        }
        digest.add(chunk);
        done += size;
    }
    value = digest.value();
    return true;
}

// The records of a file as a list of runs.
class RunsCursor final : public RecordCursor {
  public:
    explicit RunsCursor(ByteSource& source) : source_(source) {}

    void add(Run run) { runs_.push_back(std::move(run)); }
    void problem(std::string text) { problems_.push_back(std::move(text)); }
    ByteSource& source() { return source_; }

    bool next(DecodedRecord& record) override {
        while (!read_failed_ && run_ < runs_.size()) {
            const Run& run = runs_[run_];
            const std::uint64_t at = run.offset + index_ * run.record_size;
            const bool first_required = index_ == 0 && run.required;
            if (index_ >= run.limit || (at >= run.end && !first_required)) {
                ++run_;
                index_ = 0;
                continue;
            }
            record = DecodedRecord{};
            record.kind = run.kind;
            record.rank = run.rank;
            record.number = run.first + index_;
            record.type = run.layout->name;
            const std::uint64_t left = at >= run.end ? 0 : run.end - at;
            if (left < run.record_size) {
                return part(run, at, left, record);
            }
            if (!read_record(source_, at, run.record_size, *run.layout, buffer_, record.fields)) {
                read_failed_ = true;
                return false;
            }
            if (run.adjust != nullptr) {
                run.adjust(record);
            }
            ++index_;
            return true;
        }
        return false;
    }

  private:
    bool part(const Run& run, std::uint64_t at, std::uint64_t left, DecodedRecord& record) {
        record.part = true;
        record.length = left;
        record.expected = run.record_size;
        if (!part_digest(source_, at, left, record.digest)) {
            read_failed_ = true;
            return false;
        }
        if (run.part_is_problem) {
            problem("part record at the end: " + record.kind + " " + std::to_string(record.number) +
                    " has " + bytes_word(left) + " of " + std::to_string(run.record_size));
        }
        ++run_;
        index_ = 0;
        return true;
    }

    ByteSource& source_;
    std::vector<Run> runs_;
    std::size_t run_ = 0;
    std::uint64_t index_ = 0;
    std::vector<u8> buffer_;
};

// A header of `size` bytes; false (with a problem) when the file is shorter.
bool has_header(RunsCursor& cursor, std::uint64_t size, const std::string& what) {
    const std::uint64_t file = cursor.source().size();
    if (file >= size) {
        return true;
    }
    cursor.problem("the file (" + bytes_word(file) + ") is shorter than its " + what + " (" +
                   bytes_word(size) + ")");
    return false;
}

// The word at the start of the file, which the caller knows is there.
std::optional<std::uint16_t> first_word(ByteSource& source) {
    u8 word[2] = {};
    if (!source.read(0, word)) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(word[0] | (word[1] << 8));
}

Run header_run(const char* word) {
    Run run;
    run.kind = "header";
    run.first = 0;
    run.end = 2;
    run.record_size = 2;
    run.limit = 1;
    run.layout = word_header(word);
    return run;
}

Run records_run(const char* kind, unsigned rank, std::uint64_t first, std::uint64_t offset,
                std::uint64_t end, std::uint64_t size, Layout layout) {
    Run run;
    run.kind = kind;
    run.rank = rank;
    run.first = first;
    run.offset = offset;
    run.end = end;
    run.record_size = size;
    run.layout = std::move(layout);
    return run;
}

// The users file's link users ("~FIDO~" names) keep their AreaFix and packet
// passwords in the two comments: they are masked like the password fields.
void mask_link_comments(DecodedRecord& record) {
    auto is_link = [](const FieldValue& field) {
        return field.name == "Name" && field.text.rfind("~FIDO~", 0) == 0;
    };
    if (std::none_of(record.fields.begin(), record.fields.end(), is_link)) {
        return;
    }
    for (FieldValue& field : record.fields) {
        if (field.name == "Comment1" || field.name == "Comment2") {
            field.secret = true;
        }
    }
}

// What one record of a file is called, and the number of its first.
struct RecordKind {
    const char* kind;
    std::uint64_t first;
};

RecordKind record_kind(const FileEntry& entry) {
    switch (entry.id) {
        case FileId::users:
            return {"user", 1};
        case FileId::conference_types:
            return {"conference", 0};  // numbered by conference
        default:
            return {"record", 1};
    }
}

std::unique_ptr<RecordCursor> plain_records(const FileEntry& entry, ByteSource& source) {
    auto cursor = std::make_unique<RunsCursor>(source);
    const RecordKind kind = record_kind(entry);
    Run run = records_run(kind.kind, 0, kind.first, 0, source.size(), entry.record.size,
                          static_layout(entry.record.layout()));
    if (entry.id == FileId::users) {
        run.adjust = mask_link_comments;
    }
    cursor->add(std::move(run));
    return cursor;
}

std::unique_ptr<RecordCursor> table_file(const FileEntry& entry, ByteSource& source) {
    auto cursor = std::make_unique<RunsCursor>(source);
    if (has_header(*cursor, 2, "version word")) {
        cursor->add(header_run("version"));
        cursor->add(records_run("record", 1, 1, 2, source.size(), entry.record.size,
                                static_layout(entry.record.layout())));
    }
    return cursor;
}

std::unique_ptr<RecordCursor> conference_file(const FileEntry& entry, ByteSource& source) {
    auto cursor = std::make_unique<RunsCursor>(source);
    if (!has_header(*cursor, 2, "record size word")) {
        return cursor;
    }
    cursor->add(header_run("RecSize"));
    const std::optional<std::uint16_t> record_size = first_word(source);
    if (!record_size) {
        return cursor;  // the header's own read fails the same way
    }
    if (*record_size == 0) {
        cursor->problem("the record size is 0: no conference record can be read");
        return cursor;
    }
    // The conference record begins with a cvlconftype; a shorter record shows
    // the fields that fit, the rest as beyond its end.
    cursor->add(records_run("conference", 1, 0, 2, source.size(), *record_size,
                            static_layout(entry.record.layout())));
    return cursor;
}

std::unique_ptr<RecordCursor> cvlfido_file(const FileEntry& entry, ByteSource& source) {
    auto cursor = std::make_unique<RunsCursor>(source);
    if (!has_header(*cursor, 2, "version word")) {
        return cursor;
    }
    cursor->add(header_run("version"));
    Run block = records_run("directories", 1, 1, 2, source.size(), entry.record.size,
                            static_layout(entry.record.layout()));
    block.limit = 1;  // the rest of the file is not read
    block.required = true;
    cursor->add(std::move(block));
    return cursor;
}

// PTARS.DAT: the count, that many addresses, then per passthru area its
// 60-byte name and one status byte per address.
constexpr std::size_t kPassthruName = 60;

std::string address_text(const FIDOADR& address) {
    std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                       std::to_string(address.node);
    if (address.point != 0) {
        text += "." + std::to_string(address.point);
    }
    return text;
}

// A name for each field that no other field of the record has: a name that
// stands twice is also named by the number of what it names (an index can
// hold two "~FIDO~" names of one address, a users information file two
// descriptors of one application).
std::string unique_name(std::set<std::string>& taken, std::string name, const char* what,
                        std::size_t number) {
    if (!taken.insert(name).second) {
        name += " (" + std::string(what) + " " + std::to_string(number) + ")";
        taken.insert(name);
    }
    return name;
}

Layout passthru_area_layout(const std::vector<std::string>& addresses) {
    auto layout = std::make_shared<RecordLayout>(
        RecordLayout{"passthru area", kPassthruName + addresses.size(), {}});
    layout->fields.push_back(FieldDescriptor{"Area_Name", 0, kPassthruName, FieldKind::text});
    std::set<std::string> taken{"Area_Name"};
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        layout->fields.push_back(FieldDescriptor{unique_name(taken, addresses[i], "address", i + 1),
                                                 kPassthruName + i, 1, FieldKind::unsigned_int});
    }
    return layout;
}

std::unique_ptr<RecordCursor> passthru_file(const FileEntry& entry, ByteSource& source) {
    auto cursor = std::make_unique<RunsCursor>(source);
    if (!has_header(*cursor, 2, "count word")) {
        return cursor;
    }
    cursor->add(header_run("count"));
    const std::optional<std::uint16_t> count = first_word(source);
    if (!count) {
        return cursor;
    }
    const std::uint64_t block_end = 2 + std::uint64_t{*count} * sizeof(FIDOADR);
    Run addresses = records_run("address", 1, 1, 2, std::min(block_end, source.size()),
                                sizeof(FIDOADR), static_layout(entry.record.layout()));
    if (block_end > source.size()) {
        cursor->problem("the count " + std::to_string(*count) + " claims " + bytes_word(block_end) +
                        " of count and addresses; the file has " + bytes_word(source.size()));
        addresses.part_is_problem = false;
        cursor->add(std::move(addresses));
        return cursor;
    }
    cursor->add(std::move(addresses));
    std::vector<u8> block;
    if (!read_into(source, 2, block_end - 2, block)) {
        return cursor;  // the addresses' own read fails the same way
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < block.size(); at += sizeof(FIDOADR)) {
        FIDOADR address{};
        std::memcpy(&address, block.data() + at, sizeof address);
        names.push_back(address_text(address));
    }
    Layout areas = passthru_area_layout(names);
    const std::uint64_t area_size = areas->size;
    cursor->add(records_run("area", 2, 1, block_end, source.size(), area_size, std::move(areas)));
    return cursor;
}

// The users information file: header, descriptors, then user records whose
// size follows from both.
struct InfoShape {
    InfoLayout layout;
    std::vector<apptype> descriptors;
};

const RecordLayout* application_layout(Application application) {
    switch (application) {
        case Application::address:
            return &layouts::addresstype();
        case Application::alias:
            return &layouts::aliastype();
        case Application::notes:
            return &layouts::notestype();
        case Application::qwknet:
            return &layouts::qwkconfigtype();
        case Application::verify:
            return &layouts::verifytype();
        case Application::password:
            return &layouts::passwordtype();
        case Application::stats:
            return &layouts::callerstattype();
        case Application::account:
            return &layouts::accounttype();
        case Application::other:
            return nullptr;
    }
    return nullptr;
}

std::uint64_t conference_part_size(const InfoLayout& layout) {
    return 2 * std::uint64_t{layout.ConfByteLen} + 3 * std::uint64_t{layout.ExtConfLen} +
           4 * std::uint64_t{layout.NumOfConf};
}

// The fields of one user record: the record start, the conference part and
// each application's record, named after the application (a name that stands
// twice, or none, by the descriptor's position).
Layout user_info_layout(const InfoShape& shape) {
    const InfoLayout& info = shape.layout;
    auto layout = std::make_shared<RecordLayout>(RecordLayout{"users information record", 0, {}});
    layout->fields = layouts::rectype().fields;
    std::size_t at = sizeof(rectype);
    auto add = [&](const char* name, std::size_t size, FieldKind kind, std::uint32_t base) {
        layout->fields.push_back(FieldDescriptor{name, at, size, kind, false, 0, base});
        at += size;
    };
    add("ConfFlags1", info.ConfByteLen, FieldKind::bitmap, 0);
    add("ConfFlags2", info.ConfByteLen, FieldKind::bitmap, 0);
    add("ExtRegflags", info.ExtConfLen, FieldKind::bitmap, kBaseConferences);
    add("ExtExpRegFlags", info.ExtConfLen, FieldKind::bitmap, kBaseConferences);
    add("ExtUserSelFlags", info.ExtConfLen, FieldKind::bitmap, kBaseConferences);
    add("ExtLMR", 4 * std::size_t{info.NumOfConf}, FieldKind::unsigned_list, kBaseConferences);
    std::set<std::string> taken;
    for (std::size_t p = 0; p < info.slots.size(); ++p) {
        const ApplicationSlot& slot = info.slots[p];
        std::string name = field_text(shape.descriptors[p].Name);
        name = name.empty() ? "application" + std::to_string(p + 1)
                            : unique_name(taken, name, "descriptor", p + 1);
        taken.insert(name);
        const std::size_t size = static_cast<std::size_t>(application_size(slot, info));
        if (const RecordLayout* app = application_layout(slot.application)) {
            for (FieldDescriptor field : app->fields) {
                field.name = name + "." + field.name;
                field.offset += at;
                layout->fields.push_back(field);
            }
            if (slot.application == Application::qwknet) {
                layout->fields.push_back(FieldDescriptor{name + ".PerConference", at + app->size,
                                                         info.NumAreas, FieldKind::bytes});
            }
        } else if (size != 0) {
            layout->fields.push_back(FieldDescriptor{name + ".data", at, size, FieldKind::bytes});
        }
        at += size;
    }
    layout->size = at;
    return layout;
}

std::unique_ptr<RecordCursor> users_info_file(const FileEntry&, ByteSource& source) {
    auto cursor = std::make_unique<RunsCursor>(source);
    if (!has_header(*cursor, sizeof(hdrtype), "header")) {
        return cursor;
    }
    Run header = records_run("header", 0, 0, 0, sizeof(hdrtype), sizeof(hdrtype),
                             static_layout(layouts::hdrtype()));
    header.limit = 1;
    cursor->add(std::move(header));
    std::vector<u8> bytes;
    if (!read_into(source, 0, sizeof(hdrtype), bytes)) {
        return cursor;  // the header's own read fails the same way
    }
    hdrtype info_header{};
    std::memcpy(&info_header, bytes.data(), sizeof info_header);

    const std::uint64_t size = source.size();
    const std::uint64_t descriptors_end =
        sizeof(hdrtype) + std::uint64_t{info_header.NumOfApps} * sizeof(apptype);
    Run descriptors =
        records_run("descriptor", 1, 1, sizeof(hdrtype), std::min(descriptors_end, size),
                    sizeof(apptype), static_layout(layouts::apptype()));
    if (descriptors_end > size) {
        cursor->problem("the header claims " + std::to_string(info_header.NumOfApps) +
                        " descriptors, " + bytes_word(descriptors_end) +
                        " with the header; the file has " + bytes_word(size));
        cursor->add(std::move(descriptors));
        return cursor;
    }
    cursor->add(std::move(descriptors));
    if (!read_into(source, sizeof(hdrtype), descriptors_end - sizeof(hdrtype), bytes)) {
        return cursor;
    }
    InfoShape shape{layout_for(info_header.NumOfConf), {}};
    shape.descriptors.resize(info_header.NumOfApps);
    if (!bytes.empty()) {  // no descriptor: no bytes, and no pointer to copy from
        std::memcpy(shape.descriptors.data(), bytes.data(), bytes.size());
    }
    for (const apptype& descriptor : shape.descriptors) {
        shape.layout.slots.push_back(slot_of(descriptor, shape.layout));
    }

    const std::uint64_t record_size =
        sizeof(rectype) + conference_part_size(shape.layout) + application_part_size(shape.layout);
    const std::uint64_t left = size - descriptors_end;
    Run users = records_run("user", 2, 1, descriptors_end, size, record_size, nullptr);
    if (record_size > left && left > 0) {
        cursor->problem("the header and descriptors make a user record of " +
                        bytes_word(record_size) + ", more than the " + bytes_word(left) +
                        " after the descriptors");
        users.layout = static_layout(layouts::rectype());
        users.part_is_problem = false;
    } else {
        users.layout = user_info_layout(shape);
    }
    cursor->add(std::move(users));
    return cursor;
}

// NODE1.CFG: one record of the fields read at their offsets; a field past
// the end of the file is missing, and a problem.
class Node1Cursor final : public RecordCursor {
  public:
    explicit Node1Cursor(ByteSource& source) : source_(source) {}

    bool next(DecodedRecord& record) override {
        if (done_) {
            return false;
        }
        done_ = true;
        const RecordLayout& layout = layouts::node1_cfg();
        std::vector<u8> bytes(
            static_cast<std::size_t>(std::min<std::uint64_t>(source_.size(), layout.size)));
        if (!source_.read(0, bytes)) {
            read_failed_ = true;
            return false;
        }
        record = DecodedRecord{};
        record.kind = "settings";
        record.number = 1;
        record.type = layout.name;
        record.fields = decode_record(layout, bytes);
        for (const FieldValue& field : record.fields) {
            if (field.type == FieldValue::Type::missing) {
                problems_.push_back(field.name + " lies beyond the end of the file (" +
                                    bytes_word(source_.size()) + ")");
            }
        }
        return true;
    }

  private:
    ByteSource& source_;
    bool done_ = false;
};

std::unique_ptr<RecordCursor> node1_file(const FileEntry&, ByteSource& source) {
    return std::make_unique<Node1Cursor>(source);
}

// CORVALE.DAT: the four lines the tool takes its paths from, read as DOS
// text (CR LF or LF, a Ctrl-Z ends the file). The lines before and between
// them are passed over; the file is not read past line 324.
struct ConfigurationLine {
    std::uint64_t number;
    const char* name;
};
constexpr ConfigurationLine kConfigurationLines[] = {
    {29, "user_path"}, {31, "cnames_path"}, {180, "userinf_path"}, {324, "fcvl_path"}};
// Of a line longer than this, only its start is kept to be shown.
constexpr std::size_t kKeptLine = std::size_t{1} << 16;

class CorvaleCursor final : public RecordCursor {
  public:
    explicit CorvaleCursor(ByteSource& source) : source_(source) {}

    bool next(DecodedRecord& record) override {
        while (wanted_ < std::size(kConfigurationLines)) {
            const ConfigurationLine& wanted = kConfigurationLines[wanted_];
            std::string line;
            std::uint64_t length = 0;
            if (!next_line(line, length)) {
                if (!read_failed_) {
                    missing_from(wanted_);
                }
                wanted_ = std::size(kConfigurationLines);
                return false;
            }
            if (lines_ != wanted.number) {
                continue;
            }
            ++wanted_;
            record = DecodedRecord{};
            record.kind = "line";
            record.number = wanted.number;
            record.type = "configuration line";
            FieldValue value;
            value.name = wanted.name;
            value.type = FieldValue::Type::text;
            value.text = std::move(line);
            if (length > value.text.size()) {
                value.note = "the line has " + bytes_word(length) + "; the first " +
                             std::to_string(value.text.size()) + " are shown";
            }
            record.fields.push_back(std::move(value));
            return true;
        }
        return false;
    }

  private:
    // The next line: at most kKeptLine of its bytes and its whole length;
    // false at the end of the text (or a read error).
    bool next_line(std::string& line, std::uint64_t& length) {
        bool open = false;
        bool carriage_return = false;
        while (!ended_) {
            if (at_ == chunk_.size() && !fill()) {
                break;
            }
            const u8 byte = chunk_[at_++];
            if (byte == 0x1A) {
                ended_ = true;
                break;
            }
            if (byte == '\n') {
                ++lines_;
                if (carriage_return) {
                    --length;
                    if (line.size() > length) {
                        line.pop_back();
                    }
                }
                return true;
            }
            open = true;
            carriage_return = byte == '\r';
            ++length;
            if (line.size() < kKeptLine) {
                line += static_cast<char>(byte);
            }
        }
        if (open) {
            ++lines_;  // a last line without its line end
            return true;
        }
        return false;
    }

    bool fill() {
        const std::uint64_t left = source_.size() - position_;
        if (left == 0) {
            ended_ = true;
            return false;
        }
        chunk_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, left)));
        if (!source_.read(position_, chunk_)) {
            read_failed_ = true;
            ended_ = true;
            return false;
        }
        position_ += chunk_.size();
        at_ = 0;
        return true;
    }

    void missing_from(std::size_t first) {
        for (std::size_t i = first; i < std::size(kConfigurationLines); ++i) {
            problems_.push_back("the file has " + std::to_string(lines_) +
                                (lines_ == 1 ? " line" : " lines") + "; line " +
                                std::to_string(kConfigurationLines[i].number) + " (" +
                                kConfigurationLines[i].name + ") is missing");
        }
    }

    ByteSource& source_;
    std::vector<u8> chunk_;
    std::size_t at_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t lines_ = 0;
    std::size_t wanted_ = 0;
    bool ended_ = false;
};

std::unique_ptr<RecordCursor> corvale_file(const FileEntry&, ByteSource& source) {
    return std::make_unique<CorvaleCursor>(source);
}

std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

using Decoder = std::unique_ptr<RecordCursor> (*)(const FileEntry&, ByteSource&);

// The decoder of a registry entry's layout; null for the files the dump
// program does not show (the download path lists, the tool's own files).
Decoder decoder_for(const FileEntry& entry) {
    switch (entry.layout) {
        case FileLayout::records:
            return plain_records;
        case FileLayout::table:
            return table_file;
        case FileLayout::version_and_block:
            return cvlfido_file;
        case FileLayout::record_size_word:
            return conference_file;
        case FileLayout::passthru:
            return passthru_file;
        case FileLayout::users_info:
            return users_info_file;
        case FileLayout::fixed_offsets:
            return node1_file;
        case FileLayout::text:
            return entry.id == FileId::corvale_dat ? corvale_file : nullptr;
        case FileLayout::empty:
            return nullptr;
    }
    return nullptr;
}

}  // namespace

const std::vector<FileType>& file_types() {
    static const std::vector<FileType> types = [] {
        std::vector<FileType> all;
        for (const FileEntry& entry : registered_files()) {
            if (Decoder open = decoder_for(entry)) {
                all.push_back(FileType{entry.name(), entry.description, &entry, open});
            }
        }
        return all;
    }();
    return types;
}

const FileType* type_named(std::string_view name) {
    const std::string wanted = upper(name);
    for (const FileType& type : file_types()) {
        if (upper(type.name) == wanted) {
            return &type;
        }
    }
    return nullptr;
}

namespace {

// The file's own name in the name of a backup's copy: NNNN-NAME, the number
// of the copy in four or more digits, a hyphen, then the name; empty for any
// other name.
std::string_view name_in_copy_name(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    const std::string_view name =
        separator == std::string_view::npos ? path : path.substr(separator + 1);
    const std::size_t hyphen = name.find('-');
    if (hyphen == std::string_view::npos || hyphen < 4 || hyphen + 1 == name.size()) {
        return {};
    }
    const std::string_view number = name.substr(0, hyphen);
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {};
    }
    return name.substr(hyphen + 1);
}

}  // namespace

const FileType* type_of_file(std::string_view path) {
    const FileEntry* entry = file_entry_named(path);
    if (entry == nullptr) {
        if (const std::string_view name = name_in_copy_name(path); !name.empty()) {
            entry = file_entry_named(name);
        }
    }
    for (const FileType& type : file_types()) {
        if (type.entry == entry) {
            return &type;
        }
    }
    return nullptr;
}

std::unique_ptr<RecordCursor> decode(const FileType& type, ByteSource& source) {
    return type.open(*type.entry, source);
}

}  // namespace kvtocvl::dump
