/*
 * Names a picture format from a file's first bytes by trying each signature in table order and
 * returning the first whose bytes all match; a span shorter than a signature never matches it, and
 * both GIF rows give the same name.
 */
#include "signature.h"

#include <cstring>

namespace {

struct signature {
    const char* format;
    std::size_t size;
    unsigned char bytes[picture_signature_bytes];
};

constexpr signature signatures[] = {
    {"PNG", 8, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
    {"JPEG", 3, {0xFF, 0xD8, 0xFF}},
    {"GIF", 6, {'G', 'I', 'F', '8', '7', 'a'}},
    {"GIF", 6, {'G', 'I', 'F', '8', '9', 'a'}},
    {"BMP", 2, {'B', 'M'}},
    {"PCX", 3, {0x0A, 0x05, 0x01}},
};

}  // namespace

const char* picture_format_of(std::span<const unsigned char> start) {
    for (const signature& s : signatures) {
        if (start.size() >= s.size && std::memcmp(start.data(), s.bytes, s.size) == 0) return s.format;
    }
    return nullptr;
}
