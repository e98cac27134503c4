// The SIGPIPE guard of TlsCallGuards.h on Windows, where a write to a closed connection
// raises no signal: nothing to hold back.

#include "TlsCallGuards.h"

namespace korvanta {

SigPipeBlock::SigPipeBlock() = default;
SigPipeBlock::~SigPipeBlock() = default;

}  // namespace korvanta
