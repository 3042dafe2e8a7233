#include "reduce.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A colour or a palette entry on the 6-bit scale.
struct rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const rgb&) const = default;
};

constexpr int red5(int colour) { return (colour >> 10) & 31; }
constexpr int green5(int colour) { return (colour >> 5) & 31; }
constexpr int blue5(int colour) { return colour & 31; }

// A 5-bit channel v is the 6-bit value 2v.
rgb colour_rgb(int colour) { return {2 * red5(colour), 2 * green5(colour), 2 * blue5(colour)}; }

int squared_distance(rgb a, rgb b) {
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// Larger than any distance on the 6-bit scale (3 * 63^2).
constexpr int beyond_any_distance = 3 * 64 * 64;

// A colour of the histogram that takes part in the search.
struct weighted_colour {
    int colour;
    std::uint32_t count;
};

// ---------------------------------------------------------------------------
// Nearest entry. The entries are kept in order of r + g + b; since
// (dr + dg + db)^2 <= 3 (dr^2 + dg^2 + db^2), the walk outward from the
// colour's own sum stops once the sum alone is too far off.

// One number that orders entries by red, then green, then blue.
int entry_value(rgb e) { return (e.r << 12) | (e.g << 6) | e.b; }

struct found_entry {
    int index;
    int distance;
    int value;
};

// Of two entries the nearer one; of equally near ones the one of the lowest
// value (red, then green, then blue), so that the choice does not depend on
// the entries' order; of equal entries the lowest index.
bool better(int index, int distance, int value, const found_entry& best) {
    if (distance != best.distance) return distance < best.distance;
    return value != best.value ? value < best.value : index < best.index;
}

class nearest_entry {
public:
    // The entries are reported as first_index, first_index + 1, ...
    nearest_entry(const std::vector<rgb>& entries, int first_index) {
        items_.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const rgb& e = entries[i];
            items_.push_back({e.r + e.g + e.b, first_index + static_cast<int>(i), entry_value(e), e});
        }
        std::sort(items_.begin(), items_.end(),
                  [](const item& a, const item& b) { return a.sum != b.sum ? a.sum < b.sum : a.index < b.index; });
    }

    // The nearest entry, as better() chooses.
    found_entry find(rgb colour) const {
        const int sum = colour.r + colour.g + colour.b;
        found_entry best{std::numeric_limits<int>::max(), beyond_any_distance, 0};
        auto start = std::lower_bound(items_.begin(), items_.end(), sum,
                                      [](const item& it, int s) { return it.sum < s; });
        int up = static_cast<int>(start - items_.begin());
        int down = up - 1;
        const int size = static_cast<int>(items_.size());
        while (up < size || down >= 0) {
            if (up < size) up = try_item(items_[up], colour, sum, best) ? up + 1 : size;
            if (down >= 0) down = try_item(items_[down], colour, sum, best) ? down - 1 : -1;
        }
        return best;
    }

private:
    struct item {
        int sum;
        int index;
        int value;
        rgb colour;
    };

    // False when this item, and every one beyond it, is farther than best.
    static bool try_item(const item& it, rgb colour, int sum, found_entry& best) {
        const int apart = it.sum - sum;
        if (apart * apart > 3 * best.distance) return false;
        const int distance = squared_distance(it.colour, colour);
        if (better(it.index, distance, it.value, best)) best = {it.index, distance, it.value};
        return true;
    }

    std::vector<item> items_;
};

