// The pixel stream of a strip, which the merger fills and the cutter cuts:
// position k of the stream is strip pixel (k % width, k / width), so the
// stream runs along a strip row and goes on at the start of the next one.
// A picture takes the next width x height positions, row by row, top row
// first; a picture row may begin anywhere in a strip row and run on over
// several strip rows.
#pragma once

#include <algorithm>
#include <cstdint>

// The next stream position to fill or to cut, as a strip pixel.
struct stream_position {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Walks the next count positions of the stream: calls piece(x, y, offset, n)
// for every stretch of them that lies in one strip row, starting at strip
// pixel (x, y) and holding positions offset to offset + n - 1 of the walk,
// then leaves at behind them. x stays below strip_width.
template <typename Piece>
void walk_stream(stream_position& at, std::int32_t strip_width, std::int32_t count, Piece piece) {
    for (std::int32_t offset = 0; offset < count;) {
        const std::int32_t n = std::min(count - offset, strip_width - at.x);
        piece(at.x, at.y, offset, n);
        offset += n;
        at.x += n;
        if (at.x >= strip_width) {
            at.x = 0;
            ++at.y;
        }
    }
}
