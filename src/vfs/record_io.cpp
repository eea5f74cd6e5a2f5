// Record file helpers: writing runs of zero bytes.
// File-system layer: uses the standard library and the platform layer (result.h).
#include "vfs/record_io.h"

#include <algorithm>

namespace kvtocvl::vfs {

Status write_zeros(File& file, std::uint64_t count) {
    static const char zeros[4096] = {};
    while (count > 0) {
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof zeros));
        if (Status written = file.write(zeros, chunk); !written) {
            return written;
        }
        count -= chunk;
    }
    return {};
}

}  // namespace kvtocvl::vfs
