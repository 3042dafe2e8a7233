#include "reduce.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "seen.h"

namespace {

// A palette entry: three 6-bit levels.
struct rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const rgb&) const = default;
};

// A point on the display scale, in units of 255 / 1953.
struct point {
    int r = 0, g = 0, b = 0;
};

constexpr int source_unit = 63;  // units per step of a 5-bit channel
constexpr int level_unit = 31;   // units per step of a 6-bit level
constexpr int top_units = 1953;  // full intensity on both scales

constexpr int red5(int colour) { return (colour >> 10) & 31; }
constexpr int green5(int colour) { return (colour >> 5) & 31; }
constexpr int blue5(int colour) { return colour & 31; }

point colour_point(int colour) {
    return {source_unit * red5(colour), source_unit * green5(colour), source_unit * blue5(colour)};
}
point entry_point(rgb e) { return {level_unit * e.r, level_unit * e.g, level_unit * e.b}; }
rgb colour_levels(int colour) {
    return {channel_level(red5(colour)), channel_level(green5(colour)), channel_level(blue5(colour))};
}

int squared_distance(point a, point b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// Larger than any distance between two points of the scale.
constexpr int beyond_any_distance = 3 * (top_units + 1) * (top_units + 1);

// ---------------------------------------------------------------------------
// Nearest entry. The entries are kept in order of r + g + b; since
// (dr + dg + db)^2 <= 3 (dr^2 + dg^2 + db^2), the walk outward from the
// point's own sum stops once the sum alone is too far off.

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

// An entry as the searches keep it.
struct candidate {
    int index;
    int value;
    point at;
};

class nearest_entry {
public:
    // The entries are reported by the indices given.
    nearest_entry(const std::vector<rgb>& entries, const std::vector<int>& indices) {
        items_.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const point at = entry_point(entries[i]);
            items_.push_back({at.r + at.g + at.b, {indices[i], entry_value(entries[i]), at}});
        }
        std::sort(items_.begin(), items_.end(), [](const item& a, const item& b) {
            return a.sum != b.sum ? a.sum < b.sum : a.entry.index < b.entry.index;
        });
    }

    // The nearest entry, as better() chooses.
    found_entry find(point p) const {
        const int sum = p.r + p.g + p.b;
        found_entry best{std::numeric_limits<int>::max(), beyond_any_distance, 0};
        auto start = std::lower_bound(items_.begin(), items_.end(), sum,
                                      [](const item& it, int s) { return it.sum < s; });
        int up = static_cast<int>(start - items_.begin());
        int down = up - 1;
        const int size = static_cast<int>(items_.size());
        while (up < size || down >= 0) {
            if (up < size) up = try_item(items_[up], p, sum, best) ? up + 1 : size;
            if (down >= 0) down = try_item(items_[down], p, sum, best) ? down - 1 : -1;
        }
        return best;
    }

private:
    struct item {
        int sum;
        candidate entry;
    };

    // False when this item, and every one beyond it, is farther than best.
    static bool try_item(const item& it, point p, int sum, found_entry& best) {
        const int apart = it.sum - sum;
        if (apart * apart > 3 * best.distance) return false;
        const int distance = squared_distance(it.entry.at, p);
        if (better(it.entry.index, distance, it.entry.value, best)) best = {it.entry.index, distance, it.entry.value};
        return true;
    }

    std::vector<item> items_;
};

// The same choice for many points at once (the table asks for all 32768
// colours): the scale's cube is cut into 8 x 8 x 8 cells, and each cell
// keeps the entries that can be nearest to some point in it, those whose
// least distance to the cell is no more than the smallest greatest distance
// of any entry to it. Every entry as near to a point as its nearest one is
// among the candidates of the point's cell.
class nearest_in_cells {
public:
    nearest_in_cells(const std::vector<rgb>& entries, const std::vector<int>& indices) {
        // The entries' points a channel at a time, padded with copies of the
        // last to whole blocks of 8, so that the loops over them run on
        // whole vectors.
        const std::size_t n = entries.size();
        const std::size_t padded = (n + 7) / 8 * 8;
        std::vector<int> red(padded), green(padded), blue(padded), farthest(padded), nearest(padded);
        for (std::size_t i = 0; i < padded; ++i) {
            const point at = entry_point(entries[std::min(i, n - 1)]);
            red[i] = at.r, green[i] = at.g, blue[i] = at.b;
        }
        first_.reserve(cell_count + 1);
        for (int cell = 0; cell < cell_count; ++cell) {
            const point low{(cell >> 6) * cell_side, (cell >> 3 & 7) * cell_side, (cell & 7) * cell_side};
            for (std::size_t block = 0; block < padded; block += 8) {
                for (std::size_t i = block; i < block + 8; ++i) {
                    farthest[i] = far_apart(red[i], low.r) + far_apart(green[i], low.g) + far_apart(blue[i], low.b);
                    nearest[i] = near_apart(red[i], low.r) + near_apart(green[i], low.g) + near_apart(blue[i], low.b);
                }
            }
            const int bound = *std::min_element(farthest.begin(), farthest.end());
            first_.push_back(static_cast<int>(candidates_.size()));
            for (std::size_t i = 0; i < n; ++i) {
                if (nearest[i] <= bound) candidates_.push_back({indices[i], entry_value(entries[i]), {red[i], green[i], blue[i]}});
            }
        }
        first_.push_back(static_cast<int>(candidates_.size()));
    }

    // p within 0 to top_units on every channel.
    found_entry find(point p) const {
        const int cell = (p.r / cell_side) << 6 | (p.g / cell_side) << 3 | p.b / cell_side;
        found_entry best{std::numeric_limits<int>::max(), beyond_any_distance, 0};
        for (int i = first_[cell]; i < first_[cell + 1]; ++i) {
            const candidate& c = candidates_[static_cast<std::size_t>(i)];
            const int distance = squared_distance(c.at, p);
            if (better(c.index, distance, c.value, best)) best = {c.index, distance, c.value};
        }
        return best;
    }

private:
    static constexpr int cell_side = 245;  // 8 cells cover 0 to 1959
    static constexpr int cell_count = 8 * 8 * 8;

    // Squared distances on one channel from v to the nearest and the
    // farthest point of the cell that starts at lo.
    static int near_apart(int v, int lo) {
        const int apart = std::max(std::max(lo - v, v - lo - cell_side + 1), 0);
        return apart * apart;
    }
    static int far_apart(int v, int lo) {
        const int apart = std::max(std::abs(v - lo), std::abs(v - lo - cell_side + 1));
        return apart * apart;
    }

    std::vector<int> first_;
    std::vector<candidate> candidates_;
};

std::vector<int> counting_from(int first, std::size_t count) {
    std::vector<int> indices(count);
    for (std::size_t i = 0; i < count; ++i) indices[i] = first + static_cast<int>(i);
    return indices;
}

// ---------------------------------------------------------------------------
// Weighted sums of colours: those that one entry or one box stands for.

struct colour_sums {
    double w = 0, r = 0, g = 0, b = 0;  // weight; weighted channel sums (5-bit)
    double q = 0;                       // weighted sum of r^2 + g^2 + b^2

    void add(int colour, double weight) {
        const double cr = red5(colour), cg = green5(colour), cb = blue5(colour);
        w += weight;
        r += weight * cr;
        g += weight * cg;
        b += weight * cb;
        q += weight * (cr * cr + cg * cg + cb * cb);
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
    double explained() const { return (r * r + g * g + b * b) / w; }

    // The levels nearest to the mean, where the squared error on the
    // display scale is least: per channel round(63 sum / (31 w)).
    rgb mean() const {
        auto level = [this](double sum) {
            return std::clamp(static_cast<int>(std::floor(63.0 * sum / (31.0 * w) + 0.5)), 0, 63);
        };
        return {level(r), level(g), level(b)};
    }
};

// A colour that takes part in the search, with the weight of its pixels.
struct weighted_colour {
    int colour;
    double weight;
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
            cell(red5(c.colour) + 1, green5(c.colour) + 1, blue5(c.colour) + 1).add(c.colour, c.weight);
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
    return s.w <= 0 ? 0 : std::max(0.0, s.q - s.explained());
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
            if (low.w <= 0 || high.w <= 0) continue;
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
    for (const colour_box& box : boxes) {
        const colour_sums sums = moments.sums(box);
        if (sums.w > 0) entries.push_back(sums.mean());
    }
    return entries;
}

// ---------------------------------------------------------------------------
// Weighted k-means on the levels.
//
// The assignment of colours to entries is kept from one step to the next:
// when few entries moved, a colour whose entry stayed can only go to a moved
// entry, and only a colour whose own entry moved is searched anew. Late
// steps, where few entries still move on the grid of levels, cost little.

class clustering {
public:
    explicit clustering(const std::vector<weighted_colour>& colours) : colours_(colours) {}

