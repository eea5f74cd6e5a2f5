// Fuzz target: the dumper's decoders and its three forms. The input is a
// file type's name and a line end, then the file's bytes; a name that is no
// type's takes the type its first byte counts to. Checks that every form
// can be written, that the JSON form is one object a line, and that a file
// does not differ from itself.
// Fuzz targets: may use every layer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "dump/dump.h"
#include "dump/file_types.h"
#include "dump/render.h"
#include "fuzz/invariant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvtocvl;
    using namespace kvtocvl::dump;
    if (size == 0) {
        return 0;
    }
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t line_end = input.find('\n');
    const FileType* type =
        line_end != std::string_view::npos ? type_named(input.substr(0, line_end)) : nullptr;
    std::size_t start = line_end + 1;
    if (type == nullptr) {
        type = &file_types()[static_cast<unsigned char>(input[0]) % file_types().size()];
        start = 1;
    }
    std::span<const u8> bytes(data + start, size - start);
    const std::string size_line =
        " " + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte\n" : " bytes\n");

    for (bool show_passwords : {false, true}) {
        Options options;
        options.show_passwords = show_passwords;
        std::ostringstream text;
        (void)show_bytes(text, *type, bytes, options);
        fuzzing::require(text.str().find(size_line) != std::string::npos,
                         "the text form tells the file's size");
        options.json = true;
        std::ostringstream json;
        (void)show_bytes(json, *type, bytes, options);
        const std::string lines = json.str();
        fuzzing::require(fuzzing::lines_begin_with(lines, "{"),
                         "the JSON form is one object a line");
        std::ostringstream diff;
        fuzzing::require(!diff_bytes(diff, *type, bytes, bytes, options),
                         "a file does not differ from itself");
    }
    if (!bytes.empty()) {
        std::ostringstream diff;
        (void)diff_bytes(diff, *type, bytes, bytes.first(bytes.size() - 1), Options{});
    }
    return 0;
}
