// Helper for quality comparisons of the colour reduction:
//
//   reduce_tool strip KIND SEED WIDTH HEIGHT OUT.tga
//       writes a generated strip (KIND: mixed, flat, gradient, sprite,
//       noise; see game_strip.h) as a 16-bit TGA file, top row first
//   reduce_tool reduce [IN.tga] [OUT.pcx]
//       runs the reduction as "lgr reduce" does
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bytes.h"
#include "game_strip.h"
#include "reduce_command.h"

namespace {

int usage() {
    std::fputs("usage: reduce_tool strip KIND SEED WIDTH HEIGHT OUT.tga | reduce_tool reduce [IN.tga] [OUT.pcx]\n",
               stderr);
    return 2;
}

int write_strip(char** argv) {
    const char* const kinds[] = {"mixed", "flat", "gradient", "sprite", "noise"};
    int kind = -1;
    for (int i = 0; i < 5; ++i) {
        if (std::strcmp(argv[0], kinds[i]) == 0) kind = i;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (kind < 0 || width < 1 || height < 2 || width > 65535 || height > 65535) return usage();
    const std::vector<std::uint16_t> words =
        gamestrip::strip(static_cast<gamestrip::kind>(kind), width, height, static_cast<std::uint32_t>(std::atol(argv[1])));
    unsigned char header[18] = {0, 0, 2};
    put_le16(header + 12, static_cast<std::uint32_t>(width));
    put_le16(header + 14, static_cast<std::uint32_t>(height));
    header[16] = 16;
    header[17] = 0x20;
    std::FILE* out = std::fopen(argv[4], "wb");
    if (!out) return usage();
    std::fwrite(header, 1, sizeof header, out);
    for (std::uint16_t word : words) {
        unsigned char le[2];
        put_le16(le, word);
        std::fwrite(le, 1, 2, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "strip") == 0) return write_strip(argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "reduce") == 0) return reduce_command(argc - 1, argv + 1);
    return usage();
}
