#pragma once
// The state of a run in one place. A run keeps its state in globals: the
// streams (io/streams.h), the settings (run/settings.h), the spinner
// (io/progress.h) and the tag state of html_txt (html/render_tag.h). Whatever
// runs more than one transformation in one process (the tests, the fuzzers, a
// run over several files) starts each with reset_run().
//
// It lives here, above the transformations, because it reaches into all of
// them; the layers below know nothing of one another's state.

#include "run/settings.h"

namespace zet::cli {

// Streams back on descriptors 0, 1 and 2 with empty buffers (a named input or
// output still open is closed, its unwritten bytes dropped), no memory input and
// no capture; an output file without a name dropped; the settings `next`; the spinner off, at its first frame; the tag
// state of the start of a page.
void reset_run(const Settings& next = Settings{});

}  // namespace zet::cli
