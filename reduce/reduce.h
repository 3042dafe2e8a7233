// Colour reduction: turns the merger's 15-bit strip into 256 palette colours.
//
// Data layouts:
//
//   pixel word   16 bits: 0-4 blue, 5-9 green, 10-14 red (0 to 31 each);
//                bit 15 is no colour and is ignored everywhere here.
//   colour       a pixel word without bit 15: 0 to 32767.
//   histogram    32768 counts, one per colour.
//   palette      768 bytes: 256 entries of red, green, blue, entry 0 first,
//                each component on the 6-bit scale (0 to 63), the scale the
//                cutter keeps. A 5-bit channel v is exactly the 6-bit 2v.
//   table        32768 palette indices, one per colour.
//
// Error measure: a source channel counts as its 5-bit value times 8, a
// palette channel as its 6-bit value times 4; the mean squared error is taken
// over every pixel and channel, PSNR = 10 log10(255^2 / MSE).
//
// Key colours: the colours that some picture shows as transparent. Each key
// gets an entry of its own that holds exactly its colour, and no other colour
// is mapped to that entry, so no opaque pixel turns transparent. The keys
// take entries 0, 1, 2, ... in the order given (a repeated key only once);
// the other colours share the entries after them, and the table sends every
// colour that is no key, shown by a pixel or not, to its nearest entry among
// those (of equally near ones the lowest by red, green, blue). With keys
// alone one black entry after them serves the other colours; only when all
// 256 entries are keys do colours that no pixel shows go to a key's entry.
//
// The palette search works on the histogram alone, so its cost does not grow
// with the strip. A Wu box split (repeatedly cutting the colour box of the
// largest variance where the cut leaves the least) gives the first palette;
// weighted k-means, with each entry at the 6-bit point nearest to the mean of
// its colours, refines it until the error stops falling. When the colours fit
// the free entries, each gets an entry of its own and the result is exact.
// The entries in use are followed by black, unused entries. All arithmetic
// that decides the result is integer or runs in one fixed order, so the same
// histogram and keys give the same bytes every time.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int colour_count = 32768;
constexpr int palette_entries = 256;
constexpr int palette_bytes = 3 * palette_entries;
constexpr std::uint16_t colour_mask = 0x7FFF;

// Counts per colour; pixel counts up to 2^32 - 1 per colour.
struct colour_histogram {
    std::uint32_t count[colour_count] = {};
};

// Counts pixel words for a histogram: eight equal words at once (a strip is
// mostly runs of one colour), other words in four tables by turns, so that
// neighbours of one colour do not wait on one count. add() as often as
// needed, then add_to() a histogram.
class pixel_counter {
public:
    void add(const std::uint16_t* words, std::size_t count);
    void add_to(colour_histogram& histogram) const;

private:
    std::uint32_t part_[4][colour_count] = {};
};

// Adds count pixel words to the histogram.
void add_pixels(colour_histogram& histogram, const std::uint16_t* words, std::size_t count);

struct reduction {
    unsigned char palette[palette_bytes] = {};
    unsigned char table[colour_count] = {};
    int keys = 0;     // entries 0 to keys - 1 hold the key colours
    int entries = 0;  // entries 0 to entries - 1 hold a colour
};

// Finds the palette and the table for the colours of the histogram, with the
// given key colours (bit 15 ignored). False, and nothing found, when the
// keys leave no entry for a colour of the histogram that is no key: more
// than 256 different keys, or 256 keys and any other colour.
bool reduce_colours(const colour_histogram& histogram, const std::uint16_t* keys, std::size_t key_count,
                    reduction& result);

// Writes the palette index of each pixel word.
void map_pixels(const reduction& result, const std::uint16_t* words, std::size_t count, unsigned char* indices);

struct colour_error {
    std::uint64_t pixels = 0;
    double mse = 0;      // per channel, on the 8-bit scale
    double psnr = 0;     // in dB; infinite when mse is 0
    double largest = 0;  // the largest distance of a pixel from its entry
};

// The error of showing every pixel of the histogram as its table entry.
colour_error measure_error(const colour_histogram& histogram, const unsigned char* palette,
                           const unsigned char* table);
