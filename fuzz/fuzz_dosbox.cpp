// Fuzz target: the reader of a DOSBox configuration's mount lines, on a
// host of made-up directories. Checks that only drive letters are mounted
// and that every message is one line naming the file.
// Fuzz targets: may use every layer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/dosbox_config.h"
#include "fuzz/invariant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvtocvl;
    namespace fs = std::filesystem;
    const DosboxHost host{"/home/sysop", "/srv/bbs", [](const fs::path& path) {
                              // Every directory exists but those named "missing".
                              return path.filename() != "missing";
                          }};
    std::string text(reinterpret_cast<const char*>(data), size);
    DosboxConfig config = parse_dosbox_config(text, "fuzz.conf", host);
    for (const auto& [letter, outcome] : config.drives) {
        fuzzing::require(letter >= 'A' && letter <= 'Z', "a drive is a letter A to Z");
        fuzzing::require(!outcome || !outcome->empty(), "a mounted drive has a directory");
    }
    for (const std::string& message : config.messages) {
        fuzzing::require(message.rfind("fuzz.conf", 0) == 0, "a message names the file");
        fuzzing::require(message.find('\n') == std::string::npos, "a message is one line");
    }
    return 0;
}