    // Takes the entries and sends every colour to its nearest one.
    void place(const std::vector<rgb>& entries) {
        if (entries.size() != entries_.size()) {
            entries_ = entries;
            assign_all();
            return;
        }
        std::vector<int> moved;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (!(entries[e] == entries_[e])) moved.push_back(static_cast<int>(e));
        }
        entries_ = entries;
        if (moved.empty()) return;
        if (moved.size() > entries.size() / few_moved) {
            assign_all();
            return;
        }
        assign_moved(moved);
    }

    const std::vector<rgb>& entries() const { return entries_; }
    const std::vector<found_entry>& found() const { return found_; }

    // The weighted error of the colours as they are assigned.
    double total() const {
        double sum = 0;
        for (std::size_t i = 0; i < colours_.size(); ++i) sum += colours_[i].weight * found_[i].distance;
        return sum;
    }

    // Each entry moves to the mean of its colours. An entry left without
    // colours takes the colour that costs most where it is now.
    std::vector<rgb> recentred() const {
        std::vector<colour_sums> sums(entries_.size());
        std::vector<double> error(colours_.size());
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            sums[static_cast<std::size_t>(found_[i].index)].add(colours_[i].colour, colours_[i].weight);
            error[i] = colours_[i].weight * found_[i].distance;
        }
        std::vector<rgb> entries(entries_.size());
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (pinned(e)) {
                entries[e] = entries_[e];
                continue;
            }
            if (sums[e].w > 0) {
                entries[e] = sums[e].mean();
                continue;
            }
            entries[e] = entries_[e];
            auto costliest = std::max_element(error.begin(), error.end());
            if (*costliest <= 0) continue;
            entries[e] = colour_levels(colours_[static_cast<std::size_t>(costliest - error.begin())].colour);
            *costliest = 0;
        }
        return entries;
    }

    // What losing each entry would cost: its colours' weighted distances
    // to the entries they would go to less those to it. A colour's next
    // nearest entry is sought among the neighbours of its own (the entries
    // nearest to that one), where it almost always is.
    std::vector<double> losses() const {
        const std::vector<int> neighbours = nearest_neighbours();
        std::vector<point> at(entries_.size());
        for (std::size_t e = 0; e < entries_.size(); ++e) at[e] = entry_point(entries_[e]);
        std::vector<double> loss(entries_.size());
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            const point p = colour_point(colours_[i].colour);
            const std::size_t own = static_cast<std::size_t>(found_[i].index);
            int second = beyond_any_distance;
            for (std::size_t k = own * neighbour_count; k < (own + 1) * neighbour_count; ++k) {
                if (neighbours[k] >= 0) second = std::min(second, squared_distance(at[static_cast<std::size_t>(neighbours[k])], p));
            }
            loss[own] += colours_[i].weight * (second - found_[i].distance);
        }
        return loss;
    }

    // For every entry the neighbour_count entries nearest to it (by
    // distance, then index), -1 where there are fewer: neighbour_count
    // places per entry.
    std::vector<int> nearest_neighbours() const {
        const std::size_t n = entries_.size();
        std::vector<int> neighbours(n * neighbour_count, -1);
        std::vector<std::pair<int, int>> apart;
        for (std::size_t e = 0; e < n; ++e) {
            apart.clear();
            for (std::size_t o = 0; o < n; ++o) {
                if (o != e) apart.push_back({squared_distance(entry_point(entries_[e]), entry_point(entries_[o])), static_cast<int>(o)});
            }
            const std::size_t kept = std::min(apart.size(), neighbour_count);
            std::nth_element(apart.begin(), apart.begin() + static_cast<std::ptrdiff_t>(kept), apart.end());
            for (std::size_t k = 0; k < kept; ++k) neighbours[e * neighbour_count + k] = apart[k].second;
        }
        return neighbours;
    }

    // The entries ordered by what losing them would cost, least first.
    std::vector<int> cheapest_first() const {
        const std::vector<double> loss = losses();
        std::vector<int> order = counting_from(0, loss.size());
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return loss[static_cast<std::size_t>(a)] < loss[static_cast<std::size_t>(b)];
        });
        return order;
    }

    // The colour that costs most in the cluster of the largest error, other
    // than the cluster of the entry spared.
    std::size_t costliest_colour(int spared) const {
        std::vector<double> cluster(entries_.size());
        for (std::size_t i = 0; i < colours_.size(); ++i)
            cluster[static_cast<std::size_t>(found_[i].index)] += colours_[i].weight * found_[i].distance;
        cluster[static_cast<std::size_t>(spared)] = -1;
        const int worst = static_cast<int>(std::max_element(cluster.begin(), cluster.end()) - cluster.begin());
        double most = -1;
        std::size_t at = 0;
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            const double cost = colours_[i].weight * found_[i].distance;
            if (found_[i].index == worst && cost > most) most = cost, at = i;
        }
        return at;
    }

    // An entry that stays where it is while the others move to their means.
    void pin(int entry) {
        pinned_.resize(entries_.size());
        pinned_[static_cast<std::size_t>(entry)] = true;
    }
    bool pinned(std::size_t entry) const { return entry < pinned_.size() && pinned_[entry]; }
    void unpin_all() { pinned_.clear(); }

    // The entries with one of them put on the levels of colour i.
    std::vector<rgb> moved(int entry, std::size_t i) const {
        std::vector<rgb> entries = entries_;
        entries[static_cast<std::size_t>(entry)] = colour_levels(colours_[i].colour);
        return entries;
    }

private:
    // Above entries / few_moved moved entries, every colour is searched anew.
    static constexpr std::size_t few_moved = 8;
    static constexpr std::size_t neighbour_count = 16;

    void assign_all() {
        const nearest_entry nearest(entries_, counting_from(0, entries_.size()));
        found_.resize(colours_.size());
        for (std::size_t i = 0; i < colours_.size(); ++i) found_[i] = nearest.find(colour_point(colours_[i].colour));
    }

    void assign_moved(const std::vector<int>& moved) {
        std::vector<bool> has_moved(entries_.size());
        for (int e : moved) has_moved[static_cast<std::size_t>(e)] = true;
        std::unique_ptr<nearest_entry> nearest;
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            const point p = colour_point(colours_[i].colour);
            found_entry& best = found_[i];
            if (has_moved[static_cast<std::size_t>(best.index)]) {
                if (!nearest) nearest = std::make_unique<nearest_entry>(entries_, counting_from(0, entries_.size()));
                best = nearest->find(p);
                continue;
            }
            for (int e : moved) {
                const rgb& entry = entries_[static_cast<std::size_t>(e)];
                const int distance = squared_distance(entry_point(entry), p);
                if (better(e, distance, entry_value(entry), best)) best = {e, distance, entry_value(entry)};
            }
        }
    }

    const std::vector<weighted_colour>& colours_;
    std::vector<rgb> entries_;
    std::vector<found_entry> found_;  // per colour
    std::vector<bool> pinned_;        // per entry; none when empty
};

// Refinement stops when the error no longer falls; the cap only bounds the
// time spent on ever smaller gains.
constexpr int kmeans_rounds = 100;

