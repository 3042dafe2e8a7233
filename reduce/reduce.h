// Colour reduction: turns the merger's 15-bit strip into 256 palette colours,
// chosen and measured as the game shows them.
//
// Data layouts:
//
//   pixel word   16 bits: 0-4 blue, 5-9 green, 10-14 red (0 to 31 each);
//                bit 15 is no colour and is ignored everywhere here.
//   colour       a pixel word without bit 15: 0 to 32767.
//   palette      768 bytes: 256 entries of red, green, blue, entry 0 first,
//                each component a 6-bit level (0 to 63), the scale the
//                cutter keeps.
//   table        32768 palette indices, one per colour.
//   picture colours  for every picture of the strip, its distinct colours
//                with their pixel counts (see picture_colours).
//
// The display scale: the game shows a 6-bit level q as q * 255 / 63, and a
// 5-bit source channel v stands for v * 255 / 31. All distances here are
// taken on that scale, in whole units of 255 / 1953: a source channel v is
// 63 v units, a level q is 31 q units, so that every distance is an exact
// integer. The level that shows v best is round(63 v / 31), its "level":
// 2 v below 16 and 2 v + 1 from 16 up. Distinct channels have distinct
// levels, and a level shifted right by one gives the channel back.
//
// Error measure: the mean squared error per channel on the 8-bit display
// scale, over every pixel; PSNR = 10 log10(255^2 / MSE); the largest error is
// the largest distance of one pixel from what it is shown as.
//
// Key colours: the colours that some picture shows as transparent. Each key
// gets an entry of its own that shows exactly its colour (each channel at
// its level), and no other colour is mapped to that entry, so no opaque
// pixel turns transparent. The keys take entries 0, 1, 2, ... in the order
// given (a repeated key only once); the other colours share the entries
// after them, and the table sends every colour that is no key, shown by a
// pixel or not, to its nearest entry among those (of equally near ones the
// lowest by red, green, blue), or, when that entry shows it plainly off as
// people see it, where the reduction's mapping sends it (seen_mapping). With
// keys alone one black entry after them serves the other colours; only when
// all 256 entries are keys do colours that no pixel shows go to a key's
// entry.
//
// The palette search serves every picture, not only the bulk of the pixels.
// When the colours that are no key fit the free entries, each gets an entry
// of its own at its levels. Otherwise each picture's pixels weigh
// pixels^-0.1, so that a small sprite counts for more than its share of the
// pixels and a large background still for more than the sprite. A Wu box
// split of the weighted colours (repeatedly cutting the box of the largest
// variance where the cut leaves the least) gives the first palette; weighted
// k-means, each entry at the levels nearest to the mean of its colours,
// refines it until the error stops falling. Then entries move, one at a
// time, from where they cost least to lose: first onto the costliest colour
// of the cluster of the largest error, while the weighted error falls; then
// onto the costliest colour of the picture of the largest error, while that
// picture's error falls and the error of all pixels alike stays within 2% of
// where it was (the balance between the two).
//
// Last, every picture is served as people see it (seen.h): no picture may
// have more than 10 % of its pixels plainly off, nor a 95th percentile above
// 8. Entries move, the cheapest to lose first, one at a time onto the
// plainly-off colours of the picture farthest from that goal (where they
// bring the most that the pictures missing it have plainly off within 4.5),
// and stay there while the refinement moves the others around them; the
// table then sends plainly-off colours to the entry that shows them nearest
// as people see it. Tried in turn until one meets the goal with the error of
// all pixels alike at most 12 % above where it was: the near_seen mapping,
// then seen, each with the pictures weighed as above, then with every pixel
// weighed alike. The palette kept is the one of the least error that meets
// the goal; when none does (pictures in more hues than 256 entries can
// serve), the mapping to the nearest entry with the palette tried that
// brings the worst picture nearest, at most 5 % above that error. On a set
// of large painted pictures and dozens of small sprites in hues of their
// own, meeting the goal takes some 40 entries and about 10 % of the error.
//
// The entries in use come in order of use, most used first, followed by
// black, unused entries. Everything that decides the result runs in one
// fixed order, so the same pictures and keys give the same bytes every
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "seen.h"

constexpr int colour_count = 32768;
constexpr int palette_entries = 256;
constexpr int palette_bytes = 3 * palette_entries;
constexpr std::uint16_t colour_mask = 0x7FFF;

// The 6-bit level that shows a 5-bit channel best: round(63 v / 31).
constexpr int channel_level(int v) { return (126 * v + 31) / 62; }

// The distinct colours of each picture with their counts: picture p holds
// colour[i] and count[i] for first[p] <= i < first[p + 1], in the order in
// which its pixels first show them. A picture of no pixels holds none.
struct picture_colours {
    std::vector<std::size_t> first{0};
    std::vector<std::uint16_t> colour;
    std::vector<std::uint32_t> count;

    std::size_t pictures() const { return first.size() - 1; }
    std::uint64_t pixels(std::size_t picture) const;
};

// Counts the colours of one picture after the other: add() its pixel words
// as often as needed, then end_picture() puts its colours into a
// picture_colours. Up to 2^32 - 1 pixels per picture.
class colour_counter {
public:
    void add(const std::uint16_t* words, std::size_t count);
    void end_picture(picture_colours& into);

private:
    std::uint32_t count_[colour_count] = {};
    std::uint16_t seen_[colour_count + 8] = {};  // the colours in order of first sight
    std::size_t seen_count_ = 0;
};

// The distinct key colours, bit 15 dropped, in their first order.
std::vector<int> distinct_keys(const std::uint16_t* keys, std::size_t key_count);