// The same choice for many colours at once (the table asks for all 32768):
// the 6-bit cube is cut into cells of 8 x 8 x 8 points, and each cell keeps
// the entries that can be nearest to some point in it, those whose least
// distance to the cell is no more than the smallest greatest distance of any
// entry to it. Every entry as near to a colour as its nearest one is among
// the candidates of the colour's cell.
class nearest_in_cells {
public:
    nearest_in_cells(const std::vector<rgb>& entries, int first_index) {
        first_.reserve(cell_count + 1);
        for (int cell = 0; cell < cell_count; ++cell) {
            const rgb low{cell >> 6 << 3, (cell >> 3 & 7) << 3, (cell & 7) << 3};
            int bound = beyond_any_distance;
            for (const rgb& e : entries) bound = std::min(bound, farthest(e, low));
            first_.push_back(static_cast<int>(candidates_.size()));
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (nearest(entries[i], low) <= bound)
                    candidates_.push_back({first_index + static_cast<int>(i), entry_value(entries[i]), entries[i]});
            }
        }
        first_.push_back(static_cast<int>(candidates_.size()));
    }

    found_entry find(rgb colour) const {
        const int cell = (colour.r >> 3) << 6 | (colour.g >> 3) << 3 | colour.b >> 3;
        found_entry best{std::numeric_limits<int>::max(), beyond_any_distance, 0};
        for (int i = first_[cell]; i < first_[cell + 1]; ++i) {
            const candidate& c = candidates_[static_cast<std::size_t>(i)];
            const int distance = squared_distance(c.colour, colour);
            if (better(c.index, distance, c.value, best)) best = {c.index, distance, c.value};
        }
        return best;
    }

private:
    static constexpr int cell_side = 8;
    static constexpr int cell_count = 8 * 8 * 8;

    struct candidate {
        int index;
        int value;
        rgb colour;
    };

    // Squared distances from e to the nearest and the farthest point of the
    // cell whose lowest corner is low.
    static int nearest(rgb e, rgb low) {
        auto apart = [](int v, int lo) { return v < lo ? lo - v : std::max(v - lo - cell_side + 1, 0); };
        const int dr = apart(e.r, low.r), dg = apart(e.g, low.g), db = apart(e.b, low.b);
        return dr * dr + dg * dg + db * db;
    }
    static int farthest(rgb e, rgb low) {
        auto apart = [](int v, int lo) { return std::max(std::abs(v - lo), std::abs(v - lo - cell_side + 1)); };
        const int dr = apart(e.r, low.r), dg = apart(e.g, low.g), db = apart(e.b, low.b);
        return dr * dr + dg * dg + db * db;
    }

    std::vector<int> first_;
    std::vector<candidate> candidates_;
};

// ---------------------------------------------------------------------------
// Entry sums: the pixels assigned to one entry.

struct colour_sums {
    std::int64_t w = 0, r = 0, g = 0, b = 0;  // pixels; channel sums (5-bit)
    std::int64_t q = 0;                       // sum of r^2 + g^2 + b^2 (5-bit)

    void add(int colour, std::int64_t count) {
        const std::int64_t cr = red5(colour), cg = green5(colour), cb = blue5(colour);
        w += count;
        r += count * cr;
        g += count * cg;
        b += count * cb;
        q += count * (cr * cr + cg * cg + cb * cb);
    }
    colour_sums& operator+=(const colour_sums& o) {
        w += o.w, r += o.r, g += o.g, b += o.b, q += o.q;
        return *this;
    }
    colour_sums& operator-=(const colour_sums& o) {
        w -= o.w, r -= o.r, g -= o.g, b -= o.b, q -= o.q;
        return *this;
    }
    colour_sums operator-(const colour_sums& o) const { return colour_sums(*this) -= o; }

    // Sum of squares over weight: what the sums' spread leaves out of q.
    double explained() const {
        return (static_cast<double>(r) * r + static_cast<double>(g) * g + static_cast<double>(b) * b) / w;
    }

    // The 6-bit point nearest to the mean: per channel round(2 sum / w).
    rgb mean() const {
        auto channel = [this](std::int64_t sum) { return static_cast<int>((4 * sum + w) / (2 * w)); };
        return {channel(r), channel(g), channel(b)};
    }
};

// ---------------------------------------------------------------------------
// Wu's box split over the 32 x 32 x 32 colour cube.
//
// Cumulative sums: cell (r, g, b), each 0 to 32, holds the sums of every
// colour whose channels are below r, g and b; plane 0 of each axis is zero.
// A box is the set lo < channel + 1 <= hi on each axis.

constexpr int cube_side = 33;

struct colour_box {
    int lo[3], hi[3];  // red, green, blue
    int cells() const { return (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]); }
};

