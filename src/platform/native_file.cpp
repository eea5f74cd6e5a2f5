// The parts of the native file calls that are the same on every host, on
// top of the host's own calls (native_file_posix.cpp, native_file_windows.cpp).
// Platform layer: uses the standard library only.
#include "platform/native_file.h"

namespace kvtocvl::platform::native {

bool write_all(int descriptor, const void* source, std::size_t count) {
    const auto* data = static_cast<const char*>(source);
    while (count > 0) {
        long long written = write_some(descriptor, data, count);
        if (written <= 0) {
            return false;
        }
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

Sha256::~Sha256() {
    release();
}

std::optional<std::string> Sha256::hex() {
    unsigned char digest[kDigestBytes];
    if (!finish_into(digest)) {
        return std::nullopt;
    }
    release();  // the digest is taken once
    static const char* const kDigits = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace kvtocvl::platform::native