// Moves the entries while the error falls, for up to the rounds given; the
// clustering is left at the best entries found.
void refine(clustering& c, int rounds = kmeans_rounds) {
    std::vector<rgb> best = c.entries();
    double best_total = c.total();
    for (int round = 0; round < rounds && best_total > 0; ++round) {
        const std::vector<rgb> next = c.recentred();
        if (next == best) break;
        c.place(next);
        const double total = c.total();
        if (total >= best_total) {
            c.place(best);
            break;
        }
        best = next;
        best_total = total;
    }
}

// ---------------------------------------------------------------------------
// Serving every picture.

// The balance between the bulk of the pixels and the pictures that would
// lose their colours to it.
//
// A picture's pixels weigh pixels^-picture_weight_power, so that its say
// grows with its area to the power 0.9: 0 would let the bulk decide alone,
// 1 would make every picture count the same.
constexpr double picture_weight_power = 0.1;
// Up to relocation_tries moves of an entry from where it is cheapest to
// lose to the cluster of the largest error, each kept only when the error
// falls; after relocation_misses misses in a row the search stops.
constexpr int relocation_tries = 24;
constexpr int relocation_misses = 3;
// Up to fairness_moves moves of entries toward the picture of the largest
// error, each kept while it lowers that error and the error of all pixels
// alike stays within fairness_allowance times what it was before the first.
constexpr int fairness_moves = 16;
constexpr double fairness_allowance = 1.02;

// The search's view of the pictures: the colours that are no key, and for
// every picture its weight per pixel.
struct search_set {
    const picture_colours& pictures;
    std::vector<int> place;            // per colour: its place in colours, or -1 (a key or absent)
    std::vector<weighted_colour> colours;
    std::vector<double> picture_weight;
    std::vector<std::uint64_t> picture_pixels;

    // Sets every colour's weight from the pictures' weights.
    void weigh() {
        for (weighted_colour& c : colours) c.weight = 0;
        for (std::size_t p = 0; p < pictures.pictures(); ++p) {
            for (std::size_t i = pictures.first[p]; i < pictures.first[p + 1]; ++i) {
                const int at = place[pictures.colour[i]];
                if (at >= 0) colours[static_cast<std::size_t>(at)].weight += picture_weight[p] * pictures.count[i];
            }
        }
    }

    // Each picture's mean squared distance with the colours as found.
    std::vector<double> picture_errors(const std::vector<found_entry>& found) const {
        std::vector<double> errors(pictures.pictures());
        for (std::size_t p = 0; p < pictures.pictures(); ++p) {
            double squared = 0;
            for (std::size_t i = pictures.first[p]; i < pictures.first[p + 1]; ++i) {
                const int at = place[pictures.colour[i]];
                if (at >= 0) squared += static_cast<double>(pictures.count[i]) * found[static_cast<std::size_t>(at)].distance;
            }
            errors[p] = picture_pixels[p] > 0 ? squared / static_cast<double>(picture_pixels[p]) : 0;
        }
        return errors;
    }
};

// The error of every pixel alike, as squared distance per pixel.
double plain_error(const search_set& set, const std::vector<found_entry>& found) {
    const std::vector<double> errors = set.picture_errors(found);
    double squared = 0, pixels = 0;
    for (std::size_t p = 0; p < errors.size(); ++p) {
        squared += errors[p] * static_cast<double>(set.picture_pixels[p]);
        pixels += static_cast<double>(set.picture_pixels[p]);
    }
    return pixels > 0 ? squared / pixels : 0;
}

// Raises the weight of every picture whose error stands above the mean.
void favour_the_worst(search_set& set, const std::vector<double>& errors) {
    double sum = 0;
    std::size_t counted = 0;
    for (std::size_t p = 0; p < errors.size(); ++p) {
        if (set.picture_pixels[p] == 0) continue;
        sum += errors[p];
        ++counted;
    }
    if (counted == 0 || sum <= 0) return;
    const double mean = sum / static_cast<double>(counted);
    for (std::size_t p = 0; p < errors.size(); ++p) {
        if (errors[p] > mean) set.picture_weight[p] *= errors[p] / mean;
    }
}

// Moves entries while each move lowers the weighted error: the entry that
// costs least to lose goes onto the colour that costs most in the cluster of
// the largest error (after a miss the next cheapest is tried, while there is
// one).
void relocate(clustering& c) {
    std::vector<int> cheapest;  // of the entries as they are; a miss leaves them so
    for (int tries = 0, misses = 0; tries < relocation_tries && misses < relocation_misses; ++tries) {
        const std::vector<rgb> before = c.entries();
        const double before_total = c.total();
        if (misses == 0) cheapest = c.cheapest_first();
        if (static_cast<std::size_t>(misses) >= cheapest.size()) return;
        const int entry = cheapest[static_cast<std::size_t>(misses)];
        c.place(c.moved(entry, c.costliest_colour(entry)));
        refine(c);
        if (c.total() < before_total) {
            misses = 0;
            continue;
        }
        c.place(before);
        ++misses;
    }
}

// The picture of the largest error.
std::size_t worst_picture(const std::vector<double>& errors) {
    return static_cast<std::size_t>(std::max_element(errors.begin(), errors.end()) - errors.begin());
}

// The colour of the picture that its error owes most to.
std::size_t costliest_in(const search_set& set, const std::vector<found_entry>& found, std::size_t picture) {
    double most = -1;
    std::size_t at = 0;
    for (std::size_t i = set.pictures.first[picture]; i < set.pictures.first[picture + 1]; ++i) {
        const int place = set.place[set.pictures.colour[i]];
        if (place < 0) continue;
        const double cost = static_cast<double>(set.pictures.count[i]) * found[static_cast<std::size_t>(place)].distance;
        if (cost > most) most = cost, at = static_cast<std::size_t>(place);
    }
    return at;
}

