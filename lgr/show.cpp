// lgr show PACKAGE [OUT.html]: a contact sheet of the package, one HTML page
// that needs no other file: an index of every entry as a thumbnail that
// links to the entry, the palette as swatches (index, colour, the
// transparent entries and the unused ones marked), then every entry with its
// picture, embedded as a PNG file, at 1x and enlarged when small, on a
// checkerboard where it is transparent, and its row: type, distance,
// cutting and transparency.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "entry_picture.h"
#include "fatal.h"
#include "platform.h"
#include "whole_file.h"

namespace {

namespace fs = std::filesystem;

// Pictures this small (in their larger side) are shown enlarged as well,
// to about 128 pixels, at most 8 times.
constexpr int small_side = 64;
// The enlarged view's scale is enlarged_side divided by the larger side, capped at largest_scale:
// a 20-pixel picture gets 128 / 20 = 6 times (120 pixels), and a 10-pixel one would get 12 but is
// held to 8.
constexpr int enlarged_side = 128;
constexpr int largest_scale = 8;
// The thumbnails of the index fit in a square of this side.
constexpr int thumbnail_side = 48;

// Set into the page's head so the page needs no stylesheet file. The class names here (swatch,
// key, unused, checker, pixels, index, label) are the ones the builders below write, and
// image-rendering keeps enlarged views as sharp pixels rather than blurred.
constexpr const char* style =
    "body{font:14px/1.4 sans-serif;margin:16px;color:#111;background:#f4f4f4}\n"
    "h1{font-size:20px;margin:0 0 4px}h2{font-size:16px;margin:20px 0 8px}\n"
    ".palette{display:grid;grid-template-columns:repeat(16,60px);gap:4px}\n"
    ".swatch{font:10px/1.3 monospace;text-align:center;background:#fff;border:1px solid #bbb;padding:2px}\n"
    ".swatch .chip{display:block;height:24px;margin-bottom:2px}\n"
    ".swatch.key{border:2px solid #d00;padding:1px}\n"
    ".swatch.unused{border-style:dashed;color:#888}\n"
    ".mark{display:block;min-height:13px;font-weight:bold}\n"
    ".entries{display:flex;flex-wrap:wrap;gap:10px;align-items:flex-start}\n"
    ".entry{background:#fff;border:1px solid #bbb;padding:8px;max-width:100%}\n"
    ".entry h3{font-size:14px;margin:0 0 6px}\n"
    ".views{display:flex;gap:8px;align-items:flex-start;overflow:auto}\n"
    ".checker{background-color:#fff;background-image:linear-gradient(45deg,#ccc 25%,transparent 25%),"
    "linear-gradient(-45deg,#ccc 25%,transparent 25%),linear-gradient(45deg,transparent 75%,#ccc 75%),"
    "linear-gradient(-45deg,transparent 75%,#ccc 75%);background-size:16px 16px;"
    "background-position:0 0,0 8px,8px -8px,-8px 0}\n"
    "img.pixels{display:block;image-rendering:crisp-edges;image-rendering:pixelated}\n"
    "dl{display:grid;grid-template-columns:max-content auto;gap:0 8px;margin:6px 0 0;font-size:12px}\n"
    "dt{color:#666}dd{margin:0}.problem{color:#b00}\n"
    ".index{display:flex;flex-wrap:wrap;gap:6px}\n"
    ".index a{display:flex;flex-direction:column;align-items:center;justify-content:flex-end;width:64px;"
    "min-height:72px;padding:2px;background:#fff;border:1px solid #bbb;font:10px/1.2 monospace;color:#111;"
    "text-decoration:none;overflow:hidden}\n"
    ".index a:hover{border-color:#06c}.index .checker{display:inline-block}\n"
    ".index .label{max-width:64px;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}\n";

// Replaces the characters that could open a tag or an entity or end a double-quoted attribute.
// Single quotes pass through unchanged, and every attribute this page writes is in double quotes.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Each group of three bytes becomes four 6-bit digits. A last group of one or two bytes is padded
// with zero bits, and its missing digits are written as '='. With 4 bytes, the reserve is (4 + 2)
// / 3 × 4 = 8 characters, and the last group gives two digits and "==".
std::string base64(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // The bytes are promoted to int before shifting, so a byte shifted left by 16 fits, and
        // group holds 24 bits.
        const unsigned group = bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
        out += digits[group >> 18 & 63];
        out += digits[group >> 12 & 63];
        out += left > 1 ? digits[group >> 6 & 63] : '=';
        out += left > 2 ? digits[group & 63] : '=';
    }
    return out;
}

