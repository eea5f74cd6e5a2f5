// The text form, the JSON Lines form and the comparison of files, record by
// record. Every form reads the same decoded fields; JSON is written with
// nlohmann-json.

#include "dump/render.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>

namespace kvtocvl::dump {

namespace {

using Json = nlohmann::ordered_json;

std::string number_text(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string escaped(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string result;
    for (char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative: the range tests below would
        // misjudge it and the shift would index kHex out of bounds.
        auto byte = static_cast<unsigned char>(c);
        if (byte == '"') {
            result += "\\\"";
        } else if (byte >= 0x20 && byte < 0x7F) {
            result += c;
        } else {
            result += "\\x";
            result += kHex[byte >> 4];
            result += kHex[byte & 0xF];
        }
    }
    return result;
}

// Each byte as the character of the same code (Latin-1), so that any stored
// text is valid JSON and loses nothing.
std::string utf8_of_bytes(std::string_view text) {
    std::string result;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            result += c;
        } else {
            // A code from 0x80 to 0xFF takes two UTF-8 bytes, the top two bits in the first and
            // the low six in the second: 0xE4 becomes 0xC3 0xA4.
            result += static_cast<char>(0xC0 | (byte >> 6));
            result += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return result;
}

// One JSON Lines line. Paths and names that are not UTF-8 have their bad
// bytes replaced rather than ending the program.
std::string line_of(const Json& json) {
    // The -1 keeps the object on one line, and line breaks inside strings are escaped, so one
    // object is one line. The error handler matters because the default one throws on invalid
    // UTF-8.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string shown_text(const FieldValue& field, const Options& options) {
    // Masking happens here for both forms, before any escaping, so a byte that would show as \x0A
    // still counts as one star.
    if (field.secret && !options.show_passwords) {
        return std::string(field.text.size(), '*');
    }
    return field.text;
}

std::string address_text(const FieldValue& field) {
    std::string text = std::to_string(field.address[0]) + ":" + std::to_string(field.address[1]) +
                       "/" + std::to_string(field.address[2]);
    // Point 0 is left out: 2:280/5 with point 0 shows as "2:280/5", with point 3 as "2:280/5.3".
    // The JSON form keeps all four numbers.
    if (field.address[3] != 0) {
        text += "." + std::to_string(field.address[3]);
    }
    return text;
}

std::string hex_bytes(std::string_view bytes) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (!text.empty()) {
            text += ' ';
        }
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}

std::string bytes_text(std::string_view bytes) {
    // An empty string also has no byte other than 0, so it gives "0 zero bytes" rather than an
    // empty value.
    if (bytes.find_first_not_of('\0') == std::string_view::npos) {
        return std::to_string(bytes.size()) + " zero bytes";
    }
    return hex_bytes(bytes);
}

// A list of values by number: the ones that are not 0, as number=value.
std::string values_text(const FieldValue& field) {
    std::string text;
    for (std::size_t i = 0; i < field.values.size(); ++i) {
        if (field.values[i] != 0) {
            // The number shown is the index plus the field's base: with base 1, the values 0, 2.5,
            // 0, 3 give "2=2.5 4=3".
            text += (text.empty() ? "" : " ") + std::to_string(field.base + i) + "=" +
                    number_text(field.values[i]);
        }
    }
    return text.empty() ? "all 0" : text;
}

// The JSON counterpart of value_text, with values kept as data: a bitmap is the full list of
// numbers instead of ranges, and an address is an object. Bytes are written in hex even when all
// are 0; json_note adds the full length where the field was cut.
Json value_json(const FieldValue& field, const Options& options) {
    switch (field.type) {
        case FieldValue::Type::integer:
            return field.integer;
        case FieldValue::Type::text:
            return utf8_of_bytes(shown_text(field, options));
        case FieldValue::Type::address:
            return Json{{"zone", field.address[0]},
                        {"net", field.address[1]},
                        {"node", field.address[2]},
                        {"point", field.address[3]}};
        case FieldValue::Type::numbers:
            return field.numbers;
        case FieldValue::Type::real:
            return field.real;
        case FieldValue::Type::values:
            return field.values;
        case FieldValue::Type::bytes:
            return hex_bytes(field.text);
        case FieldValue::Type::missing:
            return nullptr;
    }
    return nullptr;
}

std::string record_title(const DecodedRecord& record) {
    if (record.kind == "header") {
        return "header";
    }
    return record.kind + " " + std::to_string(record.number);
}

std::string part_text(const DecodedRecord& record) {
    return "part record, " + std::to_string(record.length) + " of " +
           std::to_string(record.expected) + " bytes";
}

// The notes of a field for the JSON form: a long bytes field that is all 0
// says so there, where its value is only the first bytes.
std::string json_note(const FieldValue& field) {
    // A note the field already has wins. Otherwise, with a cut length of 4096 and 16 bytes held,
    // the note reads "all 4096 bytes are 0; the first 16 are shown".
    if (field.note.empty() && field.cut && field.cut->zero) {
        return "all " + std::to_string(field.cut->length) + " bytes are 0; the first " +
               std::to_string(field.text.size()) + " are shown";
    }
    return field.note;
}

// Field values of a record found by name: where both records have the same
// fields in the same order (the same layout), by position.
class FieldsByName {
  public:
    // Keeps a reference to the record, and the index points into its fields, so the record must
    // stay unchanged while this object is in use. write_diff refills its records, which is why
    // compare_records makes new lookups for each pair.
    explicit FieldsByName(const DecodedRecord& record) : record_(record) {}