// Moves entries toward the picture of the largest error while that error
// falls and the error of all pixels alike stays within the allowance: the
// entry that costs least to lose goes onto the colour that the picture's
// error owes most to, and the pictures whose error stands above the mean
// gain weight, so that the refinement keeps the entry there. A single
// entry serves every picture already.
void serve_the_worst(search_set& set, clustering& c) {
    if (c.entries().size() < 2) return;
    const double limit = fairness_allowance * plain_error(set, c.found());
    for (int move = 0; move < fairness_moves; ++move) {
        const std::vector<double> errors = set.picture_errors(c.found());
        const std::size_t worst = worst_picture(errors);
        const std::size_t colour = costliest_in(set, c.found(), worst);
        const int serving = c.found()[colour].index;
        const std::vector<int> cheapest = c.cheapest_first();
        const int entry = cheapest[0] != serving ? cheapest[0] : cheapest[1];
        const std::vector<rgb> before = c.entries();
        const std::vector<double> weights = set.picture_weight;
        favour_the_worst(set, errors);
        set.weigh();
        c.place(c.moved(entry, colour));
        refine(c);
        const std::vector<double> after = set.picture_errors(c.found());
        if (after[worst_picture(after)] >= errors[worst] || plain_error(set, c.found()) > limit) {
            set.picture_weight = weights;
            set.weigh();
            c.place(before);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Serving every picture as people see it (seen.h).

// A near_seen mapping lets a colour go twice as far: squared.
constexpr int seen_stretch = 4;

// Whether the mapping lets a colour at squared distance apart from an entry
// go there instead of to its nearest entry, squared distance nearest away.
bool may_go(seen_mapping mapping, int apart, int nearest) {
    return mapping == seen_mapping::seen || (mapping == seen_mapping::near_seen && apart <= seen_stretch * nearest);
}

// How far a picture is from the goals: its share of plainly-off pixels over
// seen_share_goal when that is above 1, else its 95th percentile over
// seen_p95_goal (a percentile above 5 needs more than 5 % of the pixels
// off); 1 or less meets both.
constexpr double seen_share_goal = 0.10;
constexpr double seen_p95_goal = 8;
// An entry placed for a picture is meant for the colours within seen_reach
// of it, a little inside plainly_off, so that it still serves them once the
// other entries have moved.
constexpr float seen_reach = 4.5f;
// Up to seen_moves entries move, one at a time (the entries that cost least
// to lose first, as they stood every seen_batch moves), each onto the
// colours of the picture farthest from the goals; it stays there while,
// after each move, seen_refinement steps of the refinement move the other
// entries around it (one step a move: the next move goes on from there, and
// more steps cost time without serving the pictures better). The palette
// kept is the one of the least error of all pixels alike among those that
// meet the goals with that error within seen_allowance of where it was;
// when none does, the one whose worst picture stands best with that error
// within seen_fallback. (How much of the bulk's error every picture's own
// colours are worth: on a set of large painted pictures and dozens of small
// sprites in hues of their own, meeting the goals takes some 40 entries and
// about a tenth more error.)
constexpr int seen_moves = 96;
constexpr int seen_batch = 8;
constexpr int seen_refinement = 1;
constexpr double seen_allowance = 1.12;
constexpr double seen_fallback = 1.05;
// Of a picture's plainly-off colours at most seen_candidates are tried as
// the place of an entry (evenly spread over them).
constexpr std::size_t seen_candidates = 384;

seen::lab lab_of(const rgb& levels) {
    const unsigned char q[3] = {static_cast<unsigned char>(levels.r), static_cast<unsigned char>(levels.g),
                                static_cast<unsigned char>(levels.b)};
    return seen::level_lab(q);
}

// Of the entries within plainly_off of a colour as people see it, the
// nearest (of equally near ones the lowest by red, green, blue); -1 for none.
struct seen_nearest {
    int entry = -1;
    float distance = static_cast<float>(seen::plainly_off);
    int value = 0;

    void offer(int e, float d, int v) {
        const bool nearer = entry < 0 ? d <= distance : d < distance || (d == distance && v < value);
        if (nearer) entry = e, distance = d, value = v;
    }
};

// Points of Oklab sorted into cells of a given side: l 0 to 100, a and b
// -50 to 50 (beyond them the outer cells). Each point is asked about those
// within the side of a place, which lie in the 27 cells around it.
class lab_grid {
public:
    explicit lab_grid(float side) : side_(side), axis_(static_cast<int>(100 / side) + 2) {}

    template <typename Item>
    void fill(const std::vector<Item>& items, const std::vector<seen::lab>& at) {
        auto cell_of = [&](const Item& item) { return static_cast<std::size_t>(cell(at[static_cast<std::size_t>(item)])); };
        first_.assign(static_cast<std::size_t>(axis_ * axis_ * axis_) + 1, 0);
        for (const Item& item : items) first_[cell_of(item) + 1] += 1;
        for (std::size_t c = 1; c < first_.size(); ++c) first_[c] += first_[c - 1];
        in_cells_.resize(items.size());
        std::vector<std::size_t> fill(first_.begin(), first_.end() - 1);
        for (const Item& item : items) in_cells_[fill[cell_of(item)]++] = static_cast<std::size_t>(item);
    }

    // Calls take(item) for every item in the cells around place.
    template <typename Take>
    void around(const seen::lab& place, Take take) const {
        const int l = axis(place.l, 0), a = axis(place.a, -50), b = axis(place.b, -50);
        for (int dl = std::max(l - 1, 0); dl <= std::min(l + 1, axis_ - 1); ++dl)
            for (int da = std::max(a - 1, 0); da <= std::min(a + 1, axis_ - 1); ++da)
                for (int db = std::max(b - 1, 0); db <= std::min(b + 1, axis_ - 1); ++db) {
                    const std::size_t c = static_cast<std::size_t>((dl * axis_ + da) * axis_ + db);
                    for (std::size_t k = first_[c]; k < first_[c + 1]; ++k) take(in_cells_[k]);
                }
    }

private:
    int axis(float v, float low) const { return std::clamp(static_cast<int>((v - low) / side_), 0, axis_ - 1); }
    int cell(const seen::lab& x) const { return (axis(x.l, 0) * axis_ + axis(x.a, -50)) * axis_ + axis(x.b, -50); }

    float side_;
    int axis_;
    std::vector<std::size_t> first_, in_cells_;
};

// The pictures as people see them with the entries of a clustering.
class seen_view {
public:
    seen_view(const search_set& set, seen_mapping mapping)
        : set_(set), mapping_(mapping), colour_lab_(set.colours.size()), pixels_(set.pictures.pictures()),
          misses_(pixels_.size()), given_up_(pixels_.size()),
          entry_cells_(static_cast<float>(seen::plainly_off)), missed_cells_(seen_reach) {
        for (std::size_t i = 0; i < set.colours.size(); ++i) colour_lab_[i] = seen::source_lab(set.colours[i].colour);
        for (std::size_t p = 0; p < pixels_.size(); ++p) {
            for (std::size_t i = set.pictures.first[p]; i < set.pictures.first[p + 1]; ++i)
                if (set.place[set.pictures.colour[i]] >= 0) pixels_[p] += set.pictures.count[i];
        }
    }

    // Maps every colour as the table will, and measures every picture
    // against the goals and all pixels alike on the display scale.
    void measure(const clustering& c) {
        const std::vector<rgb>& entries = c.entries();
        std::vector<seen::lab> entry_lab(entries.size());
        for (std::size_t e = 0; e < entries.size(); ++e) entry_lab[e] = lab_of(entries[e]);
        entry_cells_.fill(counting_from(0, entries.size()), entry_lab);
        distance_.resize(colour_lab_.size());
        squared_.resize(colour_lab_.size());
        for (std::size_t i = 0; i < colour_lab_.size(); ++i) {
            const found_entry& found = c.found()[i];
            distance_[i] = seen::distance(colour_lab_[i], entry_lab[static_cast<std::size_t>(found.index)]);
            squared_[i] = found.distance;
            if (distance_[i] <= seen::plainly_off || mapping_ == seen_mapping::nearest) continue;
            const point at = colour_point(set_.colours[i].colour);
            seen_nearest nearer;
            entry_cells_.around(colour_lab_[i], [&](std::size_t e) {
                if (may_go(mapping_, squared_distance(at, entry_point(entries[e])), found.distance))
                    nearer.offer(static_cast<int>(e), seen::distance(colour_lab_[i], entry_lab[e]),
                                 entry_value(entries[e]));
            });
            if (nearer.entry < 0) continue;
            distance_[i] = nearer.distance;
            squared_[i] = squared_distance(at, entry_point(entries[static_cast<std::size_t>(nearer.entry)]));
        }
        need_.assign(pixels_.size(), 0);
        double squared = 0, pixels = 0;
        for (std::size_t p = 0; p < pixels_.size(); ++p) {
            pixels += static_cast<double>(set_.picture_pixels[p]);
            if (pixels_[p] == 0) continue;
            std::uint64_t off = 0;
            for (std::size_t i = set_.pictures.first[p]; i < set_.pictures.first[p + 1]; ++i) {
                const int at = set_.place[set_.pictures.colour[i]];
                if (at < 0) continue;
                squared += static_cast<double>(set_.pictures.count[i]) * squared_[static_cast<std::size_t>(at)];
                if (distance_[static_cast<std::size_t>(at)] > seen::plainly_off) off += set_.pictures.count[i];
            }
            const double share = static_cast<double>(off) / static_cast<double>(pixels_[p]);
            need_[p] = share / seen_share_goal;
            if (need_[p] > 1 || share <= 0.05) continue;
            tally_.clear();
            for (std::size_t i = set_.pictures.first[p]; i < set_.pictures.first[p + 1]; ++i) {
                const int at = set_.place[set_.pictures.colour[i]];
                if (at >= 0) tally_.add(distance_[static_cast<std::size_t>(at)], set_.pictures.count[i]);
            }
            need_[p] = tally_.percentile_95() / seen_p95_goal;
        }
        error_ = pixels > 0 ? squared / pixels : 0;
    }

    // The need of the picture farthest from the goals.
    double worst() const { return need_.empty() ? 0 : *std::max_element(need_.begin(), need_.end()); }
    // The error of all pixels alike, as squared distance per pixel.
    double error() const { return error_; }

    // Up to count pictures that miss the goals, not given up, farthest from
    // them first.
    std::vector<std::size_t> neediest(std::size_t count) const {
        std::vector<std::size_t> missing;
        for (std::size_t p = 0; p < need_.size(); ++p)
            if (!given_up_[p] && need_[p] > 1) missing.push_back(p);
        const std::size_t kept = std::min(count, missing.size());
        std::partial_sort(missing.begin(), missing.begin() + static_cast<std::ptrdiff_t>(kept), missing.end(),
                          [this](std::size_t a, std::size_t b) {
                              return need_[a] != need_[b] ? need_[a] > need_[b] : a < b;
                          });
        missing.resize(kept);
        return missing;
    }
    const std::vector<double>& needs() const { return need_; }
    double need(std::size_t p) const { return need_[p]; }
    // A picture that an entry placed for it brought no nearer, the second
    // time, is given up.
    void brought_no_nearer(std::size_t p) {
        if (misses_[p]++ > 0) given_up_[p] = true;
    }

    // Gathers the plainly-off colours of the pictures that miss the goals,
    // each worth its share of a picture's pixels times that picture's need
    // (summed over the pictures that show it).
    void gather_missed() {
        worth_.assign(colour_lab_.size(), 0);
        std::vector<std::size_t> missed;
        for (std::size_t p = 0; p < need_.size(); ++p) {
            if (need_[p] <= 1) continue;
            const double per_pixel = need_[p] / static_cast<double>(pixels_[p]);
            for (std::size_t i = set_.pictures.first[p]; i < set_.pictures.first[p + 1]; ++i) {
                const int at = set_.place[set_.pictures.colour[i]];
                if (at < 0 || distance_[static_cast<std::size_t>(at)] <= seen::plainly_off) continue;
                if (worth_[static_cast<std::size_t>(at)] == 0) missed.push_back(static_cast<std::size_t>(at));
                worth_[static_cast<std::size_t>(at)] += per_pixel * set_.pictures.count[i];
            }
        }
        missed_cells_.fill(missed, colour_lab_);
    }

    // Where an entry serves picture p best: of its gathered colours the one
    // that brings the most worth within reach, at the levels of the mean of
    // the colours it brings (their worth is spent: the next place is sought
    // for what is left). The colour is given in at.
    rgb place_for(std::size_t p, std::size_t& at) {
        std::vector<std::size_t> off;
        for (std::size_t i = set_.pictures.first[p]; i < set_.pictures.first[p + 1]; ++i) {
            const int place = set_.place[set_.pictures.colour[i]];
            if (place >= 0 && worth_[static_cast<std::size_t>(place)] > 0) off.push_back(static_cast<std::size_t>(place));
        }
        const std::size_t stride = std::max<std::size_t>((off.size() + seen_candidates - 1) / seen_candidates, 1);
        at = off.empty() ? 0 : off[0];
        double most = -1;
        for (std::size_t k = 0; k < off.size(); k += stride) {
            const double covered = missed_within_reach(lab_of(colour_levels(set_.colours[off[k]].colour)), nullptr);
            if (covered > most) most = covered, at = off[k];
        }
        colour_sums sums;
        const seen::lab chosen = lab_of(colour_levels(set_.colours[at].colour));
        missed_within_reach(chosen, &sums);
        missed_cells_.around(chosen, [&](std::size_t i) {
            if (seen::distance(colour_lab_[i], chosen) <= seen_reach) worth_[i] = 0;
        });
        return sums.w > 0 ? sums.mean() : colour_levels(set_.colours[at].colour);
    }

private:
    // The worth of the gathered colours within reach of a place; their
    // weighted sums into sums, when given.
    double missed_within_reach(const seen::lab& place, colour_sums* sums) const {
        double worth = 0;
        missed_cells_.around(place, [&](std::size_t i) {
            if (worth_[i] <= 0 || seen::distance(colour_lab_[i], place) > seen_reach) return;
            worth += worth_[i];
            if (sums) sums->add(set_.colours[i].colour, worth_[i]);
        });
        return worth;
    }

    const search_set& set_;
    seen_mapping mapping_;
    std::vector<seen::lab> colour_lab_;
    std::vector<std::uint64_t> pixels_;  // per picture, those that are no key
    std::vector<int> misses_;            // per picture: the entries placed for it that brought it no nearer
    std::vector<bool> given_up_;
    std::vector<float> distance_;        // per colour, as people see it, from the entry it goes to
    std::vector<int> squared_;           // per colour, in display units, from that entry
    std::vector<double> need_;           // per picture
    double error_ = 0;
    seen::picture_tally tally_;
    lab_grid entry_cells_;               // the entries
    lab_grid missed_cells_;              // the gathered colours
    std::vector<double> worth_;          // per colour, while a place is sought
};

// A palette that the search tried, as the pictures are seen with it.
struct tried_palette {
    std::vector<rgb> entries;
    double worst;  // the need of the picture farthest from the goals
    double error;  // of all pixels alike, as squared distance per pixel
};

// Moves entries onto the colours of the pictures farthest from the goals,
// a batch at a time; every palette after a batch, and the one before the
// first, as the pictures are seen with the mapping given.
std::vector<tried_palette> move_for_the_pictures(const search_set& set, clustering& c, seen_mapping mapping,
                                                 double allowed_error) {
    seen_view view(set, mapping);
    view.measure(c);
    std::vector<tried_palette> tried{{c.entries(), view.worst(), view.error()}};
    std::vector<int> cheapest;
    std::size_t next = 0;
    for (int moves = 0; moves < seen_moves && view.error() <= allowed_error; ++moves) {
        const std::vector<std::size_t> neediest = view.neediest(1);
        if (neediest.empty()) break;
        const std::size_t p = neediest[0];
        const double need = view.need(p);
        if (moves % seen_batch == 0) cheapest = c.cheapest_first(), next = 0;
        view.gather_missed();
        std::size_t colour = 0;
        const rgb place = view.place_for(p, colour);
        const int serving = c.found()[colour].index;
        while (next < cheapest.size() &&
               (c.pinned(static_cast<std::size_t>(cheapest[next])) || cheapest[next] == serving))
            ++next;
        if (next == cheapest.size()) break;
        const int entry = cheapest[next++];
        std::vector<rgb> entries = c.entries();
        entries[static_cast<std::size_t>(entry)] = place;
        c.place(entries);
        c.pin(entry);
        refine(c, seen_refinement);
        view.measure(c);
        if (view.need(p) >= need) view.brought_no_nearer(p);
        tried.push_back({c.entries(), view.worst(), view.error()});
    }
    return tried;
}

// The entries the search settles on and the mapping the table takes.
struct found_palette {
    std::vector<rgb> entries;
    seen_mapping mapping = seen_mapping::nearest;
};

// Tries the ways of serving the pictures in turn, each from the palette as
// it is, until one meets the goals with the error of all pixels alike within
// seen_allowance of where it was (of its palettes that do, the one of the
// least error): the nearer mapping, then the wider one, each first with the
// pictures weighed as the search weighs them, then with every pixel weighed
// alike (the entries placed for the pictures serve them; the others then
// serve the bulk). When none does, the mapping to the nearest entry, with
// the palette tried whose worst picture then stands best with that error
// within seen_fallback.
found_palette serve_as_seen(search_set& set, clustering& c) {
    const std::vector<rgb> start = c.entries();
    found_palette chosen{start, seen_mapping::nearest};
    if (start.size() < 2) return chosen;
    const double bulk_error = plain_error(set, c.found());
    const std::vector<double> picture_weight = set.picture_weight;
    double chosen_error = HUGE_VAL;
    std::vector<std::vector<rgb>> every_tried;
    for (seen_mapping mapping : {seen_mapping::near_seen, seen_mapping::seen}) {
        for (bool alike : {false, true}) {
            if (chosen_error != HUGE_VAL) break;
            if (alike) std::fill(set.picture_weight.begin(), set.picture_weight.end(), 1.0);
            else set.picture_weight = picture_weight;
            set.weigh();
            c.unpin_all();
            c.place(start);
            for (const tried_palette& t : move_for_the_pictures(set, c, mapping, seen_allowance * bulk_error)) {
                if (t.worst <= 1 && t.error <= seen_allowance * bulk_error && t.error < chosen_error)
                    chosen = {t.entries, mapping}, chosen_error = t.error;
                every_tried.push_back(t.entries);
            }
        }
    }
    c.unpin_all();
    if (chosen_error == HUGE_VAL) {
        seen_view view(set, seen_mapping::nearest);
        double chosen_worst = HUGE_VAL;
        for (const std::vector<rgb>& entries : every_tried) {
            c.place(entries);
            view.measure(c);
            if (view.error() <= seen_fallback * bulk_error && view.worst() < chosen_worst)
                chosen.entries = entries, chosen_worst = view.worst();
        }
    }
    c.place(chosen.entries);
    return chosen;
}

found_palette search_entries(search_set& set, int room) {
    for (std::size_t p = 0; p < set.pictures.pictures(); ++p) {
        const std::uint64_t pixels = set.picture_pixels[p];
        set.picture_weight.push_back(pixels > 0 ? std::pow(static_cast<double>(pixels), -picture_weight_power) : 0);
    }
    set.weigh();
    clustering c(set.colours);
    c.place(wu_palette(set.colours, room));
    refine(c);
    relocate(c);
    serve_the_worst(set, c);
    return serve_as_seen(set, c);
}

// ---------------------------------------------------------------------------
// Putting the palette together.

// Pixels per colour over all pictures.
std::vector<std::uint64_t> colour_totals(const picture_colours& pictures) {
    std::vector<std::uint64_t> totals(colour_count);
    for (std::size_t i = 0; i < pictures.colour.size(); ++i) totals[pictures.colour[i]] += pictures.count[i];
    return totals;
}

// The colours that some pixel shows and no key is, ascending.
std::vector<int> other_colours(const std::vector<std::uint64_t>& totals, const std::vector<int>& keys) {
    std::vector<bool> is_key(colour_count);
    for (int key : keys) is_key[static_cast<std::size_t>(key)] = true;
    std::vector<int> colours;
    for (int c = 0; c < colour_count; ++c) {
        if (totals[static_cast<std::size_t>(c)] > 0 && !is_key[static_cast<std::size_t>(c)]) colours.push_back(c);
    }
    return colours;
}

void put_entry(unsigned char* palette, int index, rgb colour) {
    palette[3 * index] = static_cast<unsigned char>(colour.r);
    palette[3 * index + 1] = static_cast<unsigned char>(colour.g);
    palette[3 * index + 2] = static_cast<unsigned char>(colour.b);
}

rgb entry_at(const unsigned char* palette, int index) {
    return {palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]};
}

// A colour that its nearest entry shows plainly off goes where the mapping
// sends it, when anywhere else.
void send_the_seen_off_nearer(reduction& result, const std::vector<rgb>& open, const std::vector<int>& indices,
                              seen_mapping mapping) {
    std::vector<seen::lab> lab(open.size()), entry_lab(palette_entries);
    for (std::size_t k = 0; k < open.size(); ++k) entry_lab[static_cast<std::size_t>(indices[k])] = lab[k] = lab_of(open[k]);
    lab_grid cells(static_cast<float>(seen::plainly_off));
    cells.fill(counting_from(0, open.size()), lab);
    for (int c = 0; c < colour_count; ++c) {
        const seen::lab colour = seen::source_lab(c);
        if (seen::distance(colour, entry_lab[result.table[c]]) <= seen::plainly_off) continue;
        const point at = colour_point(c);
        const int nearest = squared_distance(at, entry_point(entry_at(result.palette, result.table[c])));
        seen_nearest nearer;
        cells.around(colour, [&](std::size_t k) {
            if (may_go(mapping, squared_distance(at, entry_point(open[k])), nearest))
                nearer.offer(indices[k], seen::distance(colour, lab[k]), entry_value(open[k]));
        });
        if (nearer.entry >= 0) result.table[c] = static_cast<unsigned char>(nearer.entry);
    }
}

// Puts the entries after the keys in order of use, most used first (lone
// pixels below 64 take one byte in a PCX file); of equally used ones the
// lowest by red, green, blue first. The table follows them.
void order_by_use(reduction& result, const std::vector<std::uint64_t>& totals) {
    std::vector<std::uint64_t> use(palette_entries);
    for (int c = 0; c < colour_count; ++c) use[result.table[c]] += totals[static_cast<std::size_t>(c)];
    std::vector<int> order = counting_from(result.keys, static_cast<std::size_t>(result.entries - result.keys));
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        if (use[static_cast<std::size_t>(x)] != use[static_cast<std::size_t>(y)])
            return use[static_cast<std::size_t>(x)] > use[static_cast<std::size_t>(y)];
        return entry_value(entry_at(result.palette, x)) < entry_value(entry_at(result.palette, y));
    });
    unsigned char palette[palette_bytes];
    std::memcpy(palette, result.palette, palette_bytes);
    unsigned char moved_to[palette_entries];
    for (int e = 0; e < palette_entries; ++e) moved_to[e] = static_cast<unsigned char>(e);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int to = result.keys + static_cast<int>(i);
        put_entry(result.palette, to, entry_at(palette, order[i]));
        moved_to[order[i]] = static_cast<unsigned char>(to);
    }
    for (int c = 0; c < colour_count; ++c) result.table[c] = moved_to[result.table[c]];
}

