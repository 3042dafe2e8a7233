/*
 * Converts a set's PNG pictures into TGA files beside them and records which TGA files it made.
 * strip_sources merges the list's rows into one rule per picture. examine_source finds each
 * picture's files, compares their fingerprints with the record, picks a state and converts the PNG
 * when a file is to be made. bring_up_to_date does this for every picture over one folder listing
 * and writes the files through make_tga. The record is read once and changed in memory; it is
 * saved before each TGA write and before each exit through user_error, so files already made stay
 * recorded.
 */
#include "png_source.h"

#include <bitset>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "fatal.h"
#include "platform.h"
#include "tga.h"
#include "text.h"
#include "whole_file.h"

namespace {

namespace fs = std::filesystem;

// Changes whenever converting gives other words from the same file and
// rule, so that every file made before is remade.
constexpr const char* converter_version = "lgr png 1";

constexpr int half_alpha = 128;
constexpr std::uint16_t t0_black = 0;
constexpr std::uint16_t t0_black_moved = 1;  // blue 1
constexpr std::uint16_t magenta = 0x7C1F;
// Every 15-bit word of 5 bits a channel; this is also the size of the colour bitset.
constexpr int colours = 1 << 15;

std::uint16_t word_of(const unsigned char* px) { return pixel_word(px[0], px[1], px[2]); }

bool transparent(const unsigned char* px) { return px[3] < half_alpha; }

// The first colour no opaque pixel has, counting down from magenta; -1 when
// they have every one.
std::int32_t free_colour(const std::bitset<colours>& used) {
    // Counts down from magenta and wraps through 0 to 0x7FFF. For example, i = 0 tries 0x7C1F, i =
    // 0x7C1F tries 0 and i = 0x7C20 tries 0x7FFF, so each of the 32768 colours is tried once.
    for (int i = 0; i < colours; ++i) {
        const int colour = (magenta - i) & (colours - 1);
        if (!used[static_cast<std::size_t>(colour)]) return colour;
    }
    return -1;
}

void convert_keyed(const png_rgba& rgba, const png_rule& rule, png_conversion& out) {
    for (std::int32_t corner : corner_codes) {
        // The named corners are checked before any word is written, and the first opaque corner in
        // corner_codes order is the one reported.
        if (!(rule.corners & 1u << (corner - transparency_tl))) continue;
        std::int32_t x, y;
        corner_pixel(corner, rgba.width, rgba.height, x, y);
        if (transparent(rgba.pixel(x, y))) continue;
        out.status = conversion_status::corner_opaque;
        out.corner = corner;
        return;
    }
    const std::size_t count = out.words.size();
    const unsigned char* px = rgba.pixels.get();
    // T0 always keys to word 0 and needs no scan. Otherwise one pass marks the word of every
    // opaque pixel, and the key is the first word left unmarked.
    if (rule.t0) {
        out.key = t0_black;
    } else {
        auto used = std::make_unique<std::bitset<colours>>();
        for (std::size_t i = 0; i < count; ++i, px += 4) {
            if (!transparent(px)) used->set(word_of(px));
        }
        out.key = free_colour(*used);
        if (out.key < 0) {
            out.status = conversion_status::no_key_colour;
            return;
        }
        px = rgba.pixels.get();
    }
    for (std::size_t i = 0; i < count; ++i, px += 4) {
        std::uint16_t word = static_cast<std::uint16_t>(out.key);
        if (transparent(px)) {
            ++out.transparent;
        } else {
            word = word_of(px);
            // An opaque pixel of word 0 would read back as the transparent T0 key, so it becomes
            // word 1 and is counted for the warning.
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
        // Multiplies each channel by alpha, rounding to nearest. Channel 200 at alpha 128 gives
        // (25600 + 127) / 255 = 100; alpha 255 keeps the channel and alpha 0 gives black.
        for (int c = 0; c < 3; ++c) over[c] = static_cast<unsigned char>((px[c] * px[3] + 127) / 255);
        out.words[i] = word_of(over);
    }
}

std::string role_of(std::int32_t type, std::int32_t transparency) {
    // A type of 0 takes this role before transparency is looked at, even when it is NO. Keyed rows
    // get an empty role.
    if (type == 0) return "a picture every set holds";
    if (type == type_opti) return "an opti row";
    if (transparency == transparency_no) return "NO in pictures.lst";
    return "";
}

std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// Reads a file whole into bytes; false, with found unreadable and its
// problem told, when it cannot.
bool read_into(const fs::path& path, std::vector<unsigned char>& bytes, picture_source& found) {
    if (read_whole(path.string().c_str(), bytes)) return true;
    found.state = source_state::unreadable;
    found.failed = path;
    found.problem = std::strerror(errno);
    return false;
}

// True when the TGA's bytes match the made fingerprint of any pair, whichever source that pair
// came from: lgr wrote this file.
bool made_by_lgr(const made_file* line, std::uint64_t made) {
    if (!line) return false;
    for (const made_file::pair& pair : line->pairs) {
        if (pair.made == made) return true;
    }
    return false;
}

// Up to date only when a single pair matches both the current source fingerprint and the file's
// bytes. Matching bytes with a stale source mean a remake.
bool up_to_date(const made_file& line, std::uint64_t source, std::uint64_t made) {
    for (const made_file::pair& pair : line.pairs) {
        if (pair.source == source && pair.made == made) return true;
    }
    return false;
}

void convert_into(picture_source& found, const strip_source& picture, const std::vector<unsigned char>& png) {
    found.conversion = convert_png(png, picture.rule);
    // On a failed conversion tga_bytes stays empty, and the caller must check conversion.status.
    if (found.conversion.status != conversion_status::ok) return;
    const png_conversion& c = found.conversion;
    found.tga_bytes = tga_file(c.words, c.width, c.height, tga_form::rle24, false);
}

[[noreturn]] void cannot_write(const fs::path& path) {
    const std::string text = "cannot write " + path.string() + ":";
    user_error(text.c_str(), std::strerror(errno));
}

}  // namespace

void png_rule::add(std::int32_t transparency) {
    // Rows accumulate: T0 and the corner bits gather over every row naming the picture, while NO
    // and other codes add nothing, so one keyed row is enough to key it. TL and BR give corners 1
    // | 8 = 9.
    if (transparency == transparency_t0) t0 = true;
    if (transparency >= transparency_tl && transparency <= transparency_br)
        corners |= 1u << (transparency - transparency_tl);
}

std::string png_rule::text() const {
    std::string text = t0 ? "T0" : "";
    for (std::int32_t corner : corner_codes) {
        if (!(corners & 1u << (corner - transparency_tl))) continue;
        if (!text.empty()) text += ' ';
        text += transparency_keyword(corner);
    }
    return text.empty() ? "NO" : text;
}

std::vector<strip_source> strip_sources(const piclist& list) {
    std::vector<strip_source> sources;
    std::map<std::string, std::size_t> known;  // by the name in lower case
    for (int position = 0; position < visit_total(list); ++position) {
        const std::int32_t type = visit_type(list, position);
        if (type == type_mask) continue;
        const char* name = visit_name(list, position);
        // Names merge by lower case. The first spelling met stays the picture's name, and later
        // rows only add to its rule.
        const auto [at, added] = known.emplace(lower_case(name), sources.size());
        if (added) sources.push_back({name, {}, ""});
        strip_source* picture = &sources[at->second];
        const std::int32_t transparency = visit_transparency(list, position);
        picture->rule.add(transparency);
        // The role comes from the first row that gives one, and is used in the opaque-picture
        // warning.
        if (picture->role.empty()) picture->role = role_of(type, transparency);
    }
    return sources;
}

png_conversion convert_png(std::span<const unsigned char> file, const png_rule& rule) {
    png_conversion out;
    png_rgba rgba;
    out.png = png_decode(file, rgba, png_source_pixel_limit, &out.reason);
    if (out.png != png_status::ok) {
        out.status = conversion_status::unreadable;
        // Width and height come from the header alone, so the too-large message can still state
        // them.
        png_size(file, out.width, out.height);
        return out;
    }
    out.width = rgba.width;
    out.height = rgba.height;
    out.words.resize(static_cast<std::size_t>(rgba.width) * static_cast<std::size_t>(rgba.height));
    if (rule.keyed()) convert_keyed(rgba, rule, out);
    else convert_opaque(rgba, out);
    // A failed conversion keeps its counts and size but no words.
    if (out.status != conversion_status::ok) out.words.clear();
    return out;
}

std::string conversion_problem(const png_conversion& c, const std::string& png_name) {
    switch (c.status) {
        case conversion_status::ok: return "";
        case conversion_status::unreadable:
            if (c.png == png_status::too_large)
                return png_name + ": " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                       " pixels, more than a picture may have (65535 a side, " +
                       std::to_string(png_source_pixel_limit) + " in all)";
            return png_name + ": " + png_status_text(c.png) + " (" + (c.reason ? c.reason : "?") + ")";
        case conversion_status::corner_opaque:
            return png_name + ": its " + corner_words(c.corner) + " corner pixel is not transparent, but " +
                   transparency_keyword(c.corner) +
                   " in pictures.lst makes it the key: give it an alpha below half";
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
    // One FNV-1a step per byte. Passing a previous result as start continues the hash, so hashing
    // A and then B with A's result as start equals hashing A followed by B.
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001B3ull;
    return hash;
}

const made_file* made_record::find(const std::string& file) const {
    for (const made_file& line : files) {
        if (same_nocase(line.file.c_str(), file.c_str())) return &line;
    }
    return nullptr;
}

made_file* made_record::find(const std::string& file) {
    // Reuses the const lookup and returns a mutable pointer to the same line.
    return const_cast<made_file*>(static_cast<const made_record&>(*this).find(file));
}

void made_record::drop(const std::string& file) {
    std::erase_if(files, [&](const made_file& line) { return same_nocase(line.file.c_str(), file.c_str()); });
}

made_record read_made_record(const fs::path& dir) {
    made_record record;
    std::vector<unsigned char> bytes;
    // A missing or unreadable record gives an empty one, so every NAME.tga then counts as the
    // user's.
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
        // Skips comment lines and lines with fewer than two words.
        if (line.starts_with("# ") || std::sscanf(line.c_str(), "%63s %63s%n", file, source, &used) != 2)
            continue;
        made_file made{file, source, {}};
        unsigned long long s, m;
        int more = 0;
        // Reads SOURCE:MADE pairs from where the names ended, advancing by the characters each
        // match used, until one fails to parse. Anything after that is ignored.
        for (const char* pairs = line.c_str() + used;
             std::sscanf(pairs, " %16llx:%16llx%n", &s, &m, &more) == 2; pairs += more)
            made.pairs.push_back({s, m});
        // A line with no readable pair is dropped, so its file counts as the user's.
        if (!made.pairs.empty()) record.files.push_back(std::move(made));
    }
    return record;
}

bool write_made_record(const fs::path& dir, const made_record& record) {
    const fs::path path = dir / made_record_name;
    // An empty record removes the file, and a file that is already absent sets no error.
    if (record.files.empty()) {
        std::error_code error;
        fs::remove(path, error);
        return !error;
    }
    std::string text =
        "# The TGA files lgr build made from PNG files: the file, its PNG, and fingerprints of\n"
        "# what it was made from and of its bytes. lgr remakes them when their PNG changes; a\n"
        "# file edited since it was made is the user's, and lgr never touches it again.\n";
    for (const made_file& line : record.files) {
        text += line.file + " " + line.source;
        for (const made_file::pair& pair : line.pairs) text += " " + hex(pair.source) + ":" + hex(pair.made);
        text += "\n";
    }
    return write_whole(path.string().c_str(), text.data(), text.size()) == write_result::ok;
}

folder_names::folder_names(const fs::path& dir) : dir_(dir) {
    std::error_code error;
    // A listing error ends the listing without a message, leaving only exact-name lookups for
    // entries it missed.
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // emplace keeps the first entry met for each lower-case name, so among names that differ
        // only in case the directory's iteration order decides.
        by_lower_case_.emplace(lower_case(name), name);
    }
}