    const FieldValue* find(const std::string& name, std::size_t position) {
        const auto& fields = record_.fields;
        if (position < fields.size() && fields[position].name == name) {
            return &fields[position];
        }
        // The index is built only at the first miss by position, so records of the same layout
        // never pay for it. If a name occurs twice, emplace keeps the first field.
        if (index_.empty()) {
            for (const FieldValue& field : fields) {
                index_.emplace(field.name, &field);
            }
        }
        auto found = index_.find(name);
        return found == index_.end() ? nullptr : found->second;
    }

  private:
    const DecodedRecord& record_;
    std::unordered_map<std::string, const FieldValue*> index_;
};

// One difference, in the chosen form.
class DiffWriter {
  public:
    DiffWriter(std::ostream& out, const Options& options) : out_(out), options_(options) {}

    // The records compared next: their differences share one title line.
    void next_pair() { titled_ = false; }

    void only_in(const DecodedRecord& record, const std::string& path) {
        found_ = true;
        if (options_.json) {
            Json line{{"kind", record.kind}, {"record", record.number}, {"only_in", path}};
            out_ << line_of(line) << '\n';
        } else {
            out_ << record_title(record) << ": only in " << path << '\n';
        }
    }

    void part_change(const DecodedRecord& a, const DecodedRecord& b) {
        auto describe = [](const DecodedRecord& r) {
            return r.part ? part_text(r) : std::string("whole record");
        };
        // Called only when at least one record is a part and the two differ, so an equal part flag
        // and length mean two part records whose digests differ.
        if (a.part == b.part && a.length == b.length) {
            // The same length, other bytes.
            const std::string bytes = std::to_string(a.length) + " bytes";
            change(a, "bytes", Json(bytes), Json("other " + bytes), bytes, "other " + bytes);
            return;
        }
        // Here either the lengths differ or just one record is whole, as in "whole record -> part
        // record, 40 of 128 bytes".
        change(a, "length", Json(describe(a)), Json(describe(b)), describe(a), describe(b));
    }

