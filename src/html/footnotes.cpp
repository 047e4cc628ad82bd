#include "html/footnotes.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "cli/report.h"
#include "html/render_tag.h"
#include "io/files.h"
#include "io/streams.h"

namespace zet::html::footnotes {
namespace {

// The lines go to a buffer and, each time it is full, to the file with one
// write(2): a page with up to a few thousand links never touches the disk,
// and memory stays the same however many there are.
constexpr std::size_t buffer_size = 128 * 1024;
constexpr std::size_t longest_line = 32 + 2 * tag_text_limit;  // a 20-digit number, every LF CR LF

std::FILE* file = nullptr;  // holds the descriptor; its own buffer stays unused
std::uint8_t buffer[buffer_size];
std::size_t used = 0;
bool spilled = false;  // some lines are in the file
bool write_failed = false;

bool write_all(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t written = ::write(fileno(file), bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

void spill() {
    if (!write_all(buffer, used)) write_failed = true;
    spilled = true;
    used = 0;
}

bool rewind_file() { return ::lseek(fileno(file), 0, SEEK_SET) == 0; }

bool copy_file_to_output() {
    for (;;) {
        std::uint8_t* room = io::output_room(64 * 1024);
        ssize_t got = ::read(fileno(file), room, 64 * 1024);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        io::output.pos += got;
    }
}

void close() {
    std::fclose(file);
    file = nullptr;
}

}  // namespace

bool open() {
    file = io::open_private_temp_file();
    used = 0;
    spilled = write_failed = false;
    return file != nullptr;
}

void add(char letter, std::string_view number, std::string_view tag_text) {
    if (!file) return;
    if (const void* nul = std::memchr(tag_text.data(), 0, tag_text.size()))
        tag_text = tag_text.substr(
            0, static_cast<std::size_t>(static_cast<const char*>(nul) - tag_text.data()));
    tag_text = tag_text.substr(0, tag_text_limit);
    if (buffer_size - used < longest_line) spill();
    std::uint8_t* out = buffer + used;
    *out++ = static_cast<std::uint8_t>(letter);
    *out++ = ':';
    out = std::copy(number.begin(), number.end(), out);
    out = std::copy_n(".  ", 3, out);
    if (!std::memchr(tag_text.data(), '\n', tag_text.size())) {
        out = std::copy(tag_text.begin(), tag_text.end(), out);
    } else {
        for (char ch : tag_text) {
            if (ch == '\n') *out++ = '\r';
            *out++ = static_cast<std::uint8_t>(ch);
        }
    }
    *out++ = '\r';
    *out++ = '\n';
    used = static_cast<std::size_t>(out - buffer);
}

void append_to_output() {
    if (!file) return;
    if (spilled) spill();
    if (write_failed) {
        cli::fail_footnotes_unwritable();
    } else if (spilled && !rewind_file()) {
        cli::fail_footnotes_unreadable();
    } else {
        io::put_text("\r\n\r\n========== FOOTNOTES ==========\r\n");
        if (!spilled)
            io::put_bytes(buffer, used);
        else if (!copy_file_to_output())
            cli::fail_footnotes_unreadable();
    }
    close();
}

}  // namespace zet::html::footnotes
