#include "sample_board.h"

namespace kvtocvl::sample {

void write_table_sources(const SampleWriter&) {}

}  // namespace kvtocvl::sample
