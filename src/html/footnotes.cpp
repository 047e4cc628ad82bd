#include "html/footnotes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "html/tag_text.h"
#include "io/byte_masks.h"
#include "io/files.h"
#include "io/streams.h"
#include "io/system_error.h"
#include "run/report.h"

namespace zet::html::footnotes {
namespace {

// The lines go to a buffer and, each time it is full, to the file with one
// write(2): a page with up to a few thousand links never touches the disk,
// and memory stays the same however many there are.
constexpr std::size_t buffer_size = 128 * 1024;
// A line with a 20-digit number and the tag text copied up to one byte past
// the limit, and the 15 bytes that line_stop reads past it.
constexpr std::size_t longest_line = 32 + footnote_text_limit + 1 + 15;

bool listing = false;        // open() was called, append_to_output() not yet
std::FILE* file = nullptr;  // holds the descriptor; its own buffer stays unused
std::uint8_t buffer[buffer_size];
std::size_t used = 0;
bool spilled = false;  // some lines are in the file
bool write_failed = false;
int write_error = 0;  // the system's reason of the failed write

// The file is made when the buffer first fills: a page whose footnotes fit in
// memory needs no temporary folder at all.
void spill() {
    if (!file) file = io::open_private_temp_file();
    if (!file) fail_footnotes_unwritable(io::last_error());
    if (!write_failed && !io::write_temp_file(file, buffer, used)) {
        write_error = io::last_error();
        write_failed = true;
    }
    spilled = true;
    used = 0;
}

bool copy_file_to_output() {
    for (;;) {
        std::uint8_t* room = io::output_room(io::block_size);  // a whole block per read
        std::ptrdiff_t got = io::read_temp_file(file, room, io::block_size);
        if (got < 0) return false;
        if (got == 0) return true;
        io::output.pos += got;
    }
}

void close() {
    if (file) io::close_temp_file(file);
    file = nullptr;
    listing = false;
}

}  // namespace

void open() {
    close();
    listing = true;
    used = 0;
    spilled = write_failed = false;
}

namespace {

constexpr bool is_line_stop(std::uint8_t ch) { return ch == 0 || ch == '\n' || ch == '\r'; }

// The first NUL, LF or CR of the count bytes from at on, or count. Sixteen at a
// time, first for any byte up to CR, reading up to 15 bytes past them, which
// the buffer holds: fewer instructions than two calls of memchr per line.
std::size_t line_stop(const std::uint8_t* bytes, std::size_t at, std::size_t count) {
    for (; at < count; at += 16) {
        unsigned mask = io::bits_of(io::below(io::load16(bytes + at), '\r' + 1));
        for (; mask != 0; mask &= mask - 1) {
            std::size_t stop = at + static_cast<std::size_t>(std::countr_zero(mask));
            if (stop >= count) return count;
            if (is_line_stop(bytes[stop])) return stop;
        }
    }
    return count;
}

// Copies count bytes in pieces of fixed size, the last overlapping the one
// before: the inline copy that the compiler makes of a short memcpy starts
// slowly (rep movsq). Says whether a byte up to CR may be among them, from
// the pieces of 16 as they are copied: a second pass over the copy waited
// for the overlapping stores.
bool copy_tag_text(std::uint8_t* to, const char* from, std::size_t count) {
    auto source = reinterpret_cast<const std::uint8_t*>(from);
    if (count >= 16) {
        unsigned low_bytes = 0;
        for (std::size_t at = 0; at + 16 < count; at += 16) {
            io::Bytes16 piece = io::load16(source + at);
            io::store16(to + at, piece);
            low_bytes |= io::bits_of(io::below(piece, '\r' + 1));
        }
        io::Bytes16 last = io::load16(source + count - 16);
        io::store16(to + count - 16, last);
        return (low_bytes | io::bits_of(io::below(last, '\r' + 1))) != 0;
    }
    if (count >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else if (count > 0) {
        to[0] = static_cast<std::uint8_t>(from[0]);
        to[count / 2] = static_cast<std::uint8_t>(from[count / 2]);
        to[count - 1] = static_cast<std::uint8_t>(from[count - 1]);
    }
    return true;
}

}  // namespace

void add(char letter, const Decimal& number, std::string_view tag_text, bool utf8) {
    if (!listing) return;
    if (buffer_size - used < longest_line) spill();
    std::uint8_t* out = buffer + used;
    *out++ = static_cast<std::uint8_t>(letter);
    *out++ = ':';
    copy_digits(number, out);
    out += number.size;
    std::memcpy(out, ".  ", 3);
    out += 3;
    // Copied whole, each CR and LF of the copy then made a space (rare), cut
    // at a NUL, and a text longer than the limit cut shorter, with "...".
    std::size_t length = std::min(tag_text.size(), footnote_text_limit + 1);
    std::size_t stop =
        copy_tag_text(out, tag_text.data(), length) ? line_stop(out, 0, length) : length;
    while (stop < length && out[stop] != 0) {
        out[stop] = ' ';
        stop = line_stop(out, stop + 1, length);
    }
    if (stop > footnote_text_limit) {
        std::size_t cut = footnote_cut;
        for (int back = 0; utf8 && back < 3 && (out[cut] & 0xc0) == 0x80; ++back) --cut;
        std::memcpy(out + cut, "...", 3);
        stop = cut + 3;
    }
    out += stop;
    *out++ = '\r';
    *out++ = '\n';
    used = static_cast<std::size_t>(out - buffer);
}

void append_to_output() {
    if (!listing) return;
    if (spilled) spill();
    if (write_failed) {
        fail_footnotes_unwritable(write_error);
    } else if (spilled && !io::rewind_temp_file(file)) {
        fail_footnotes_unreadable(io::last_error());
    } else {
        io::put_text("\r\n\r\n========== FOOTNOTES ==========\r\n");
        if (!spilled)
            io::put_bytes(buffer, used);
        else if (!copy_file_to_output())
            fail_footnotes_unreadable(io::last_error());
    }
    close();
}

}  // namespace zet::html::footnotes
