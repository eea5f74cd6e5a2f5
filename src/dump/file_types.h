// The file types the dump program knows, one for each file of the registry
// that it can decode, and their decoders: each reads a file record by record
// from a byte source (a buffer, or an open file), so that what it holds is one
// record however long the file is. The text form, the JSON form and the
// comparison all read the records a cursor gives.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_registry.h"
#include "formats/record_fields.h"

namespace kvtocvl::dump {

// Where a decoder reads a file's bytes.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `into` with the bytes at `offset`, which the caller keeps within
    // size(); false when they cannot be read.
    [[nodiscard]] virtual bool read(std::uint64_t offset, std::span<u8> into) = 0;
};

// The bytes of a buffer, which must outlive the source.
class BufferSource final : public ByteSource {
  public:
    explicit BufferSource(std::span<const u8> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::span<u8> into) override;

  private:
    std::span<const u8> bytes_;
};

struct DecodedRecord {
    std::string kind;  // "header", "record", "conference", "user", "descriptor", ...
    std::uint64_t number = 0;
    // The place of the record's kind among the kinds of its file type, in
    // file order (a header 0, the records after it 1, ...): two files of one
    // type are compared in this order.
    unsigned rank = 0;
    std::string type;  // the record type
    std::vector<FieldValue> fields;
    bool part = false;           // a part record at the end of the file
    std::uint64_t length = 0;    // part records: the bytes that are there
    std::uint64_t expected = 0;  // part records: the size of a whole record
    std::uint64_t digest = 0;    // part records: a hash of their bytes
};

// A file decoded record by record, in file order.
class RecordCursor {
  public:
    virtual ~RecordCursor() = default;
    // The next record; false at the end of the file, or when the file cannot
    // be read further (read_failed()).
    virtual bool next(DecodedRecord& record) = 0;
    // What is wrong with the file as a whole; whole once next() gave false.
    const std::vector<std::string>& problems() const { return problems_; }
    bool read_failed() const { return read_failed_; }

  protected:
    std::vector<std::string> problems_;
    bool read_failed_ = false;
};

struct FileType {
    std::string_view name;         // also the file name it is recognised by, if fixed
    std::string_view description;  // one line for --help and the text form
    const FileEntry* entry;        // the file's entry in the registry
    // Reads what the records' layout depends on (headers, descriptors,
    // addresses); the cursor then reads the records from `source`, which must
    // outlive it.
    std::unique_ptr<RecordCursor> (*open)(const FileEntry& entry, ByteSource& source);
};

const std::vector<FileType>& file_types();

// The type given with --type: its name, regardless of case.
const FileType* type_named(std::string_view name);

// The type a file's name stands for, regardless of case, as the registry
// finds it: the fixed names of the mailer and board files, and the
// extensions .@@@ and .ADD of the conference files; a name that tells none
// of them but is that of a backup's copy (0010-AREAS.DAT) by the name after
// its number. Null when the name says nothing (the users files).
const FileType* type_of_file(std::string_view path);

// The records of `source` read as `type`. The entry point of the decoders
// for any bytes: no input makes them fail other than by a problem.
std::unique_ptr<RecordCursor> decode(const FileType& type, ByteSource& source);

}  // namespace kvtocvl::dump