// "#rrggbb" is 7 characters plus the terminating null, which fills text exactly. shown_level turns
// each stored level into the one the game shows.
std::string colour_text(const unsigned char* levels) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", shown_level(levels[0]), shown_level(levels[1]),
                  shown_level(levels[2]));
    return text;
}

// Any cutting other than the three known ones shows as "?" instead of stopping the page.
const char* cutting_words(std::int32_t cutting) {
    switch (cutting) {
        case cutting_u: return "U (shown wherever it is placed)";
        case cutting_g: return "G (only over ground)";
        case cutting_s: return "S (only over the sky)";
        default: return "?";
    }
}

// The palette of the page and what the pictures that share it do with it.
struct palette_use {
    // Stays false when no entry's picture could be read; the page then has no palette section and
    // marks no entry as having its own palette.
    bool found = false;
    unsigned char levels[pcx_palette_size] = {};
    // Counted only over the pictures that share the palette; 64 bits because the total over all
    // pictures of a large package can pass 32 bits.
    std::array<std::int64_t, 256> pixels{};  // pixels on each entry
    std::array<bool, 256> key{};         // the transparent entry of a picture
    int sharing = 0;                     // pictures with this palette
};

// Two pictures share a palette only when every byte of the levels is equal.
bool same_palette(const entry_picture& picture, const palette_use& use) {
    return std::memcmp(picture.palette, use.levels, sizeof use.levels) == 0;
}

// The first picture's palette, which every picture cut from one strip
// shares, and which entries the pictures that share it use.
palette_use use_of_palette(const package_view& package, const std::vector<const package_row*>& rows) {
    // rows must hold one row pointer per entry, in entry order, as entry_rows gives them. Each
    // picture is read here and read again in run_show.
    palette_use use;
    for (std::size_t e = 0; e < package.entries.size(); ++e) {
        const entry_picture picture = read_entry_picture(package, e, rows[e]);
        if (!picture.pixels) continue;
        // The first readable picture sets the palette; unreadable entries before it are skipped.
        if (!use.found) {
            std::memcpy(use.levels, picture.palette, sizeof use.levels);
            use.found = true;
        }
        // A picture with a palette of its own adds nothing to the counts; add_entry marks it "its
        // own" instead.
        if (!same_palette(picture, use)) continue;
        ++use.sharing;
        for (std::int32_t y = 0; y < picture.pixels->ysize(); ++y) {
            const unsigned char* row = picture.pixels->row(y);
            for (std::int32_t x = 0; x < picture.pixels->xsize(); ++x) ++use.pixels[row[x]];
        }
        // A negative key means the picture has no transparent entry.
        if (picture.key >= 0) use.key[static_cast<std::size_t>(picture.key)] = true;
    }
    return use;
}