fs::path folder_names::find(const std::string& file) const {
    const fs::path exact = dir_ / file;
    // The exact name is checked on disk first, so it wins over a case-insensitive match.
    if (platform::file_exists(exact.string().c_str())) return exact;
    const auto found = by_lower_case_.find(lower_case(file));
    return found == by_lower_case_.end() ? fs::path() : dir_ / found->second;
}

picture_source examine_source(const fs::path& dir, const strip_source& picture, const made_record& record) {
    return examine_source(dir, picture, record, folder_names(dir));
}

picture_source examine_source(const fs::path& dir, const strip_source& picture, const made_record& record,
                              const folder_names& names) {
    picture_source found;
    found.tga = names.find(picture.name + ".tga");
    found.png = names.find(picture.name + ".png");
    // Only a TGA with a record line is read. Without one, made is the fingerprint of no bytes and
    // lgrs is false.
    const made_file* line = found.tga.empty() ? nullptr : record.find(found.tga.filename().string());
    std::vector<unsigned char> tga;
    if (line && !read_into(found.tga, tga, found)) return found;
    const std::uint64_t made = fingerprint(tga);
    const bool lgrs = line && made_by_lgr(line, made);
    if (found.png.empty()) {
        // Without a PNG the state is made or tga, or it stays missing when neither file exists.
        if (!found.tga.empty()) found.state = lgrs ? source_state::made : source_state::tga;
        return found;
    }
    std::vector<unsigned char> png;
    if (!read_into(found.png, png, found)) return found;
    const std::string from = std::string(converter_version) + "\n" + picture.rule.text() + "\n";
    // The source fingerprint hashes the converter version and rule text first and then the PNG
    // bytes, so a change to any of the three forces a remake.
    found.source = fingerprint(png, fingerprint({reinterpret_cast<const unsigned char*>(from.data()), from.size()}));
    if (found.tga.empty()) {
        // A new TGA takes the picture's name exactly as spelled in the list.
        found.tga = dir / (picture.name + ".tga");
        found.state = source_state::to_make;
    } else if (!line) {
        found.state = source_state::tga_over_png;
    } else if (!lgrs) {
        found.state = source_state::edited;
    } else {
        found.state = up_to_date(*line, found.source, made) ? source_state::up_to_date : source_state::to_remake;
    }
    // Only files that are to be written get converted; every other state keeps an empty
    // conversion.
    if (found.state == source_state::to_make || found.state == source_state::to_remake)
        convert_into(found, picture, png);
    return found;
}