    // A null pointer stands for a field that one side lacks: null in JSON, "(no such field)" in
    // text. The record passed gives only the title and number, which are the same on both sides.
    void field_change(const DecodedRecord& record, const std::string& name, const FieldValue* a,
                      const FieldValue* b) {
        auto json = [&](const FieldValue* f) {
            return f ? value_json(*f, options_) : Json(nullptr);
        };
        auto text = [&](const FieldValue* f) {
            return f ? value_text(*f, options_) : std::string("(no such field)");
        };
        std::string old_text = text(a);
        std::string new_text = text(b);
        // The caller has already found the values different, so equal texts mean that the shown
        // form hides the difference: "abc" and "xyz" both appear as "***".
        if (old_text == new_text) {
            new_text += " (differs)";  // masked passwords of the same length
        }
        change(record, name, json(a), json(b), old_text, new_text);
    }

    bool found() const { return found_; }

  private:
    void change(const DecodedRecord& record, const std::string& name, const Json& old_json,
                const Json& new_json, const std::string& old_text, const std::string& new_text) {
        found_ = true;
        if (options_.json) {
            Json line{{"kind", record.kind},
                      {"record", record.number},
                      {"field", utf8_of_bytes(name)},
                      {"old", old_json},
                      {"new", new_json}};
            out_ << line_of(line) << '\n';
            return;
        }
        // The title waits for the first difference of the pair, so records that are alike print
        // nothing at all.
        if (!titled_) {
            out_ << record_title(record) << '\n';
            titled_ = true;
        }
        out_ << "  " << name << ": " << old_text << " -> " << new_text << '\n';
    }

    std::ostream& out_;
    const Options& options_;
    bool titled_ = false;
    bool found_ = false;
};

void compare_records(DiffWriter& writer, const DecodedRecord& a, const DecodedRecord& b) {
    writer.next_pair();
    // Once either record is a part, no fields are compared: the part flag, the length and the
    // digest decide.
    if (a.part || b.part) {
        if (a.part != b.part || a.length != b.length || a.digest != b.digest) {
            writer.part_change(a, b);
        }
        return;
    }
    FieldsByName in_a(a);
    FieldsByName in_b(b);
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
        const FieldValue& old_field = a.fields[i];
        const FieldValue* new_field = in_b.find(old_field.name, i);
        if (new_field == nullptr || !old_field.same_value(*new_field)) {
            writer.field_change(a, old_field.name, &old_field, new_field);
        }
    }
    // The first loop has reported changed fields and those only `a` has; this one adds only those
    // missing from `a`, so no changed field is reported twice.
    for (std::size_t i = 0; i < b.fields.size(); ++i) {
        if (in_a.find(b.fields[i].name, i) == nullptr) {
            writer.field_change(a, b.fields[i].name, nullptr, &b.fields[i]);
        }
    }
}

// Which of two records comes first in a file of their type.
bool comes_before(const DecodedRecord& a, const DecodedRecord& b) {
    // The rank decides before the number: record 9 of rank 1 comes before record 1 of rank 2.
    return a.rank != b.rank ? a.rank < b.rank : a.number < b.number;
}

}  // namespace

std::string value_text(const FieldValue& field, const Options& options) {
    switch (field.type) {
        case FieldValue::Type::integer:
            return std::to_string(field.integer);
        case FieldValue::Type::text:
            return "\"" + escaped(shown_text(field, options)) + "\"";
        case FieldValue::Type::address:
            return address_text(field);
        case FieldValue::Type::numbers:
            return field.numbers.empty() ? "none" : number_ranges(field.numbers);
        case FieldValue::Type::real:
            return number_text(field.real);
        case FieldValue::Type::values:
            return values_text(field);
        case FieldValue::Type::bytes:
            // The field holds only the first bytes of a cut value, so the count must come from the
            // cut's full length, not from the text's size.
            if (field.cut && field.cut->zero) {
                return std::to_string(field.cut->length) + " zero bytes";
            }
            return bytes_text(field.text);
        case FieldValue::Type::missing:
            return "-";
    }
    return "";
}

