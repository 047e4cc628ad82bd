#pragma once
// The block loops built for each width of masks (io/byte_masks.h), run by a
// test one after the other.

#include <gtest/gtest.h>

#include "io/byte_masks.h"

namespace zet::testing {

// Runs check once with each width of masks this CPU has, then goes back to
// the widest, which the program takes.
template <class Check>
void for_each_mask_width(Check&& check) {
    for (io::MaskWidth width : {io::MaskWidth::sixteen, io::MaskWidth::thirty_two}) {
        if (!io::use_mask_width_for_tests(width)) continue;
        SCOPED_TRACE(width == io::MaskWidth::sixteen ? "masks of 16 bytes" : "masks of 32 bytes");
        check();
    }
    io::use_mask_width_for_tests(io::widest_mask_width());
}

}  // namespace zet::testing
