#include "sample_board.h"

namespace kvtocvl::sample {

void write_user_files(const SampleWriter&) {}

}  // namespace kvtocvl::sample