// Where the table sends a colour that its nearest entry shows plainly off
// as people see it (over seen::plainly_off, seen.h).
enum class seen_mapping {
    nearest,    // to that entry all the same
    near_seen,  // to the entry nearest to it as people see it among those that
                // show it within plainly_off and lie at most twice as far from
                // it on the display scale, when there is one
    seen,       // to the entry nearest to it as people see it among all that
                // show it within plainly_off, when there is one
};

struct reduction {
    unsigned char palette[palette_bytes] = {};
    unsigned char table[colour_count] = {};
    int keys = 0;                              // the number of key entries
    int entries = 0;                           // entries 0 to entries - 1 hold a colour
    bool key_entry[palette_entries] = {};      // the entries that keys hold
    seen_mapping mapping = seen_mapping::nearest;
};

// Finds the palette and the table for the pictures' colours, with the given
// key colours (bit 15 ignored), which take entries 0 to keys - 1. False, and
// nothing found, when the keys leave no entry for a colour of the pictures
// that is no key: more than 256 different keys, or 256 keys and any other
// colour.
bool reduce_colours(const picture_colours& pictures, const std::uint16_t* keys, std::size_t key_count,
                    reduction& result);

// Takes the palette given (768 bytes of 6-bit levels, a level above 63
// taken as 63) instead of searching one: each key takes the lowest entry
// that shows exactly its colour, and every other colour goes to its nearest
// entry that no key holds (mapping nearest). False when
// a key has no such entry (its colour in missing_key) or when the keys hold
// every entry while the pictures show another colour (missing_key -1).
bool fit_palette(const picture_colours& pictures, const std::uint16_t* keys, std::size_t key_count,
                 const unsigned char* palette, reduction& result, int& missing_key);

// Writes the palette index of each pixel word.
void map_pixels(const reduction& result, const std::uint16_t* words, std::size_t count, unsigned char* indices);

// ---------------------------------------------------------------------------
// Error measure.

struct colour_error {
    std::uint64_t pixels = 0;
    double mse = 0;      // per channel, on the 8-bit display scale
    double psnr = 0;     // in dB; infinite when mse is 0
    double largest = 0;  // the largest distance of a pixel from its entry
};

// Squared distances of pixels from what they are shown as, in display units.
struct error_tally {
    std::uint64_t pixels = 0;
    std::uint64_t squared = 0;
    std::uint32_t largest = 0;  // of one pixel

    void add(std::uint32_t squared_distance, std::uint64_t count);
    error_tally& operator+=(const error_tally& other);
    colour_error error() const;
};

// The squared distance, in display units, between a colour and a palette
// entry (three 6-bit levels).
std::uint32_t shown_distance(int colour, const unsigned char* entry);

// The tally of every picture whose pixels the table maps.
std::vector<error_tally> measure_pictures(const picture_colours& pictures, const reduction& result);

// The figures as people see them (seen.h) of every picture whose pixels the
// table maps, over the pixels that are no key.
std::vector<seen::figures> see_pictures(const picture_colours& pictures, const reduction& result);

// ---------------------------------------------------------------------------
// Error diffusion (Floyd-Steinberg, serpentine, in linear light, where the
// eye mixes neighbouring colours) inside one picture at a time: each pixel
// that is no key is shown as the entry nearest as people see it to its
// colour plus the error its neighbours passed on (taken at the nearest
// levels), among the entries that no key holds, and passes its own error on
// to the pixels right of it (in the row's direction) and below it. A key pixel takes its key's entry, passes
// nothing on and takes nothing in; so does a pixel marked plain, which
// takes the table's entry. No error leaves the picture.
class error_diffusion {
public:
    explicit error_diffusion(const reduction& result);

    // A new picture of the given width: no error carried yet.
    void start(std::int32_t width);

    // Maps the picture's next row (width words) and counts its error; plain,
    // when given, marks the pixels mapped as the table maps them.
    void map_row(const std::uint16_t* words, unsigned char* indices, error_tally& tally,
                 const unsigned char* plain = nullptr);

private:
    unsigned char nearest(int r, int g, int b);

    const reduction& result_;
    std::vector<unsigned char> others_;        // the entries no key holds
    std::vector<std::int16_t> nearest_;        // per point of the 6-bit cube, or -1: not yet found
    seen::light entry_light_[palette_entries];  // what each entry shows
    seen::lab entry_lab_[palette_entries];
    std::vector<float> here_, below_;          // error per channel in linear light, 1 + width + 1 each
    std::int32_t width_ = 0;
    bool leftwards_ = false;
};

// The figures as people see them of one picture's pixels mapped to the
// indices given.
seen::figures see_mapped(const reduction& result, const std::uint16_t* words, const unsigned char* indices,
                         std::size_t count);

// What dithering did to one picture.
struct dithered_picture {
    bool dithered = false;
    double blurred = 0;        // the blurred error of the indices written
    double plain_blurred = 0;  // and of the table's mapping
};

// Dithering that only helps, for one picture of width x height words, rows
// end to end: error diffusion, with the pixels of flat areas marked plain
// (their 3 x 3 neighbourhood in the picture is all of their own colour), is
// kept only when it takes a twentieth or more off the blurred error (seen.h)
// of the table's mapping; otherwise the table's mapping, which flat art and
// pixel art (drawn in at most 16 colours that are no key) and a picture whose
// colours that are no key all show exactly (each channel at its level) keep
// at once.
// Writes the indices and adds the picture's error to tally.
dithered_picture dither_picture(const reduction& result, error_diffusion& diffusion, const std::uint16_t* words,
                                std::int32_t width, std::int32_t height, unsigned char* indices, error_tally& tally);
