// Record file helpers: writing runs of zero bytes.
// File-system layer: uses the standard library only.
#include "vfs/record_io.h"

#include <algorithm>

namespace kvtocvl::vfs {

bool write_zeros(File& file, std::uint64_t count) {
    static const char zeros[4096] = {};
    while (count > 0) {
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof zeros));
        if (!file.write(zeros, chunk)) {
            return false;
        }
        count -= chunk;
    }
    return true;
}

}  // namespace kvtocvl::vfs
