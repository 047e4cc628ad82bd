#pragma once
// The loop of the filters whose output is mostly their input: a chunk of 64
// bytes is copied whole, and only the bytes marked in a mask (the stops) take
// their own way, in order; behind each stop that moves the rest, the rest is
// copied again. Plain runs cost no copy of their own and the loop branches
// only per stop.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zet::io {

// Where a walk stands: the next input byte and where its output goes.
struct ChunkPlace {
    const std::uint8_t* in;
    std::uint8_t* out;
};

// What the action at a stop gives: where the input goes on, past the stop,
// and where the output of that byte goes. With leaves_chunk the walk ends
// there and the caller goes on from in and out.
struct AfterStop {
    const std::uint8_t* in;
    std::uint8_t* out;
    bool leaves_chunk = false;
};

// Copies the 64 bytes at place.in to place.out, then calls
// at_stop(stop, output) for each byte whose bit is set in stops (bit k for the
// byte k after place.in), in order, with the place where the stop's own copy
// went. The action writes the stop's output there and gives an AfterStop;
// stops among the bytes it takes past the stop are skipped. The last byte
// stored at a position wins, so an action may store more than it keeps (a
// fixed slot) or back up over bytes already stored: behind it the chunk is
// copied again, 64 bytes from the next byte on. With
// in_place, every action writes exactly the bytes it takes, over their copy,
// and nothing is copied again.
//
// Gives where the input goes on after the chunk (its end, or past it when the
// last stop took bytes beyond it) and where their output goes. Reads up to 64
// bytes beyond place.in and beyond each stop, and writes up to 64 bytes beyond
// the output it gives.
template <bool in_place = false, class AtStop>
[[gnu::always_inline]] inline AfterStop copy_around_stops(ChunkPlace place, std::uint64_t stops,
                                                          AtStop&& at_stop) {
    const std::uint8_t* chunk_end = place.in + 64;
    std::memcpy(place.out, place.in, 64);
    while (stops != 0) {
        auto k = static_cast<std::size_t>(std::countr_zero(stops));
        const std::uint8_t* stop = place.in + k;
        AfterStop next = at_stop(stop, place.out + k);
        if (next.leaves_chunk) return next;
        auto taken = static_cast<std::size_t>(next.in - stop);  // mostly 1, known when inlined
        stops >>= k;
        stops = taken < 64 ? stops >> taken : 0;
        place = {next.in, next.out};
        if (!in_place) std::memcpy(place.out, place.in, 64);
    }
    if (place.in < chunk_end) {
        place.out += chunk_end - place.in;
        place.in = chunk_end;
    }
    return {place.in, place.out};
}

}  // namespace zet::io