// Fills the table: every key to its entry, every other colour to its
// nearest entry among those no key holds (among the keys' when none is
// left, which only colours that no pixel shows then ask for).
void fill_table(reduction& result, const std::vector<int>& key_colours, const std::vector<int>& key_indices,
                seen_mapping mapping) {
    std::vector<rgb> open, held;
    std::vector<int> open_indices, held_indices;
    for (int e = 0; e < result.entries; ++e) {
        (result.key_entry[e] ? held : open).push_back(entry_at(result.palette, e));
        (result.key_entry[e] ? held_indices : open_indices).push_back(e);
    }
    const nearest_in_cells nearest = open.empty() ? nearest_in_cells(held, held_indices)
                                                  : nearest_in_cells(open, open_indices);
    for (int c = 0; c < colour_count; ++c) result.table[c] = static_cast<unsigned char>(nearest.find(colour_point(c)).index);
    if (!open.empty() && mapping != seen_mapping::nearest) send_the_seen_off_nearer(result, open, open_indices, mapping);
    for (std::size_t i = 0; i < key_colours.size(); ++i)
        result.table[key_colours[i]] = static_cast<unsigned char>(key_indices[i]);
}

}  // namespace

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

// ---------------------------------------------------------------------------

std::uint64_t picture_colours::pixels(std::size_t picture) const {
    std::uint64_t total = 0;
    for (std::size_t i = first[picture]; i < first[picture + 1]; ++i) total += count[i];
    return total;
}