class cube_moments {
public:
    explicit cube_moments(const std::vector<weighted_colour>& colours) : cells_(cube_side * cube_side * cube_side) {
        for (const weighted_colour& c : colours) {
            cell(red5(c.colour) + 1, green5(c.colour) + 1, blue5(c.colour) + 1).add(c.colour, c.count);
        }
        for (int r = 0; r < cube_side; ++r)
            for (int g = 0; g < cube_side; ++g)
                for (int b = 1; b < cube_side; ++b) cell(r, g, b) += cell(r, g, b - 1);
        for (int r = 0; r < cube_side; ++r)
            for (int g = 1; g < cube_side; ++g)
                for (int b = 0; b < cube_side; ++b) cell(r, g, b) += cell(r, g - 1, b);
        for (int r = 1; r < cube_side; ++r)
            for (int g = 0; g < cube_side; ++g)
                for (int b = 0; b < cube_side; ++b) cell(r, g, b) += cell(r - 1, g, b);
    }

    colour_sums sums(const colour_box& x) const {
        colour_sums s = at(x.hi[0], x.hi[1], x.hi[2]);
        s -= at(x.hi[0], x.hi[1], x.lo[2]);
        s -= at(x.hi[0], x.lo[1], x.hi[2]);
        s += at(x.hi[0], x.lo[1], x.lo[2]);
        s -= at(x.lo[0], x.hi[1], x.hi[2]);
        s += at(x.lo[0], x.hi[1], x.lo[2]);
        s += at(x.lo[0], x.lo[1], x.hi[2]);
        s -= at(x.lo[0], x.lo[1], x.lo[2]);
        return s;
    }

private:
    colour_sums& cell(int r, int g, int b) { return cells_[(r * cube_side + g) * cube_side + b]; }
    const colour_sums& at(int r, int g, int b) const { return cells_[(r * cube_side + g) * cube_side + b]; }

    std::vector<colour_sums> cells_;
};

// The squared error of showing the box's pixels as their mean.
double box_variance(const cube_moments& moments, const colour_box& box) {
    if (box.cells() <= 1) return 0;
    colour_sums s = moments.sums(box);
    return s.w == 0 ? 0 : static_cast<double>(s.q) - s.explained();
}

// Cuts the box in two where the halves leave the least error; false when no
// cut leaves pixels on both sides.
bool split_box(const cube_moments& moments, colour_box& box, colour_box& upper) {
    const colour_sums whole = moments.sums(box);
    double best_score = -1;
    int best_axis = -1, best_cut = 0;
    for (int axis = 0; axis < 3; ++axis) {
        for (int cut = box.lo[axis] + 1; cut < box.hi[axis]; ++cut) {
            colour_box lower = box;
            lower.hi[axis] = cut;
            const colour_sums low = moments.sums(lower);
            const colour_sums high = whole - low;
            if (low.w == 0 || high.w == 0) continue;
            const double score = low.explained() + high.explained();
            if (score > best_score) best_score = score, best_axis = axis, best_cut = cut;
        }
    }
    if (best_axis < 0) return false;
    upper = box;
    upper.lo[best_axis] = best_cut;
    box.hi[best_axis] = best_cut;
    return true;
}

// Up to wanted entries: the means of the boxes of a Wu split.
std::vector<rgb> wu_palette(const std::vector<weighted_colour>& colours, int wanted) {
    const cube_moments moments(colours);
    std::vector<colour_box> boxes{{{0, 0, 0}, {32, 32, 32}}};
    std::vector<double> variance{box_variance(moments, boxes[0])};
    while (static_cast<int>(boxes.size()) < wanted) {
        auto widest = std::max_element(variance.begin(), variance.end());
        if (*widest <= 0) break;
        const std::size_t at = static_cast<std::size_t>(widest - variance.begin());
        colour_box upper;
        if (!split_box(moments, boxes[at], upper)) {
            variance[at] = 0;
            continue;
        }
        variance[at] = box_variance(moments, boxes[at]);
        boxes.push_back(upper);
        variance.push_back(box_variance(moments, upper));
    }
    std::vector<rgb> entries;
    for (const colour_box& box : boxes) entries.push_back(moments.sums(box).mean());
    return entries;
}

// ---------------------------------------------------------------------------
// Weighted k-means on the 6-bit grid.

struct assignment {
    std::vector<int> entry;               // per colour
    std::vector<std::int64_t> error;      // per colour: count times distance
    std::vector<colour_sums> sums;        // per entry
    std::uint64_t total = 0;
};

