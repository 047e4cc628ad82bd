#include "io/pipes.h"

namespace zet::io {

// Windows pipes take the size their maker gave them.
void widen_pipe(int) {}

}  // namespace zet::io
