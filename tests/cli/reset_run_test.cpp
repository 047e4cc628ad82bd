/*
 * Checks that reset_run leaves nothing of one run for the next, in the streams, the settings, the
 * spinner and the tag state, all of them globals. Two tests first dirty that state through a
 * shared helper, reset it, and compare the result with fresh values; they differ in whether
 * settings are handed to reset_run. The last one binds real descriptors instead and looks at
 * whether they were closed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "cli/reset_run.h"
#include "html/render_tag.h"
#include "io/progress.h"
#include "io/streams.h"
#include "run/settings.h"

namespace zet::cli {
namespace {

// A run leaves every piece of its state changed; reset_run puts each back.
void dirty_every_piece(std::string& sink) {
    io::use_memory_input("left over");
    // The captures come before the puts, so that the pending text belongs to sink; sink has to
    // outlive them, up to the reset.
    io::capture_output(&sink);
    io::capture_diagnostic(&sink);
    io::put_text("unwritten");
    io::put_diagnostic("unwritten");
    settings.transformation = 9;
    settings.width = 40;
    settings.verbose = false;
    settings.xref = false;
    settings.program_name = "ZET";
    settings.input_name = "in.txt";
    settings.output_name = "out.txt";
    io::spinner_on = true;
    io::spinner_index = 3;
    html::tag_state.preformatted = true;
    html::tag_state.next_reference = 7;
    html::tag_state.list_depth = 2;
    html::tag_state.bulleted[2] = true;
    html::tag_state.item_count[2] = 5;
}

// Settings are left to the callers, because one expects the defaults and the other the values it
// passed in.
void expect_fresh_state_but_settings() {
    EXPECT_EQ(io::input_descriptor(), 0);
    EXPECT_EQ(io::output_descriptor(), 1);
    EXPECT_EQ(io::output.pos, io::detail::output_buffer) << "output the last run left";
    EXPECT_EQ(io::diagnostic.pos, io::detail::diagnostic_buffer) << "diagnostics the last run left";
    // Position at the limit means no byte of "left over" is still waiting to be read.
    EXPECT_EQ(io::input.pos, io::input.limit) << "input the last run left";
    EXPECT_FALSE(io::spinner_on);
    EXPECT_EQ(io::spinner_index, 0);
    EXPECT_FALSE(html::tag_state.preformatted);
    EXPECT_EQ(html::tag_state.next_reference, 1);
    EXPECT_EQ(html::tag_state.list_depth, 0);
    EXPECT_EQ(html::tag_state.bulleted, html::TagState{}.bulleted);
    EXPECT_EQ(html::tag_state.item_count, html::TagState{}.item_count);
}

TEST(ResetRun, PutsBackStreamsSettingsSpinnerAndTagState) {
    std::string sink;
    dirty_every_piece(sink);
    reset_run();
    expect_fresh_state_but_settings();
    Settings fresh;
    EXPECT_EQ(settings.transformation, fresh.transformation);
    EXPECT_EQ(settings.width, fresh.width);
    EXPECT_EQ(settings.verbose, fresh.verbose);
    EXPECT_EQ(settings.xref, fresh.xref);
    EXPECT_EQ(settings.program_name, fresh.program_name);
    EXPECT_EQ(settings.input_name, fresh.input_name);
    EXPECT_EQ(settings.output_name, fresh.output_name);
    // The two "unwritten" texts were still in the buffers at the reset, which must drop them: a
    // flush would show up here.
    EXPECT_EQ(sink, "") << "reset wrote what the buffers held";
}

// A run over several files keeps the settings of its command line.
TEST(ResetRun, StartsTheNextRunWithTheSettingsGiven) {
    std::string sink;
    dirty_every_piece(sink);
    Settings next;
    next.transformation = 13;
    next.width = 8;
    next.input_name = "second.txt";
    reset_run(next);
    expect_fresh_state_but_settings();
    EXPECT_EQ(settings.transformation, 13);
    EXPECT_EQ(settings.width, 8);
    EXPECT_EQ(settings.input_name, "second.txt");
    // Puts the default settings back, so that 13, 8 and "second.txt" do not reach tests that run
    // later in this process.
    reset_run();
}

#ifndef _WIN32
// The files a stopped run left open do not pile up over many runs.
TEST(ResetRun, ClosesTheFilesTheLastRunHadOpen) {
    int input = ::open("/dev/null", O_RDONLY);
    int output = ::open("/dev/null", O_WRONLY);
    // Descriptors 0 to 2 are the standard streams; the test stops here rather than bind one of
    // those.
    ASSERT_GT(input, 2);
    ASSERT_GT(output, 2);
    io::bind_input(input);
    io::bind_output(output);
    reset_run();
    // F_GETFD gives -1 for a descriptor that is not open. Nothing may be opened between the reset
    // and these checks, since it could take the same number again.
    EXPECT_EQ(::fcntl(input, F_GETFD), -1);
    EXPECT_EQ(::fcntl(output, F_GETFD), -1);
}
#endif

}  // namespace
}  // namespace zet::cli