assignment assign(const std::vector<weighted_colour>& colours, const std::vector<rgb>& entries) {
    const nearest_entry nearest(entries, 0);
    assignment a;
    a.entry.resize(colours.size());
    a.error.resize(colours.size());
    a.sums.resize(entries.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const found_entry f = nearest.find(colour_rgb(colours[i].colour));
        a.entry[i] = f.index;
        a.error[i] = static_cast<std::int64_t>(colours[i].count) * f.distance;
        a.sums[static_cast<std::size_t>(f.index)].add(colours[i].colour, colours[i].count);
        a.total += static_cast<std::uint64_t>(a.error[i]);
    }
    return a;
}

// Each entry moves to the mean of its colours. An entry left without colours
// takes the colour that costs most where it is now.
std::vector<rgb> recentre(const std::vector<weighted_colour>& colours, assignment& a) {
    std::vector<rgb> entries(a.sums.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (a.sums[e].w > 0) {
            entries[e] = a.sums[e].mean();
            continue;
        }
        auto costliest = std::max_element(a.error.begin(), a.error.end());
        if (*costliest <= 0) continue;
        entries[e] = colour_rgb(colours[static_cast<std::size_t>(costliest - a.error.begin())].colour);
        *costliest = 0;
    }
    return entries;
}

// Refinement stops when the error no longer falls; the cap only bounds the
// time spent on ever smaller gains.
constexpr int kmeans_rounds = 100;

std::vector<rgb> refine(const std::vector<weighted_colour>& colours, std::vector<rgb> entries) {
    std::vector<rgb> best = entries;
    std::uint64_t best_total = std::numeric_limits<std::uint64_t>::max();
    for (int round = 0; round < kmeans_rounds; ++round) {
        assignment a = assign(colours, entries);
        if (a.total >= best_total) break;
        best = entries;
        best_total = a.total;
        if (best_total == 0) break;
        entries = recentre(colours, a);
    }
    return best;
}

// ---------------------------------------------------------------------------
// Putting the palette together.

// The distinct keys, bit 15 dropped, in their first order.
std::vector<int> distinct_keys(const std::uint16_t* keys, std::size_t key_count) {
    std::vector<int> distinct;
    std::vector<bool> seen(colour_count);
    for (std::size_t i = 0; i < key_count; ++i) {
        const int colour = keys[i] & colour_mask;
        if (seen[static_cast<std::size_t>(colour)]) continue;
        seen[static_cast<std::size_t>(colour)] = true;
        distinct.push_back(colour);
    }
    return distinct;
}

std::vector<weighted_colour> present_colours(const colour_histogram& histogram, const std::vector<int>& keys) {
    std::vector<bool> is_key(colour_count);
    for (int key : keys) is_key[static_cast<std::size_t>(key)] = true;
    std::vector<weighted_colour> colours;
    for (int c = 0; c < colour_count; ++c) {
        if (histogram.count[c] > 0 && !is_key[static_cast<std::size_t>(c)]) colours.push_back({c, histogram.count[c]});
    }
    return colours;
}

// The entries for the colours that are no key: exact when they fit.
std::vector<rgb> search_entries(const std::vector<weighted_colour>& colours, int room) {
    if (static_cast<int>(colours.size()) <= room) {
        std::vector<rgb> exact;
        for (const weighted_colour& c : colours) exact.push_back(colour_rgb(c.colour));
        return exact;
    }
    return refine(colours, wu_palette(colours, room));
}

// Most used entries first (lone pixels below 64 take one byte in a PCX
// file); ties in the order of the entries' values.
void order_by_use(const std::vector<weighted_colour>& colours, std::vector<rgb>& entries) {
    const assignment a = assign(colours, entries);
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        if (a.sums[x].w != a.sums[y].w) return a.sums[x].w > a.sums[y].w;
        return entry_value(entries[x]) < entry_value(entries[y]);
    });
    std::vector<rgb> sorted;
    for (std::size_t i : order) sorted.push_back(entries[i]);
    entries = sorted;
}

void put_entry(reduction& result, int index, rgb colour) {
    result.palette[3 * index] = static_cast<unsigned char>(colour.r);
    result.palette[3 * index + 1] = static_cast<unsigned char>(colour.g);
    result.palette[3 * index + 2] = static_cast<unsigned char>(colour.b);
}

}  // namespace