namespace {

void keep_record(const fs::path& dir, const made_record& record) {
    if (!write_made_record(dir, record)) cannot_write(dir / made_record_name);
}

// True when the record changed: a file the user changed after lgr made it
// is no longer lgr's. (lgr check, which runs first, says why the PNG files
// of such files and of the user's own are not read.)
bool png_left_unread(const picture_source& found, made_record& record) {
    // The edited file's line is dropped, so later runs see a TGA without a line and treat it as
    // the user's.
    if (found.state != source_state::edited) return false;
    record.drop(found.tga.filename().string());
    return true;
}

// Writes the NAME.tga converted from a picture's NAME.png. The new pair
// joins the file's old ones in the record before the file changes, so that
// the file is lgr's whichever of them it holds if the build is cut short.
void make_tga(const fs::path& dir, const picture_source& found, made_record& record) {
    const std::string tga_name = found.tga.filename().string();
    const std::string png_name = found.png.filename().string();
    // The record is saved first, so files made earlier in this run stay recorded before the
    // conversion's message ends the process.
    if (found.conversion.status != conversion_status::ok) {
        keep_record(dir, record);
        user_error(conversion_problem(found.conversion, png_name).c_str());
    }
    made_file* line = record.find(tga_name);
    if (!line) {
        record.files.push_back({tga_name, png_name, {}});
        line = &record.files.back();
    }
    line->source = png_name;
    // For example, a line holding A:X gains B:Y and is saved with both pairs before the file is
    // written. If the run is interrupted, the TGA holds bytes matching X or Y and is still lgr's.
    line->pairs.push_back({found.source, fingerprint(found.tga_bytes)});
    keep_record(dir, record);
    if (write_whole(found.tga.string().c_str(), found.tga_bytes.data(), found.tga_bytes.size()) != write_result::ok)
        cannot_write(found.tga);
    // Once the write succeeds, only the new pair is kept in memory; the next keep_record saves
    // that.
    line->pairs.erase(line->pairs.begin(), line->pairs.end() - 1);
}

}  // namespace

