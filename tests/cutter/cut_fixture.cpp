/*
 * Builds lgrcut's working directories for tests: the 25 required picture names in a fixed order,
 * picture lists with chosen sizes, and TGA files cut down to the header fields that give a size.
 * write_set writes the list text and one header per picture into a scratch directory. The order of
 * a picture vector is the order in which tests later split the strip's pixel stream to form their
 * expectations.
 */
#include "cut_fixture.h"

namespace cuttest {

const char* const required[25] = {"Q1BODY",  "Q2BODY",   "Q1THIGH",  "Q2THIGH",  "Q1LEG",   "Q2LEG",  "Q1FORARM",
                                  "Q2FORARM", "Q1BIKE",  "Q2BIKE",   "Q1SUSP1",  "Q2SUSP1", "Q1HEAD", "Q2HEAD",
                                  "Q1UP_ARM", "Q2UP_ARM", "Q1SUSP2", "Q2SUSP2",  "Q1WHEEL", "Q2WHEEL", "QFLAG",
                                  "QEXIT",    "QKILLER",  "QCOLORS", "QFRAME"};

std::vector<picture> required_pictures(int width, int height) {
    std::vector<picture> pictures;
    for (const char* name : required) pictures.push_back({name, width, height});
    return pictures;
}

std::vector<picture> varied_required() {
    std::vector<picture> pictures;
    // Widths run 1 to 7 and heights 1 to 4, never zero, and neighbours differ; for example i = 9
    // gives 3 by 2.
    for (int i = 0; i < 25; ++i) pictures.push_back({required[i], i % 7 + 1, i % 4 + 1});
    return pictures;
}

// TGA image type 2 at offset 2, width and height as little-endian 16-bit values at offsets 12 and
// 14, then 16 bits per pixel and descriptor 0x20.
bytes tga_header(int width, int height) {
    bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    lgrtest::append_le16(header, static_cast<unsigned>(width));
    lgrtest::append_le16(header, static_cast<unsigned>(height));
    header.insert(header.end(), {16, 0x20});
    return header;
}

void write_set(const lgrtest::scratch_dir& dir, const std::string& list_text, const std::vector<picture>& cut) {
    dir.write("pictures.lst", list_text);
    for (const picture& p : cut) dir.write(p.name + ".tga", tga_header(p.width, p.height));
}

}  // namespace cuttest
