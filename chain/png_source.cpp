/*
 * Turns decoded PNG pictures into the 15-bit pixel words the chain works on, following each
 * picture's transparency rule from pictures.lst. strip_sources merges every list position that
 * names the same file into one source with the union of their rules, and convert_png then either
 * keys the transparent pixels to one colour or lays every pixel over black. The made record keeps,
 * per TGA file lgr made from a PNG, fingerprint pairs of its source and of its bytes; made_by_lgr
 * matches a TGA's bytes against them. folder_names finds files regardless of case.
 */
#include "png_source.h"

#include <bitset>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform.h"
#include "tga.h"
#include "text.h"
#include "whole_file.h"

namespace {

namespace fs = std::filesystem;

// A pixel with alpha below 128 counts as transparent; 128 and above is opaque.
constexpr int half_alpha = 128;
constexpr std::uint16_t t0_black = 0;
// With T0, black is the key, so opaque black pixels are moved to this word to stay visible.
constexpr std::uint16_t t0_black_moved = 1;  // blue 1
// The search for a free key colour starts at this word and counts down.
constexpr std::uint16_t magenta = 0x7C1F;
// All the 15-bit words, so a bitset of this size marks each colour once.
constexpr int colours = 1 << 15;

std::uint16_t word_of(const unsigned char* px) { return pixel_word(px[0], px[1], px[2]); }

bool transparent(const unsigned char* px) { return px[3] < half_alpha; }

// The first colour no opaque pixel has, counting down from magenta; -1 when
// they have every one.
std::int32_t free_colour(const std::bitset<colours>& used) {
    for (int i = 0; i < colours; ++i) {
        // The mask wraps the count below zero round to the top: after 0 comes 0x7FFF, so all 32768
        // words are tried once.
        const int colour = (magenta - i) & (colours - 1);
        if (!used[static_cast<std::size_t>(colour)]) return colour;
    }
    return -1;
}

void convert_keyed(const png_rgba& rgba, const png_rule& rule, png_conversion& out) {
    // First records which corners are transparent, so that a failure can tell the user which ones
    // are.
    for (std::int32_t corner : corner_codes) {
        std::int32_t x, y;
        corner_pixel(corner, rgba.width, rgba.height, x, y);
        if (transparent(rgba.pixel(x, y))) out.clear_corners |= 1u << (corner - transparency_tl);
    }
    // The first corner the rule names but the picture leaves opaque, in corner_codes order, is the
    // one reported.
    for (std::int32_t corner : corner_codes) {
        if (!(rule.corners & 1u << (corner - transparency_tl)) || out.clear_corners & 1u << (corner - transparency_tl))
            continue;
        out.status = conversion_status::corner_opaque;
        out.corner = corner;
        return;
    }
    const std::size_t count = out.words.size();
    const unsigned char* px = rgba.pixels.get();
    if (rule.t0) {
        out.key = t0_black;
    } else {
        // On the heap, since the bitset is 4 KiB; only opaque pixels mark their colour, so the key
        // cannot clash with a visible one.
        auto used = std::make_unique<std::bitset<colours>>();
        for (std::size_t i = 0; i < count; ++i, px += 4) {
            if (!transparent(px)) used->set(word_of(px));
        }
        out.key = free_colour(*used);
        if (out.key < 0) {
            out.status = conversion_status::no_key_colour;
            return;
        }
        // The key search walked px to the end, so it is rewound before the pixels are written.
        px = rgba.pixels.get();
    }
    for (std::size_t i = 0; i < count; ++i, px += 4) {
        std::uint16_t word = static_cast<std::uint16_t>(out.key);
        if (transparent(px)) {
            ++out.transparent;
        } else {
            word = word_of(px);
            // Only with T0 can an opaque pixel collide with the key, since otherwise the key is a
            // colour no opaque pixel has.
            if (rule.t0 && word == t0_black) {
                word = t0_black_moved;
                ++out.moved_black;
            }
        }
        out.words[i] = word;
    }
}

// Every pixel laid over black.
void convert_opaque(const png_rgba& rgba, png_conversion& out) {
    const unsigned char* px = rgba.pixels.get();
    for (std::size_t i = 0; i < out.words.size(); ++i, px += 4) {
        if (transparent(px)) ++out.transparent;
        unsigned char over[3];
        // Each channel is multiplied by alpha and rounded to nearest. Example: a channel of 200
        // with alpha 128 gives (25600 + 127) / 255 = 100.
        for (int c = 0; c < 3; ++c) over[c] = static_cast<unsigned char>((px[c] * px[3] + 127) / 255);
        out.words[i] = word_of(over);
    }
}

std::string role_of(std::int32_t type, std::int32_t transparency) {
    // Gives the reason a picture has to be opaque, for the warning when its PNG has transparent
    // pixels; an empty role means none applies.
    if (type == 0) return "a picture every set holds";
    if (type == type_opti) return "an opti row";
    if (transparency == transparency_no) return "NO in pictures.lst";
    return "";
}

// "none of its corners is transparent", "its transparent corner is TR",
// "its transparent corners are TR and BR".
std::string clear_corners_text(const png_conversion& c) {
    std::vector<std::string> clear;
    for (std::int32_t corner : corner_codes) {
        if (c.clear_corners & 1u << (corner - transparency_tl)) clear.push_back(transparency_keyword(corner));
    }
    if (clear.empty()) return "none of its corners is transparent";
    std::string text = clear.size() == 1 ? "its transparent corner is " : "its transparent corners are ";
    for (std::size_t i = 0; i < clear.size(); ++i)
        text += (i == 0 ? "" : i + 1 == clear.size() ? " and " : ", ") + clear[i];
    return text;
}

std::string hex(std::uint64_t value) {
    // Sixteen zero-padded hex digits, the width read_made_record's %16llx takes back.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

}  // namespace

void png_rule::add(std::int32_t transparency) {
    // Rules add up: each listing adds its T0 or its corner bit, so a picture listed with TL and
    // with BR keys both corners.
    if (transparency == transparency_t0) t0 = true;
    if (transparency >= transparency_tl && transparency <= transparency_br)
        corners |= 1u << (transparency - transparency_tl);
}

std::string png_rule::text() const {
    // Gives the rule back in pictures.lst keywords, "T0" first then the corners, or "NO" when
    // nothing is keyed.
    std::string text = t0 ? "T0" : "";
    for (std::int32_t corner : corner_codes) {
        if (!(corners & 1u << (corner - transparency_tl))) continue;
        if (!text.empty()) text += ' ';
        text += transparency_keyword(corner);
    }
    return text.empty() ? "NO" : text;
}

std::vector<strip_source> strip_sources(const piclist& list,
                                        const std::function<std::string(const char* name)>& key_of) {
    std::vector<strip_source> sources;
    std::map<std::string, std::size_t> known;  // by key
    for (int position = 0; position < visit_total(list); ++position) {
        const std::int32_t type = visit_type(list, position);
        if (type == type_mask) continue;
        const char* name = visit_name(list, position);
        // Positions are grouped by key_of(name), so two names with the same key share one source
        // and the first name seen stays; masks are left out.
        const auto [at, added] = known.emplace(key_of(name), sources.size());
        if (added) sources.push_back({name, {}, "", {}});
        strip_source* picture = &sources[at->second];
        const std::int32_t transparency = visit_transparency(list, position);
        picture->rule.add(transparency);
        // The first listing that gives a role keeps it.
        if (picture->role.empty()) picture->role = role_of(type, transparency);
        picture->positions.push_back(position);
    }
    return sources;
}

png_conversion convert_png(std::span<const unsigned char> file, const png_rule& rule, const picture_limits& limits) {
    png_conversion out;
    png_rgba rgba;
    out.png = png_decode(file, rgba, limits, &out.reason);
    if (out.png != png_status::ok) {
        out.status = conversion_status::unreadable;
        // On a decode failure the size is still read from the header when it can be, for the
        // messages.
        png_size(file, out.width, out.height);
        return out;
    }
    out.width = rgba.width;
    out.height = rgba.height;
    out.words.resize(static_cast<std::size_t>(rgba.width) * static_cast<std::size_t>(rgba.height));
    if (rule.keyed()) convert_keyed(rgba, rule, out);
    else convert_opaque(rgba, out);
    // Any failed conversion leaves no words, so a half-converted picture cannot be used.
    if (out.status != conversion_status::ok) out.words.clear();
    return out;
}

std::string conversion_problem(const png_conversion& c, const std::string& png_name) {
    switch (c.status) {
        case conversion_status::ok: return "";
        case conversion_status::unreadable:
            // A missing reason is shown as "?".
            return png_name + ": " + png_status_text(c.png) + " (" + (c.reason ? c.reason : "?") + ")";
        case conversion_status::corner_opaque:
            return png_name + ": its " + corner_words(c.corner) + " corner pixel is not transparent, but " +
                   transparency_keyword(c.corner) + " in pictures.lst makes it the key: " + clear_corners_text(c) +
                   "; give it an alpha below half, or name a transparent corner";
        case conversion_status::no_key_colour:
            return png_name +
                   ": its opaque pixels use all 32768 colours of 5 bits a channel, and none is left for its "
                   "transparent ones";
    }
    return "";
}

std::vector<std::string> conversion_warnings(const png_conversion& c, const strip_source& picture,
                                             const std::string& png_name) {
    std::vector<std::string> warnings;
    // Transparency in a picture that is not keyed is only a warning, since convert_opaque has
    // already laid those pixels over black.
    if (!picture.rule.keyed() && c.transparent > 0)
        warnings.push_back(png_name + ": " + std::to_string(c.transparent) +
                           " pixels are transparent (alpha below half), but " + picture.name + " is opaque (" +
                           picture.role + "): every pixel is laid over black");
    if (c.moved_black > 0)
        warnings.push_back(png_name + ": " + std::to_string(c.moved_black) +
                           " opaque pixels have the T0 black (8-bit channels 0 to 7), which is transparent in " +
                           picture.name + ": they become 0, 0, 8");
    return warnings;
}

std::uint64_t fingerprint(std::span<const unsigned char> bytes, std::uint64_t start) {
    std::uint64_t hash = start;
    // Each byte is mixed in before the multiply, so the result depends on the bytes' order; start
    // lets one hash continue over several spans.
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001B3ull;
    return hash;
}

const made_file* made_record::find(const std::string& file) const {
    for (const made_file& line : files) {
        // Names match regardless of case, as do drop's.
        if (same_nocase(line.file.c_str(), file.c_str())) return &line;
    }
    return nullptr;
}

made_file* made_record::find(const std::string& file) {
    // Reuses the const lookup; the cast is sound because this object is not const.
    return const_cast<made_file*>(static_cast<const made_record&>(*this).find(file));
}

void made_record::drop(const std::string& file) {
    std::erase_if(files, [&](const made_file& line) { return same_nocase(line.file.c_str(), file.c_str()); });
}

made_record read_made_record(const fs::path& dir) {
    made_record record;
    std::vector<unsigned char> bytes;
    // A record that is missing or unreadable reads as empty.
    if (!read_whole((dir / made_record_name).string().c_str(), bytes)) return record;
    const std::string text(bytes.begin(), bytes.end());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        char file[64], source[64];
        int used = 0;
        // "# " lines are the header's comments; a line that does not start with a file and a
        // source of at most 63 characters each is skipped.
        if (line.starts_with("# ") || std::sscanf(line.c_str(), "%63s %63s%n", file, source, &used) != 2)
            continue;
        made_file made{file, source, {}};
        unsigned long long s, m;
        int more = 0;
        // Reads "source:made" pairs of hex fingerprints until one fails to parse; a line with no
        // pair is dropped.
        for (const char* pairs = line.c_str() + used;
             std::sscanf(pairs, " %16llx:%16llx%n", &s, &m, &more) == 2; pairs += more)
            made.pairs.push_back({s, m});
        if (!made.pairs.empty()) record.files.push_back(std::move(made));
    }
    return record;
}

