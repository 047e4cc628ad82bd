/*
 * Clears what one run leaves in the globals, output and streams before settings, so another can
 * start.
 */
#include "cli/reset_run.h"

#include "html/render_tag.h"
#include "io/files.h"
#include "io/progress.h"
#include "io/streams.h"

namespace zet::cli {

void reset_run(const Settings& next) {
    io::drop_created_output();
    io::reset_streams();
    // Copied by value, so `next` may be a temporary, as the default argument is.
    settings = next;
    io::spinner_on = false;
    io::spinner_index = 0;
    html::tag_state = html::TagState{};
}

}  // namespace zet::cli
