// A package entry as a picture, for lgr extract --png and lgr show: its
// palette indices, its palette, the row it was packed for and the index of
// its transparent pixels, found as the cutter and the game find it: the
// pixel at the corner the row names (TL, TR, BL, BR), entry 0 for T0, none
// for NO and for the pictures every set holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "package_reader.h"
#include "pic8.h"

// The colour the game shows for a 6-bit palette level q: q * 255 / 63,
// rounded, on the 8-bit scale.
constexpr unsigned char shown_level(int level) { return static_cast<unsigned char>((level * 255 + 31) / 63); }

struct entry_picture {
    std::string name;                  // the entry's file name, printable
    const package_row* row = nullptr;  // null for the pictures every set holds
                                       // and for an entry no row names
    bool required = false;             // one of the 25 every set holds
    pcx_status status = pcx_status::ok;
    std::unique_ptr<pic8> pixels;      // when status is ok
    unsigned char palette[pcx_palette_size] = {};  // 6-bit levels
    int key = -1;                      // the transparent index, or -1
};

// The name of the PNG file made from an entry: its file name as stored,
// with ".png" in place of ".pcx" ("SKY.png" of "SKY.pcx").
std::string png_name(const package_entry& entry);

// What a PCX status means, in a few words ("the palette trailer is
// missing").
const char* pcx_problem(pcx_status status);

// The row each entry was packed for, in package order: null for the 25
// required ones; the entries behind them were packed for the rows that are
// not opti, in order, and an entry whose name is not its row's NAME.pcx
// (letter case aside) has none.
std::vector<const package_row*> entry_rows(const package_view& package);

// Entry e of the package as a picture, with its row from entry_rows. One at
// a time: a package may hold more pixels than fit in memory at once.
entry_picture read_entry_picture(const package_view& package, std::size_t e, const package_row* row);

// The picture as a PNG file of palette colours: every entry's colour as the
// game shows it, alpha 0 on the transparent index alone. False when the
// picture has no pixels to write.
bool write_entry_png(byte_sink& out, const entry_picture& picture);