bool write_made_record(const fs::path& dir, const made_record& record) {
    const fs::path path = dir / made_record_name;
    // An empty record means no file; removing one that is not there is not an error, so that also
    // succeeds.
    if (record.files.empty()) {
        std::error_code error;
        fs::remove(path, error);
        return !error;
    }
    std::string text =
        "# TGA files an earlier lgr made from PNG files: the file, its PNG, and fingerprints of\n"
        "# what it was made from and of its bytes. lgr build removes a file unchanged since and\n"
        "# reads its PNG file; a file edited since it was made is the user's.\n";
    for (const made_file& line : record.files) {
        text += line.file;
        text += ' ';
        text += line.source;
        for (const made_file::pair& pair : line.pairs) {
            text += ' ';
            text += hex(pair.source);
            text += ':';
            text += hex(pair.made);
        }
        text += '\n';
    }
    return write_whole(path.string().c_str(), text.data(), text.size()) == write_result::ok;
}

folder_names::folder_names(const fs::path& dir) : dir_(dir) {
    std::error_code error;
    // A directory that cannot be read leaves the map empty; of two names differing only in case,
    // the first listed is kept.
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        by_lower_case_.emplace(lower_case(name), name);
    }
}

fs::path folder_names::find(const std::string& file) const {
    const fs::path exact = dir_ / file;
    // The exact name wins; otherwise a name matching regardless of case, else an empty path.
    if (platform::file_exists(exact.string().c_str())) return exact;
    const auto found = by_lower_case_.find(lower_case(file));
    return found == by_lower_case_.end() ? fs::path() : dir_ / found->second;
}

bool made_by_lgr(const made_record& record, const std::string& tga_name, std::span<const unsigned char> bytes) {
    const made_file* line = record.find(tga_name);
    if (!line) return false;
    // A TGA counts as lgr's only while its bytes match a fingerprint recorded when it was made, so
    // any edit since makes it the user's.
    const std::uint64_t made = fingerprint(bytes);
    for (const made_file::pair& pair : line->pairs) {
        if (pair.made == made) return true;
    }
    return false;
}
