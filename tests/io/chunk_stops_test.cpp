// copy_around_stops against a walk over the chunk one byte at a time: a byte
// that is no stop is stored at the output position, which moves on; a stop
// does what its action says. Every kind of action the filters use is here:
// dropping the stop, a byte in its place, a longer replacement stored from a
// fixed slot, a step back, taking the byte after it too, and leaving the walk.

#include <gtest/gtest.h>

#include <cstring>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "io/chunk_stops.h"
#include "support/bytes.h"

namespace zet::io {
namespace {

enum class Action { drop, replace, expand, back_up, take_two, leave, count };

Action action_of(std::uint8_t stop) { return static_cast<Action>(stop % static_cast<int>(Action::count)); }

constexpr std::uint8_t expansion[8] = {'<', 'x', '>', '#', '#', '#', '#', '#'};  // keeps 3

struct Walked {
    std::vector<std::uint8_t> output;
    std::size_t taken;  // input bytes from the chunk's start
};

// One byte at a time.
Walked walk_bytes(const std::uint8_t* chunk, std::uint64_t stops, bool in_place) {
    std::vector<std::uint8_t> out(400);
    std::size_t at = 0, pos = 0;
    while (at < 64) {
        std::uint8_t b = chunk[at];
        if ((stops >> at & 1) == 0) {
            out[pos++] = b;
            ++at;
            continue;
        }
        Action action = in_place ? Action::replace : action_of(b);
        if (action == Action::leave) {
            ++at;
            break;
        }
        switch (action) {
        case Action::drop: break;
        case Action::replace: out[pos++] = static_cast<std::uint8_t>(b ^ 0x20); break;
        case Action::expand:
            for (int k = 0; k < 3; ++k) out[pos++] = expansion[k];
            break;
        case Action::back_up: pos = pos > 0 ? pos - 1 : 0; break;
        case Action::take_two:
            out[pos++] = b;
            out[pos++] = chunk[at + 1];
            ++at;
            break;
        default: break;
        }
        ++at;
    }
    out.resize(pos);
    return {out, at};
}

// Through copy_around_stops.
template <bool in_place>
Walked walk_chunk(const std::uint8_t* chunk, std::uint64_t stops) {
    std::vector<std::uint8_t> out(400, 0xee);
    std::uint8_t* start = out.data() + 8;
    AfterStop after = copy_around_stops<in_place>(
        {chunk, start}, stops, [&](const std::uint8_t* stop, std::uint8_t* to) -> AfterStop {
            Action action = in_place ? Action::replace : action_of(*stop);
            switch (action) {
            case Action::drop: return {stop + 1, to};
            case Action::replace: *to = static_cast<std::uint8_t>(*stop ^ 0x20); return {stop + 1, to + 1};
            case Action::expand: std::memcpy(to, expansion, 8); return {stop + 1, to + 3};
            case Action::back_up: return {stop + 1, to > start ? to - 1 : to};
            case Action::take_two: to[1] = stop[1]; return {stop + 2, to + 2};
            default: return {stop + 1, to, true};
            }
        });
    return {{start, after.out}, static_cast<std::size_t>(after.in - chunk)};
}

void expect_same_walk(const std::vector<std::uint8_t>& input, std::uint64_t stops) {
    for (bool in_place : {false, true}) {
        Walked expected = walk_bytes(input.data(), stops, in_place);
        Walked walked = in_place ? walk_chunk<true>(input.data(), stops)
                                 : walk_chunk<false>(input.data(), stops);
        ASSERT_EQ(walked.taken, expected.taken) << "stops " << std::hex << stops;
        auto text = [](const std::vector<std::uint8_t>& bytes) {
            return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        };
        ASSERT_SAME_BYTES(text(walked.output), text(expected.output))
            << "stops " << std::hex << stops << (in_place ? " in place" : "");
    }
}

TEST(CopyAroundStops, WritesWhatAWalkByteByByteWrites) {
    std::mt19937_64 rng(64);
    std::vector<std::uint8_t> input(200);
    for (int round = 0; round < 20000; ++round) {
        for (auto& b : input) b = static_cast<std::uint8_t>(rng());
        std::uint64_t stops = rng();
        switch (round % 5) {  // sparse, dense, and runs of stops as well as half of them
        case 0: stops &= rng() & rng(); break;
        case 1: stops |= rng() | rng(); break;
        case 2: stops = round % 64 == 2 ? ~std::uint64_t{0} : stops & (stops << 1); break;
        case 3: stops = std::uint64_t{1} << (rng() % 64); break;
        default: break;
        }
        expect_same_walk(input, stops);
    }
}

TEST(CopyAroundStops, ChunkWithoutStopsIsOneCopy) {
    std::vector<std::uint8_t> input(200);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i);
    expect_same_walk(input, 0);
}

// The byte after a stop at the chunk's end lies in the next chunk: the walk
// goes on after it.
TEST(CopyAroundStops, StopThatTakesTheNextChunksFirstByte) {
    std::vector<std::uint8_t> input(200, 'a');
    input[63] = static_cast<std::uint8_t>(6 * 10 + static_cast<int>(Action::take_two));
    Walked walked = walk_chunk<false>(input.data(), std::uint64_t{1} << 63);
    EXPECT_EQ(walked.taken, 65u);
    EXPECT_EQ(walked.output.size(), 65u);
    expect_same_walk(input, std::uint64_t{1} << 63);
}

}  // namespace
}  // namespace zet::io
