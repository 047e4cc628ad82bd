#pragma once
// encode and decode built with each form of the full data line
// (uu/full_lines.h), run by a test one after the other.

#include <gtest/gtest.h>

#include "uu/full_lines.h"

namespace zet::testing {

// Runs check once with each form of the full line this CPU has, then goes back
// to the widest, which the program takes.
template <class Check>
void for_each_line_form(Check&& check) {
    for (uu::LineForm form : {uu::LineForm::words, uu::LineForm::ssse3, uu::LineForm::avx2}) {
        if (!uu::use_line_form_for_tests(form)) continue;
        SCOPED_TRACE(form == uu::LineForm::words   ? "full lines by words"
                     : form == uu::LineForm::ssse3 ? "full lines by SSSE3"
                                                   : "full lines by AVX2");
        check();
    }
    uu::use_line_form_for_tests(uu::widest_line_form());
}

}  // namespace zet::testing