// The path is copied, but the stream, the type and the options are kept by reference and must
// outlive the writer. JSON gets no opening line, since each of its lines names the file and type
// itself.
FileWriter::FileWriter(std::ostream& out, const std::string& path, const FileType& type,
                       std::uint64_t size, const Options& options)
    : out_(out), path_(path), type_(type), options_(options) {
    if (!options_.json) {
        out_ << path_ << ": " << type_.description << " (" << type_.name << "), " << size
             << (size == 1 ? " byte\n" : " bytes\n");
    }
}

void FileWriter::record(const DecodedRecord& record) {
    if (!options_.json) {
        if (record.part) {
            out_ << record_title(record) << ": " << part_text(record) << '\n';
            return;
        }
        out_ << record_title(record) << '\n';
        for (const FieldValue& field : record.fields) {
            out_ << "  " << field.name << ": " << value_text(field, options_);
            if (!field.note.empty()) {
                out_ << " (" << field.note << ")";
            }
            out_ << '\n';
        }
        return;
    }
    Json line{{"file", path_}, {"type", type_.name}, {"kind", record.kind}};
    if (record.kind != "header") {
        line["record"] = record.number;
    }
    if (record.part) {
        line["part_record"] = Json{{"length", record.length}, {"record_size", record.expected}};
    } else {
        // Made an object explicitly, because a default Json is null: a record without fields then
        // gives {} and not null.
        Json fields = Json::object();
        Json notes = Json::object();
        for (const FieldValue& field : record.fields) {
            fields[utf8_of_bytes(field.name)] = value_json(field, options_);
            // The text form uses the plain note instead, as value_text already gives the full
            // length of a cut field that is all 0.
            if (std::string note = json_note(field); !note.empty()) {
                notes[utf8_of_bytes(field.name)] = std::move(note);
            }
        }
        line["fields"] = std::move(fields);
        if (!notes.empty()) {
            line["notes"] = std::move(notes);
        }
    }
    out_ << line_of(line) << '\n';
}

// Call it after the last record, since a cursor's problems are complete only once next() has given
// false.
void FileWriter::finish(const std::vector<std::string>& problems) {
    for (const std::string& problem : problems) {
        if (options_.json) {
            Json line{{"file", path_}, {"type", type_.name}, {"problem", problem}};
            out_ << line_of(line) << '\n';
        } else {
            out_ << "problem: " << problem << '\n';
        }
    }
}

// A merge of two sorted sequences, holding one record of each file. It relies on both cursors
// giving records in ascending rank and number. With records 1, 2, 4 in `a` and 1, 3, 4 in `b`, 1
// and 4 are compared, 2 is only in `a` and 3 only in `b`.
bool write_diff(std::ostream& out, const std::string& path_a, RecordCursor& a,
                const std::string& path_b, RecordCursor& b, const Options& options) {
    if (!options.json) {
        out << "--- " << path_a << "\n+++ " << path_b << '\n';
    }
    DiffWriter writer(out, options);
    DecodedRecord in_a;
    DecodedRecord in_b;
    // False also stands for a file that cannot be read further, which looks like its end here; the
    // cursor's read_failed() tells the two apart.
    bool more_a = a.next(in_a);
    bool more_b = b.next(in_b);
    while (more_a || more_b) {
        if (more_a && more_b && in_a.rank == in_b.rank && in_a.number == in_b.number) {
            compare_records(writer, in_a, in_b);
            more_a = a.next(in_a);
            more_b = b.next(in_b);
        } else if (more_a && (!more_b || comes_before(in_a, in_b))) {
            // Only the side that comes first moves on; the other record is kept, as its
            // counterpart may still follow.
            writer.only_in(in_a, path_a);
            more_a = a.next(in_a);
        } else {
            writer.only_in(in_b, path_b);
            more_b = b.next(in_b);
        }
    }
    return writer.found();
}

}  // namespace kvtocvl::dump