void add_palette(std::string& page, const palette_use& use) {
    // An entry counts as used when at least one pixel of a sharing picture lies on it.
    const int used = static_cast<int>(std::count_if(use.pixels.begin(), use.pixels.end(), [](std::int64_t n) { return n > 0; }));
    const int keys = static_cast<int>(std::count(use.key.begin(), use.key.end(), true));
    page += "<h2>Palette</h2>\n<p>The palette of the first picture, shared by " + std::to_string(use.sharing) +
            " pictures: " + std::to_string(used) + " of 256 entries used, " + std::to_string(keys) +
            " of them transparent in a picture. Each entry as the game shows it: a 6-bit level q as q &times; 255 "
            "/ 63.</p>\n<div class=\"palette\">\n";
    // Entry i's three levels start at byte 3 × i of levels.
    for (int i = 0; i < 256; ++i) {
        const unsigned char* levels = use.levels + 3 * i;
        const std::string colour = colour_text(levels);
        std::string classes = "swatch";
        std::string mark;
        // A transparent entry is marked key even when no pixel uses it, so key comes before
        // unused.
        if (use.key[static_cast<std::size_t>(i)]) classes += " key", mark = "key";
        else if (use.pixels[static_cast<std::size_t>(i)] == 0) classes += " unused", mark = "unused";
        // The widest title, "entry 255: #ffffff, 6-bit levels 255 255 255, " followed by a
        // 19-digit count and " pixels", is 72 characters, so 96 is always enough.
        char title[96];
        std::snprintf(title, sizeof title, "entry %d: %s, 6-bit levels %d %d %d, %lld pixels", i, colour.c_str(),
                      levels[0], levels[1], levels[2],
                      static_cast<long long>(use.pixels[static_cast<std::size_t>(i)]));
        // The title holds only numbers and the colour text, so it needs no escaping.
        page += "<div class=\"" + classes + "\" title=\"" + title + "\"><span class=\"chip\" style=\"background:" +
                colour + "\"></span>" + std::to_string(i) + "<br>" + colour + "<span class=\"mark\">" + mark +
                "</span></div>\n";
    }
    page += "</div>\n";
}

// value is put into the page as HTML: callers pass escaped text, or text with entities such as
// &times;.
void add_field(std::string& page, const char* name, const std::string& value) {
    page += std::string("<dt>") + name + "</dt><dd>" + value + "</dd>";
}

// Without a row, a picture is opaque. With a row, NO means opaque, and any other keyword is
// followed by the transparent entry when the picture has one.
std::string transparency_text(const entry_picture& picture) {
    if (!picture.row) return picture.required ? "opaque (a picture every set holds)" : "opaque (no row names it)";
    const std::int32_t t = picture.row->transparency;
    if (t == transparency_no) return "NO (opaque)";
    std::string text = transparency_keyword(t);
    if (picture.key >= 0) text += ": entry " + std::to_string(picture.key) + " is transparent";
    return text;
}

// The picture as a PNG file in a data URL.
std::string png_source(const entry_picture& picture) {
    // The PNG file is built in memory through memory_sink and never touches the disk.
    std::vector<unsigned char> png;
    memory_sink out(png);
    write_entry_png(out, picture);
    return "data:image/png;base64," + base64(png);
}

// The picture shrunk to fit a thumbnail's square, every pixel taken from
// the nearest one of the picture, so that it keeps its palette indices and
// its transparency.
entry_picture thumbnail_of(const entry_picture& picture) {
    // Only key, palette and pixels are set; the name and row stay empty, since only the pixels are
    // shown.
    entry_picture thumbnail;
    thumbnail.key = picture.key;
    std::memcpy(thumbnail.palette, picture.palette, sizeof thumbnail.palette);
    const pic8& from = *picture.pixels;
    // Called only when the larger side is over thumbnail_side, so side is never 0. Each length is
    // scaled by 48 / side, with a minimum of 1. Example: 200 × 30 gives 48 × 7 (30 × 48 / 200 =
    // 7.2, floored), and 1000 × 10 gives 48 × 1.
    const std::int64_t side = std::max(from.xsize(), from.ysize());
    const auto shrunk = [side](std::int32_t length) {
        return static_cast<std::int32_t>(std::max<std::int64_t>(1, length * thumbnail_side / side));
    };
    const std::int32_t w = shrunk(from.xsize()), h = shrunk(from.ysize());
    thumbnail.pixels = std::make_unique<pic8>(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        // Samples the centre of each thumbnail cell: source row (2y + 1) × H / (2h). For H = 30
        // and h = 7, y = 0 takes row 2 and y = 6 takes row 27. Because 2y + 1 ≤ 2h − 1, the row is
        // always below H. The 64-bit product keeps large pictures from overflowing.
        const unsigned char* row = from.row(static_cast<std::int32_t>((2 * y + 1) * std::int64_t{from.ysize()} / (2 * h)));
        unsigned char* to = thumbnail.pixels->row(y);
        for (std::int32_t x = 0; x < w; ++x) to[x] = row[(2 * x + 1) * std::int64_t{from.xsize()} / (2 * w)];
    }
    return thumbnail;
}