void colour_counter::add(const std::uint16_t* words, std::size_t count) {
    // A colour joins the seen list the first time it is counted; the store
    // is made every time and kept only then, which spares a branch.
    std::size_t seen = seen_count_;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t low, high;
        std::memcpy(&low, words + i, sizeof low);
        std::memcpy(&high, words + i + 4, sizeof high);
        const std::uint64_t four_same = 0x0001000100010001u * words[i];
        if (low == four_same && high == four_same) {
            const std::uint16_t c = words[i] & colour_mask;
            seen_[seen] = c;
            seen += count_[c] == 0;
            count_[c] += 8;
            continue;
        }
        for (std::size_t k = 0; k < 8; ++k) {
            const std::uint16_t c = words[i + k] & colour_mask;
            seen_[seen] = c;
            seen += count_[c] == 0;
            count_[c] += 1;
        }
    }
    for (; i < count; ++i) {
        const std::uint16_t c = words[i] & colour_mask;
        seen_[seen] = c;
        seen += count_[c] == 0;
        count_[c] += 1;
    }
    seen_count_ = seen;
}

void colour_counter::end_picture(picture_colours& into) {
    for (std::size_t i = 0; i < seen_count_; ++i) {
        const std::uint16_t c = seen_[i];
        into.colour.push_back(c);
        into.count.push_back(count_[c]);
        count_[c] = 0;
    }
    seen_count_ = 0;
    into.first.push_back(into.colour.size());
}