void pixel_counter::add(const std::uint16_t* words, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t low, high;
        std::memcpy(&low, words + i, sizeof low);
        std::memcpy(&high, words + i + 4, sizeof high);
        const std::uint64_t four_same = 0x0001000100010001u * words[i];
        if (low == four_same && high == four_same) {
            part_[0][words[i] & colour_mask] += 8;
            continue;
        }
        for (std::size_t k = 0; k < 8; ++k) ++part_[k & 3][words[i + k] & colour_mask];
    }
    for (; i < count; ++i) ++part_[0][words[i] & colour_mask];
}

void pixel_counter::add_to(colour_histogram& histogram) const {
    for (int c = 0; c < colour_count; ++c) histogram.count[c] += part_[0][c] + part_[1][c] + part_[2][c] + part_[3][c];
}

void add_pixels(colour_histogram& histogram, const std::uint16_t* words, std::size_t count) {
    const auto counter = std::make_unique<pixel_counter>();
    counter->add(words, count);
    counter->add_to(histogram);
}

bool reduce_colours(const colour_histogram& histogram, const std::uint16_t* keys, std::size_t key_count,
                    reduction& result) {
    const std::vector<int> key_colours = distinct_keys(keys, key_count);
    const std::vector<weighted_colour> colours = present_colours(histogram, key_colours);
    const int room = palette_entries - static_cast<int>(key_colours.size());
    if (room < 0 || (room == 0 && !colours.empty())) return false;

    std::vector<rgb> others = search_entries(colours, room);
    order_by_use(colours, others);
    // Colours that no pixel shows still need an entry that is no key's.
    if (others.empty() && room > 0) others.push_back(rgb{});

    result = reduction{};
    result.keys = static_cast<int>(key_colours.size());
    result.entries = result.keys + static_cast<int>(others.size());
    std::vector<rgb> key_entries;
    for (int i = 0; i < result.keys; ++i) {
        key_entries.push_back(colour_rgb(key_colours[static_cast<std::size_t>(i)]));
        put_entry(result, i, key_entries.back());
    }
    for (std::size_t i = 0; i < others.size(); ++i) put_entry(result, result.keys + static_cast<int>(i), others[i]);

    // Only when all 256 entries are keys do the colours that no pixel shows
    // go to a key's entry.
    const nearest_in_cells nearest =
        others.empty() ? nearest_in_cells(key_entries, 0) : nearest_in_cells(others, result.keys);
    for (int c = 0; c < colour_count; ++c) {
        result.table[c] = static_cast<unsigned char>(nearest.find(colour_rgb(c)).index);
    }
    for (int i = 0; i < result.keys; ++i) result.table[key_colours[static_cast<std::size_t>(i)]] = static_cast<unsigned char>(i);
    return true;
}

void map_pixels(const reduction& result, const std::uint16_t* words, std::size_t count, unsigned char* indices) {
    for (std::size_t i = 0; i < count; ++i) indices[i] = result.table[words[i] & colour_mask];
}

colour_error measure_error(const colour_histogram& histogram, const unsigned char* palette,
                           const unsigned char* table) {
    std::uint64_t total = 0;
    int largest = 0;
    colour_error measured;
    for (int c = 0; c < colour_count; ++c) {
        if (histogram.count[c] == 0) continue;
        const unsigned char* entry = palette + 3 * table[c];
        const int source[3] = {red5(c), green5(c), blue5(c)};
        int squared = 0;
        for (int channel = 0; channel < 3; ++channel) {
            const int apart = 8 * source[channel] - 4 * entry[channel];
            squared += apart * apart;
        }
        total += static_cast<std::uint64_t>(histogram.count[c]) * static_cast<std::uint64_t>(squared);
        largest = std::max(largest, squared);
        measured.pixels += histogram.count[c];
    }
    if (measured.pixels > 0) measured.mse = static_cast<double>(total) / (3.0 * static_cast<double>(measured.pixels));
    measured.psnr = measured.mse > 0 ? 10 * std::log10(255.0 * 255.0 / measured.mse) : HUGE_VAL;
    measured.largest = std::sqrt(static_cast<double>(largest));
    return measured;
}