// Numbered from 1, like the headings, so entry 0 is "#entry-1". add_entry uses the same text as
// the id, which makes the link land on its entry.
std::string entry_anchor(std::size_t e) { return "entry-" + std::to_string(e + 1); }

// The entry's thumbnail in the index, a link to the entry; source is its
// picture's data URL, taken as it is when the picture fits the square.
void add_index_item(std::string& index, std::size_t e, const entry_picture& picture, const std::string& source) {
    const std::string label = std::to_string(e + 1) + ". " + escaped(picture.name);
    index += "<a href=\"#" + entry_anchor(e) + "\" title=\"" + label + "\">";
    if (picture.pixels) {
        const std::int32_t w = picture.pixels->xsize(), h = picture.pixels->ysize();
        // A picture that fits reuses its full data URL. A larger one gets a thumbnail of its own,
        // encoded here as a second PNG file.
        const bool fits = std::max(w, h) <= thumbnail_side;
        // thumbnail must be declared before shown, which may refer to its pixels. When the picture
        // fits, the empty thumbnail is never read.
        const entry_picture thumbnail = fits ? entry_picture{} : thumbnail_of(picture);
        const pic8& shown = fits ? *picture.pixels : *thumbnail.pixels;
        index += "<span class=\"checker\"><img class=\"pixels\" width=\"" + std::to_string(shown.xsize()) +
                 "\" height=\"" + std::to_string(shown.ysize()) + "\" alt=\"" + escaped(picture.name) +
                 "\" src=\"" + (fits ? source : png_source(thumbnail)) + "\"></span>";
    }
    // An unreadable picture still gets a link, with its label but no image.
    index += "<span class=\"label\">" + escaped(picture.name) + "</span></a>\n";
}

void add_entry(std::string& page, std::size_t e, const entry_picture& picture, const std::string& source,
               const palette_use& use) {
    page += "<div class=\"entry\" id=\"" + entry_anchor(e) + "\"><h3>" + std::to_string(e + 1) + ". " +
            escaped(picture.name) + "</h3>\n";
    if (picture.pixels) {
        const std::int32_t w = picture.pixels->xsize(), h = picture.pixels->ysize();
        const std::string entry = std::to_string(e + 1);
        page += "<div class=\"views\"><div class=\"checker\"><img class=\"pixels\" data-entry=\"" + entry +
                "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" alt=\"" +
                escaped(picture.name) + "\" src=\"" + source + "\"></div>";
        // For 40 × 20, side is 40 and scale is min(8, 128 / 40) = 3, so the enlarged view is 120 ×
        // 60. Both views use the same data URL; only width and height differ.
        const int side = std::max(w, h);
        if (side < small_side) {
            const int scale = std::min(largest_scale, enlarged_side / side);
            page += "<div class=\"checker\"><img class=\"pixels\" width=\"" + std::to_string(w * scale) +
                    "\" height=\"" + std::to_string(h * scale) + "\" alt=\"" + escaped(picture.name) + " enlarged " +
                    std::to_string(scale) + " times\" src=\"" + source + "\"></div>";
        }
        page += "</div>\n<dl>";
        add_field(page, "size", std::to_string(w) + " &times; " + std::to_string(h));
    } else {
        // An unreadable picture shows its status's message in place of the views and has no size
        // field.
        page += "<p class=\"problem\">" + escaped(pcx_problem(picture.status)) + "</p>\n<dl>";
    }
    if (picture.row) {
        const package_row& row = *picture.row;
        add_field(page, "type", type_keyword(row.type));
        // Mask rows show no distance or cutting.
        if (row.type != type_mask) {
            add_field(page, "distance", std::to_string(row.distance));
            add_field(page, "cutting", cutting_words(row.cutting));
        }
    } else {
        add_field(page, "type", picture.required ? "a picture every set holds" : "no row of the list names it");
    }
    add_field(page, "transparency", transparency_text(picture));
    // Marked only when the picture is readable and a shared palette exists to compare it with.
    if (picture.pixels && use.found && !same_palette(picture, use)) add_field(page, "palette", "its own");
    page += "</dl></div>\n";
}