png_summary bring_up_to_date(const fs::path& dir, const piclist& list) {
    png_summary summary;
    made_record record = read_made_record(dir);
    // One folder listing and one record read serve every picture of the pass.
    const folder_names names(dir);
    bool changed = false;
    for (const strip_source& picture : strip_sources(list)) {
        const picture_source found = examine_source(dir, picture, record, names);
        switch (found.state) {
            case source_state::unreadable:
                // Saves the record changes made so far before ending with the read error.
                keep_record(dir, record);
                user_error(("cannot read " + found.failed.string() + ": " + found.problem).c_str());
            case source_state::up_to_date: ++summary.up_to_date; break;
            case source_state::to_make:
            case source_state::to_remake:
                make_tga(dir, found, record);
                ++summary.converted;
                changed = true;
                break;
            // No other state changes the record except edited, whose line png_left_unread drops.
            default: changed |= png_left_unread(found, record);
        }
    }
    // Only the new pair of each file made stays.
    if (changed) keep_record(dir, record);
    return summary;
}

std::vector<std::string> png_outputs(const piclist& list) {
    // The record comes first, then one NAME.tga for each strip picture, spelled as in the list.
    std::vector<std::string> outputs = {made_record_name};
    for (const strip_source& picture : strip_sources(list)) outputs.push_back(picture.name + ".tga");
    return outputs;
}
