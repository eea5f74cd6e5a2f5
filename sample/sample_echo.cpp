#include "sample_board.h"

namespace kvtocvl::sample {

void write_echo_sources(const SampleWriter&) {}

}  // namespace kvtocvl::sample