// PACKAGE with the ending .html; for a package read from standard input,
// standard output.
std::string default_page_name(const char* package) {
    // The standard stream name is kept as it is, so the page goes to standard output. Otherwise
    // "a/set.lgr" becomes "a/set.html".
    if (platform::is_standard_stream_name(package)) return package;
    fs::path page(package);
    page.replace_extension(".html");
    return page.string();
}

}  // namespace

int run_show(operands args, const options& given) {
    const char* name = args[0];
    const std::string page_name = args.size() > 1 ? args[1] : default_page_name(name);
    std::error_code error;
    // With an error_code, fs::equivalent gives false when either file does not exist, so a page
    // not yet written passes. Only an existing file that is the package itself stops the run, and
    // it stops before anything is loaded.
    if (!platform::is_standard_stream_name(name) && fs::equivalent(page_name, name, error)) {
        const std::string text = page_name + " is the package itself; name another file for the page";
        user_error(text.c_str());
    }
    loaded_package package;
    load_package(name, package);
    const std::vector<const package_row*> rows = entry_rows(package.view);
    // Gathered before the entries are built, because add_entry compares each picture with this
    // palette.
    const palette_use use = use_of_palette(package.view, rows);

    const std::string title = escaped(platform::is_standard_stream_name(name) ? std::string("standard input")
                                                                            : fs::path(name).filename().string());
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
                       "</title>\n<style>\n" + style + "</style></head><body>\n<h1>" + title + "</h1>\n<p>" +
                       std::to_string(package.view.entries.size()) + " entries, " +
                       std::to_string(package.view.rows.size()) + " rows in the picture list, " +
                       std::to_string(package.bytes.size()) + " bytes.";
    // Opti rows are listed by name in the heading paragraph, since they have no entry of their
    // own.
    std::string opti;
    for (const package_row& row : package.view.rows) {
        if (row.type != type_opti) continue;
        // The row's name field is bounded by its size, so a name without a terminating null is
        // still read within the row.
        opti += (opti.empty() ? "" : ", ") + escaped(printable_name(row.name, sizeof row.name));
    }
    if (!opti.empty()) page += " Opti rows, merged and cut but not packed: " + opti + ".";
    page += "</p>\n";
    std::string index = "<h2>Index</h2>\n<nav class=\"index\">\n";
    std::string entries = "<h2>Entries</h2>\n<div class=\"entries\">\n";
    // The index and the entries are built in one pass, so each picture is read and encoded once
    // for both. The page then puts the index first, then the palette, then the entries.
    for (std::size_t e = 0; e < package.view.entries.size(); ++e) {
        const entry_picture picture = read_entry_picture(package.view, e, rows[e]);
        // An unreadable picture gets an empty source, which neither builder uses, since both check
        // pixels first.
        const std::string source = picture.pixels ? png_source(picture) : std::string();
        add_index_item(index, e, picture, source);
        add_entry(entries, e, picture, source, use);
    }
    page += index + "</nav>\n";
    if (use.found) add_palette(page, use);
    page += entries + "</div>\n</body></html>\n";

    // The whole page is built in memory and written in one call; errno is read right after a
    // failed write.
    if (write_whole(page_name.c_str(), page.data(), page.size()) != write_result::ok) {
        const std::string text = "cannot write " + page_name + ":";
        user_error(text.c_str(), platform::error_text(errno));
    }
    report(given, page_name.c_str(), "%s: %zu entries shown in %s\n", name, package.view.entries.size(),
           page_name.c_str());
    return 0;
}
