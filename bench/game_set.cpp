/*
 * Writes a reproducible graphics set: the required pictures first, then list rows drawn one by
 * one, each with its TGA picture or, for a mask, a PCX file, and finally "pictures.lst". A single
 * random_source is passed through every helper, so the order of the draws fixes every byte:
 * adding, removing or reordering one draw changes all later files. write_set fills set_summary as
 * it goes and stops at the first TGA or list file that cannot be written.
 */
#include "game_set.h"

#include <cstdio>
#include <fstream>

#include "bytes.h"
#include "game_strip.h"
#include "pcx_file.h"
#include "pic8.h"
#include "piclist.h"

namespace gameset {

namespace {

// The same word as gamestrip::rgb15(31, 0, 31), the key colour that sprites hold outside their
// rim.
constexpr std::uint16_t magenta = 0x7C1F;

struct row_plan {
    std::string name;
    std::int32_t type;
    std::int32_t transparency;
};

const char* transparency_word(std::int32_t code) {
    static const char* const words[] = {"NO", "T0", "TL", "TR", "BL", "BR"};
    // The table is indexed by the offset from transparency_no, so code must be one of the six
    // codes that follow it in this order.
    return words[code - transparency_no];
}

std::string list_line(const row_plan& row, gamestrip::random_source& random) {
    char line[64];
    // The letter and the distance are drawn for every row, mask and opti rows included, so each
    // row uses exactly two draws here even though those two kinds do not print them. For example,
    // a pict row R0003 with distance 5, letter S and TL gives "R0003 pict 5 S TL\r\n".
    const char cutting = "GSU"[random.below(3)];
    const int distance = 1 + random.below(999);
    switch (row.type) {
        case type_pict:
            std::snprintf(line, sizeof line, "%s pict %d %c %s\r\n", row.name.c_str(), distance, cutting,
                          transparency_word(row.transparency));
            break;
        case type_text:
            std::snprintf(line, sizeof line, "%s text %d %c NO\r\n", row.name.c_str(), distance, cutting);
            break;
        case type_mask: std::snprintf(line, sizeof line, "%s mask TL\r\n", row.name.c_str()); break;
        default: std::snprintf(line, sizeof line, "%s opti\r\n", row.name.c_str()); break;
    }
    return line;
}

// Mostly 24 and 32 bits, as drawing programs write them.
tga_form pick_form(gamestrip::random_source& random) {
    // Out of ten, 24-bit forms come up five times, 32-bit forms three times and 16-bit forms
    // twice.
    static const tga_form forms[10] = {tga_form::raw24, tga_form::raw24, tga_form::raw24, tga_form::rle24,
                                       tga_form::rle24, tga_form::raw32, tga_form::raw32, tga_form::rle32,
                                       tga_form::raw16, tga_form::rle16};
    return forms[random.below(10)];
}

bool write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open sets the failbit as well, so it also ends here and is reported as a write
    // error.
    if (out.flush()) return true;
    error = "cannot write " + path.string();
    return false;
}

// Draws the picture of one position of the visiting order and writes its
// TGA file.
bool write_picture(const std::filesystem::path& dir, const row_plan& row, int serial,
                   gamestrip::random_source& random, set_summary& summary, std::string& error) {
    static const gamestrip::kind textures[] = {gamestrip::flat, gamestrip::gradient, gamestrip::noise};
    gamestrip::kind kind = gamestrip::mixed;
    // The sizes are 16 to 415 wide and 16 to 315 high. They are drawn before the kind so the draw
    // order stays the same for every row type.
    int w = 16 + random.below(400), h = 16 + random.below(300);
    switch (row.type) {
        case type_pict: kind = gamestrip::sprite; break;
        case type_opti: kind = gamestrip::flat; break;
        case type_text:
            kind = textures[random.below(3)];
            if (serial % 16 == 0) w = 640, h = 480;
            break;
        // flat + 0..3 gives one of flat, gradient, sprite or noise, and never mixed.
        default: kind = static_cast<gamestrip::kind>(gamestrip::flat + random.below(4)); break;
    }
    std::vector<std::uint16_t> words = gamestrip::picture(kind, w, h, random);
    if (row.transparency == transparency_t0) {
        // Replaces the magenta key with black, which makes the sprite's background the T0 key.
        for (std::uint16_t& word : words) word = word == magenta ? 0 : word;
    }
    const tga_form form = pick_form(random);
    const std::vector<unsigned char> file = tga_file(words, w, h, form, random.below(2) == 0);
    summary.pictures += 1;
    summary.pixels += static_cast<std::int64_t>(w) * h;
    // The summary is updated before the write, so after a failure it already counts the picture
    // that was not written.
    summary.tga_bytes += file.size();
    return write_file(dir / (row.name + ".tga"), file, error);
}

// A small PCX file for a mask row: the packer copies it, nothing reads it.
void write_mask(const std::filesystem::path& dir, const row_plan& row) {
    // A 48 x 32 mask whose index 1 fills x 8..39 and y 8..23. Only palette entry 1 is non-zero.
    pic8 mask(48, 32);
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 40; ++x) mask.ppixel(x, y, 1);
    unsigned char palette[pcx_palette_size] = {};
    palette[3] = palette[4] = palette[5] = 63;
    pcxsave(mask, (dir / (row.name + ".pcx")).string().c_str(), palette);
}

row_plan next_row(int serial, gamestrip::random_source& random) {
    static const std::int32_t corners[] = {transparency_tl, transparency_tr, transparency_bl, transparency_br,
                                           transparency_t0};
    char name[16];
    std::snprintf(name, sizeof name, "R%04d", serial);
    const int roll = random.below(20);
    // Out of 20 rolls: 12 pict (corner chosen from the five keys), 6 text, 1 opti and 1 mask.
    if (roll < 12) return {name, type_pict, corners[random.below(5)]};
    if (roll < 18) return {name, type_text, transparency_no};
    if (roll < 19) return {name, type_opti, transparency_no};
    return {name, type_mask, transparency_tl};
}

}  // namespace

bool write_set(const std::filesystem::path& dir, std::int64_t pixels, std::uint32_t seed, set_summary& summary,
               std::string& error) {
    gamestrip::random_source random(seed);
    summary = set_summary{};
    // Required pictures are drawn first and take serials 0 onward. They get no list line and do
    // not count in rows.
    for (int i = 0; i < required_pictures.count; ++i) {
        if (!write_picture(dir, {required_pictures.name[i], 0, transparency_no}, i, random, summary, error))
            return false;
    }
    std::string list;
    // The pixel test runs before each row, so the last picture can go past the target. Required
    // pictures already count towards the pixels, so a small target can end with no rows at all.
    while (summary.pixels < pixels && summary.rows < piclist_line_limit - required_pictures.count - 1) {
        const row_plan row = next_row(summary.rows, random);
        list += list_line(row, random);
        summary.rows += 1;
        // Masks add no pixels, so they do not bring the loop closer to its pixel target.
        if (row.type == type_mask) {
            write_mask(dir, row);
        } else if (!write_picture(dir, row, summary.rows, random, summary, error)) {
            return false;
        }
    }
    return write_file(dir / "pictures.lst", std::vector<unsigned char>(list.begin(), list.end()), error);
}

}  // namespace gameset
