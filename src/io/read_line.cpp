/*
 * Copies one line out of the input stream's blocks, consuming just the bytes taken, so what
 * follows the LF stays for the next call.
 */
#include "io/read_line.h"

#include <algorithm>
#include <cstring>

#include "io/streams.h"

namespace zet::io {

std::size_t read_line(std::uint8_t* buffer, std::size_t limit) {
    std::size_t stored = 0;
    while (stored + 1 < limit) {
        auto block = input_block();
        if (block.empty()) break;
        // One byte is kept for the NUL: with limit 5 and 3 stored, at most 1 more is taken.
        std::size_t want = std::min(block.size(), limit - 1 - stored);
        const void* lf = std::memchr(block.data(), '\n', want);
        std::size_t take = lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) -
                                                          block.data()) + 1
                              : want;
        std::memcpy(buffer + stored, block.data(), take);
        consume(take);
        stored += take;
        if (lf) break;
    }
    buffer[stored] = 0;
    return stored;
}

}  // namespace zet::io
