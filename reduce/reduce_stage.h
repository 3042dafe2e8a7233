// The reduce stage: one palette for the colours of every picture of the
// strip, each picture mapped onto it, and the figures of how well it shows
// them. lgr reduce runs it over the merger's strip, lgr build over the
// pictures held in memory; both give the same palette and indices for the
// same pictures.
//
// Nothing here prints or ends the process: what stops the stage comes back
// in a status, with the picture it concerns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reduce.h"
#include "strip_keys.h"

enum class palette_status : std::uint8_t {
    ok,
    too_many_keys,       // more than 256 keys, or 256 and other colours
    t0_entry_not_black,  // a given palette's entry 0 is not black, and a picture is T0
    key_missing,         // a given palette has no entry that shows a picture's key exactly
};

struct palette_fault {
    palette_status status = palette_status::ok;
    std::string picture;  // t0_entry_not_black, key_missing: the first picture it concerns
    int key = -1;         // key_missing: its colour
    std::size_t keys = 0; // too_many_keys: the distinct keys
};

// The message of a fault, the palette named by the file it came from:
// "Too many transparent colours for a palette of 256: 300 transparent
// colours", "SKY is T0, but entry 0 of the palette of P.pcx is not black",
// "SKY: its transparent colour (RGB 248 0 248) has no entry in the palette
// of P.pcx".
std::string palette_fault_text(const palette_fault& fault, const char* palette_name);

// The palette and the table for the pictures' colours: searched, or the
// given one (768 bytes of 6-bit levels) fitted to the keys. False with the
// fault told when the keys cannot all have an entry of their own.
bool choose_palette(const picture_colours& counted, const strip_keys& keys, const unsigned char* given,
                    reduction& result, palette_fault& fault);

// Maps one picture of width x height, row by row: get(y) gives row y (width
// pixel words), put(y, indices) takes its palette indices. With a
// diffusion the picture is dithered where that helps (dither_picture: its
// rows are gathered whole first), its error counted into tally, and what
// dithering did and how people see the picture come back; without, each
// pixel goes to its table entry and the caller measures the error from the
// colour counts (measure_pictures, see_pictures). Marks the entries the
// picture uses.
using picture_row_reader = std::function<const std::uint16_t*(std::int32_t y)>;
using picture_row_writer = std::function<void(std::int32_t y, const unsigned char* indices)>;
struct mapped_picture {
    dithered_picture dithering;
    seen::figures seen;
};
mapped_picture map_picture(const reduction& result, error_diffusion* diffusion, std::int32_t width,
                           std::int32_t height, const picture_row_reader& get, const picture_row_writer& put,
                           error_tally& tally, bool* used);

// The entries the pictures' colours go to, marked in used (256 flags);
// returns how many are marked in all.
int entries_used(const picture_colours& counted, const reduction& result, bool* used);

// How the palette shows the pictures, on the display scale.
struct reduce_figures {
    int colours = 0;           // palette entries used
    int keys = 0;              // of them transparent
    colour_error overall;      // over every pixel of the pictures
    std::size_t pictures = 0;  // the pictures with pixels
    double mean_mse = 0;       // the mean of their own errors
    struct picture_error {
        std::string name;
        double mse;
    };
    std::vector<picture_error> largest;  // up to three, largest first (of equal ones the earlier)

    // As people see them (seen.h): the share of the pixels that are no key
    // shown plainly off, and the picture where that share is largest (of
    // equal ones the earlier; no name without pictures), with its 95th
    // percentile.
    double off_share = 0;
    std::string most_off;
    double most_off_share = 0;
    double most_off_p95 = 0;

    // With dithering: the pictures dithered of those with pixels, and the
    // mean of their blurred errors as written and as the table maps them.
    bool dithering = false;
    std::size_t dithered = 0;
    double blurred = 0;
    double plain_blurred = 0;
};

// The figures of the pictures as mapped: each picture's error, figures as
// people see it and, with dithering, what dithering did (empty without).
reduce_figures sum_up(const reduction& result, int colours, const std::vector<strip_picture>& pictures,
                      const std::vector<error_tally>& tallies, const std::vector<seen::figures>& seen,
                      const std::vector<dithered_picture>& dithering);

// The summary's lines as people see the pictures and on dithering, without
// their labels: "S% of pixels plainly off, most in NAME s% (95th percentile
// q)" (from "most" on only when a picture is named) and "D of P pictures,
// blurred error b (u undithered)".
std::string seen_line(const reduce_figures& figures);
std::string dithering_line(const reduce_figures& figures);
