#pragma once
// man's block loop in each form this CPU has: the masks of 16 and 32 bytes,
// and the AVX-512 compress where it has it.

#include <gtest/gtest.h>

#include "filters/overstrike_chunks.h"
#include "support/mask_widths.h"

namespace zet::filters {

template <class Check>
void for_each_man_form(Check&& check) {
    use_compress = false;
    testing::for_each_mask_width(check);
    if (cpu_has_compress()) {
        use_compress = true;
        SCOPED_TRACE("AVX-512 compress");
        testing::for_each_mask_width(check);
    }
    use_compress = cpu_has_compress();
}

}  // namespace zet::filters