bool reduce_colours(const picture_colours& pictures, const std::uint16_t* keys, std::size_t key_count,
                    reduction& result) {
    const std::vector<int> key_colours = distinct_keys(keys, key_count);
    const std::vector<std::uint64_t> totals = colour_totals(pictures);
    const std::vector<int> colours = other_colours(totals, key_colours);
    const int room = palette_entries - static_cast<int>(key_colours.size());
    if (room < 0 || (room == 0 && !colours.empty())) return false;

    std::vector<rgb> others;
    seen_mapping mapping = seen_mapping::nearest;
    if (static_cast<int>(colours.size()) <= room) {
        for (int c : colours) others.push_back(colour_levels(c));
    } else {
        search_set set{pictures, std::vector<int>(colour_count, -1), {}, {}, {}};
        for (int c : colours) {
            set.place[static_cast<std::size_t>(c)] = static_cast<int>(set.colours.size());
            set.colours.push_back({c, 0});
        }
        for (std::size_t p = 0; p < pictures.pictures(); ++p) set.picture_pixels.push_back(pictures.pixels(p));
        found_palette found = search_entries(set, room);
        others = std::move(found.entries);
        mapping = found.mapping;
    }
    // Colours that no pixel shows still need an entry that is no key's.
    if (others.empty() && room > 0) others.push_back(rgb{});

    result = reduction{};
    result.keys = static_cast<int>(key_colours.size());
    result.entries = result.keys + static_cast<int>(others.size());
    for (int i = 0; i < result.keys; ++i) {
        put_entry(result.palette, i, colour_levels(key_colours[static_cast<std::size_t>(i)]));
        result.key_entry[i] = true;
    }
    for (std::size_t i = 0; i < others.size(); ++i) put_entry(result.palette, result.keys + static_cast<int>(i), others[i]);
    result.mapping = mapping;
    fill_table(result, key_colours, counting_from(0, key_colours.size()), mapping);
    order_by_use(result, totals);
    return true;
}

bool fit_palette(const picture_colours& pictures, const std::uint16_t* keys, std::size_t key_count,
                 const unsigned char* given, reduction& result, int& missing_key) {
    unsigned char palette[palette_bytes];
    for (int i = 0; i < palette_bytes; ++i) palette[i] = std::min<unsigned char>(given[i], 63);
    const std::vector<int> key_colours = distinct_keys(keys, key_count);
    std::vector<int> key_indices;
    bool held[palette_entries] = {};
    for (int key : key_colours) {
        const rgb wanted = colour_levels(key);
        int found = 0;
        while (found < palette_entries && !(entry_at(palette, found) == wanted)) ++found;
        if (found == palette_entries) {
            missing_key = key;
            return false;
        }
        key_indices.push_back(found);
        held[found] = true;
    }
    if (static_cast<int>(key_colours.size()) == palette_entries &&
        !other_colours(colour_totals(pictures), key_colours).empty()) {
        missing_key = -1;
        return false;
    }

    result = reduction{};
    std::memcpy(result.palette, palette, palette_bytes);
    result.keys = static_cast<int>(key_colours.size());
    result.entries = palette_entries;
    std::copy(std::begin(held), std::end(held), result.key_entry);
    fill_table(result, key_colours, key_indices, seen_mapping::nearest);
    return true;
}

void map_pixels(const reduction& result, const std::uint16_t* words, std::size_t count, unsigned char* indices) {
    for (std::size_t i = 0; i < count; ++i) indices[i] = result.table[words[i] & colour_mask];
}

// ---------------------------------------------------------------------------

void error_tally::add(std::uint32_t squared_distance, std::uint64_t count) {
    pixels += count;
    squared += count * squared_distance;
    if (count > 0) largest = std::max(largest, squared_distance);
}

error_tally& error_tally::operator+=(const error_tally& other) {
    pixels += other.pixels;
    squared += other.squared;
    largest = std::max(largest, other.largest);
    return *this;
}

colour_error error_tally::error() const {
    constexpr double unit = 255.0 / top_units;
    colour_error measured;
    measured.pixels = pixels;
    if (pixels > 0) measured.mse = static_cast<double>(squared) * unit * unit / (3.0 * static_cast<double>(pixels));
    measured.psnr = measured.mse > 0 ? 10 * std::log10(255.0 * 255.0 / measured.mse) : HUGE_VAL;
    measured.largest = std::sqrt(static_cast<double>(largest)) * unit;
    return measured;
}

std::uint32_t shown_distance(int colour, const unsigned char* entry) {
    return static_cast<std::uint32_t>(squared_distance(colour_point(colour), entry_point({entry[0], entry[1], entry[2]})));
}

std::vector<error_tally> measure_pictures(const picture_colours& pictures, const reduction& result) {
    std::vector<std::uint32_t> distance(colour_count);
    for (int c = 0; c < colour_count; ++c) distance[static_cast<std::size_t>(c)] = shown_distance(c, result.palette + 3 * result.table[c]);
    std::vector<error_tally> tallies(pictures.pictures());
    for (std::size_t p = 0; p < pictures.pictures(); ++p) {
        for (std::size_t i = pictures.first[p]; i < pictures.first[p + 1]; ++i)
            tallies[p].add(distance[pictures.colour[i]], pictures.count[i]);
    }
    return tallies;
}

// ---------------------------------------------------------------------------

namespace {

constexpr int cube_levels = 64;
constexpr std::int16_t not_yet = -1;

// Error diffusion's shares, in sixteenths: ahead, behind below, below, ahead below.
constexpr int share_ahead = 7, share_behind_below = 3, share_below = 5, share_ahead_below = 1;

// The 6-bit level that shows a value of linear light best, from a table of
// light_steps + 1 values from 0 to 1.
constexpr int light_steps = 4096;
const std::vector<unsigned char>& level_table() {
    static const std::vector<unsigned char> table = [] {
        std::vector<unsigned char> levels(light_steps + 1);
        for (int i = 0; i <= light_steps; ++i) {
            const double v = static_cast<double>(i) / light_steps;
            const double display = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            levels[static_cast<std::size_t>(i)] = static_cast<unsigned char>(std::clamp(static_cast<int>(display * 63 + 0.5), 0, cube_levels - 1));
        }
        return levels;
    }();
    return table;
}
int level_of_light(float v) { return level_table()[static_cast<std::size_t>(v * light_steps + 0.5f)]; }

}  // namespace

error_diffusion::error_diffusion(const reduction& result)
    : result_(result), nearest_(cube_levels * cube_levels * cube_levels, not_yet) {
    for (int e = 0; e < result.entries; ++e) {
        if (!result.key_entry[e]) others_.push_back(static_cast<unsigned char>(e));
    }
    for (int e = 0; e < palette_entries; ++e) {
        entry_light_[e] = seen::level_light(result.palette + 3 * e);
        entry_lab_[e] = seen::lab_of(entry_light_[e]);
    }
}

void error_diffusion::start(std::int32_t width) {
    width_ = width;
    here_.assign(3 * (static_cast<std::size_t>(width) + 2), 0);
    below_.assign(here_.size(), 0);
    leftwards_ = false;
}

// The entry nearest to a point of the 6-bit cube among those no key holds,
// found once per point.
unsigned char error_diffusion::nearest(int r, int g, int b) {
    std::int16_t& known = nearest_[static_cast<std::size_t>((r * cube_levels + g) * cube_levels + b)];
    if (known == not_yet) {
        const unsigned char levels[3] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                         static_cast<unsigned char>(b)};
        const seen::lab wanted = seen::level_lab(levels);
        seen_nearest best;
        best.distance = std::numeric_limits<float>::max();
        for (unsigned char e : others_)
            best.offer(e, seen::distance(entry_lab_[e], wanted), entry_value(entry_at(result_.palette, e)));
        known = static_cast<std::int16_t>(best.entry);
    }
    return static_cast<unsigned char>(known);
}

void error_diffusion::map_row(const std::uint16_t* words, unsigned char* indices, error_tally& tally,
                              const unsigned char* plain) {
    const int step = leftwards_ ? -1 : 1;
    for (std::int32_t i = 0; i < width_; ++i) {
        const std::int32_t x = leftwards_ ? width_ - 1 - i : i;
        const int colour = words[x] & colour_mask;
        const unsigned char mapped = result_.table[colour];
        const float* carried = &here_[3 * static_cast<std::size_t>(x + 1)];
        if (result_.key_entry[mapped] || others_.empty() || (plain && plain[x])) {
            indices[x] = mapped;
            tally.add(shown_distance(colour, result_.palette + 3 * mapped), 1);
            continue;
        }
        const seen::light source = seen::source_light(colour);
        const float wanted[3] = {std::clamp(source.r + carried[0] / 16, 0.0f, 1.0f),
                                 std::clamp(source.g + carried[1] / 16, 0.0f, 1.0f),
                                 std::clamp(source.b + carried[2] / 16, 0.0f, 1.0f)};
        const unsigned char e = nearest(level_of_light(wanted[0]), level_of_light(wanted[1]), level_of_light(wanted[2]));
        indices[x] = e;
        tally.add(shown_distance(colour, result_.palette + 3 * e), 1);
        const std::size_t ahead = 3 * static_cast<std::size_t>(x + 1 + step);
        const std::size_t behind = 3 * static_cast<std::size_t>(x + 1 - step);
        const std::size_t under = 3 * static_cast<std::size_t>(x + 1);
        const float shown[3] = {entry_light_[e].r, entry_light_[e].g, entry_light_[e].b};
        for (int c = 0; c < 3; ++c) {
            const float off = wanted[c] - shown[c];
            here_[ahead + c] += share_ahead * off;
            below_[behind + c] += share_behind_below * off;
            below_[under + c] += share_below * off;
            below_[ahead + c] += share_ahead_below * off;
        }
    }
    here_.swap(below_);
    std::fill(below_.begin(), below_.end(), 0);
    // The pads at both ends take what would leave the picture.
    leftwards_ = !leftwards_;
}

// ---------------------------------------------------------------------------

std::vector<seen::figures> see_pictures(const picture_colours& pictures, const reduction& result) {
    std::vector<seen::lab> entry_lab(palette_entries);
    for (int e = 0; e < palette_entries; ++e) entry_lab[static_cast<std::size_t>(e)] = seen::level_lab(result.palette + 3 * e);
    std::vector<seen::figures> figures(pictures.pictures());
    seen::picture_tally tally;
    for (std::size_t p = 0; p < pictures.pictures(); ++p) {
        tally.clear();
        for (std::size_t i = pictures.first[p]; i < pictures.first[p + 1]; ++i) {
            const unsigned char e = result.table[pictures.colour[i]];
            if (!result.key_entry[e]) tally.add(seen::distance(seen::source_lab(pictures.colour[i]), entry_lab[e]), pictures.count[i]);
        }
        figures[p] = {tally.pixels(), tally.plainly_off(), tally.percentile_95()};
    }
    return figures;
}

namespace {

// The blurred errors of a picture as the table maps it and as mapped to the
// indices given.
void blurred_errors_of(const reduction& result, const std::uint16_t* words, std::int32_t width, std::int32_t height,
                       const unsigned char* indices, double& plain, double& mapped) {
    seen::light shown_light[palette_entries];
    for (int e = 0; e < palette_entries; ++e) shown_light[e] = seen::level_light(result.palette + 3 * e);
    seen::blurred_error blurred(width, 2);
    std::vector<seen::light> by_table(static_cast<std::size_t>(width)), by_indices(by_table.size());
    const seen::light* const shown[2] = {by_table.data(), by_indices.data()};
    std::unique_ptr<bool[]> key(new bool[static_cast<std::size_t>(width)]);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t i = row + static_cast<std::size_t>(x);
            const unsigned char e = result.table[words[i] & colour_mask];
            by_table[static_cast<std::size_t>(x)] = shown_light[e];
            by_indices[static_cast<std::size_t>(x)] = shown_light[indices[i]];
            key[static_cast<std::size_t>(x)] = result.key_entry[e];
        }
        blurred.add_row(words + row, shown, key.get());
    }
    plain = blurred.finish();
    mapped = blurred.mean(1);
}

// Whether every colour of the picture that is no key shows exactly.
bool shows_exactly(const reduction& result, const std::uint16_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const int colour = words[i] & colour_mask;
        const unsigned char e = result.table[colour];
        if (result.key_entry[e]) continue;
        if (!(entry_at(result.palette, e) == colour_levels(colour))) return false;
    }
    return true;
}

// Marks the pixels of row y whose 3 x 3 neighbourhood in the picture is all
// of their own colour: flat areas.
void flat_row(const std::uint16_t* words, std::int32_t width, std::int32_t height, std::int32_t y, unsigned char* flat) {
    auto at = [&](std::int32_t x, std::int32_t row) {
        return words[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] & colour_mask;
    };
    for (std::int32_t x = 0; x < width; ++x) {
        const int own = at(x, y);
        bool same = true;
        for (std::int32_t ny = std::max(y - 1, 0); same && ny <= std::min(y + 1, height - 1); ++ny)
            for (std::int32_t nx = std::max(x - 1, 0); same && nx <= std::min(x + 1, width - 1); ++nx)
                same = at(nx, ny) == own;
        flat[x] = same;
    }
}

}  // namespace

seen::figures see_mapped(const reduction& result, const std::uint16_t* words, const unsigned char* indices,
                         std::size_t count) {
    seen::lab entry_lab[palette_entries];
    for (int e = 0; e < palette_entries; ++e) entry_lab[e] = seen::level_lab(result.palette + 3 * e);
    seen::picture_tally tally;
    for (std::size_t i = 0; i < count; ++i) {
        if (!result.key_entry[indices[i]]) tally.add(seen::distance(seen::source_lab(words[i]), entry_lab[indices[i]]), 1);
    }
    return {tally.pixels(), tally.plainly_off(), tally.percentile_95()};
}

// Dithering is kept where it takes a twentieth or more off the blurred error:
// less is not worth the pattern it leaves.
constexpr double dither_gain = 0.95;
// A picture drawn in at most this many colours (no key counted) is flat art
// or pixel art, which dithering would only dot along the edges of its areas.
constexpr int few_colours = 16;

bool drawn_in_few_colours(const reduction& result, const std::uint16_t* words, std::size_t count) {
    std::vector<std::uint16_t> seen_colours;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t colour = words[i] & colour_mask;
        if (result.key_entry[result.table[colour]] ||
            std::find(seen_colours.begin(), seen_colours.end(), colour) != seen_colours.end())
            continue;
        if (static_cast<int>(seen_colours.size()) == few_colours) return false;
        seen_colours.push_back(colour);
    }
    return true;
}

dithered_picture dither_picture(const reduction& result, error_diffusion& diffusion, const std::uint16_t* words,
                                std::int32_t width, std::int32_t height, unsigned char* indices, error_tally& tally) {
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    dithered_picture outcome;
    if (count > 0 && !drawn_in_few_colours(result, words, count) && !shows_exactly(result, words, count)) {
        std::vector<unsigned char> flat(count);
        for (std::int32_t y = 0; y < height; ++y)
            flat_row(words, width, height, y, flat.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
        error_tally ignored;
        diffusion.start(width);
        for (std::size_t row = 0; row < count; row += static_cast<std::size_t>(width))
            diffusion.map_row(words + row, indices + row, ignored, flat.data() + row);
        double diffused = 0;
        blurred_errors_of(result, words, width, height, indices, outcome.plain_blurred, diffused);
        outcome.dithered = diffused <= dither_gain * outcome.plain_blurred;
        outcome.blurred = outcome.dithered ? diffused : outcome.plain_blurred;
    } else {
        map_pixels(result, words, count, indices);
        blurred_errors_of(result, words, width, height, indices, outcome.plain_blurred, outcome.blurred);
    }
    if (!outcome.dithered) map_pixels(result, words, count, indices);
    for (std::size_t i = 0; i < count; ++i) tally.add(shown_distance(words[i] & colour_mask, result.palette + 3 * indices[i]), 1);
    return outcome;
}
