#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "fatal.h"

namespace {

constexpr std::size_t read_piece = 1 << 16;

// Reads the whole file; false with errno set when it cannot be read.
bool read_whole(const char* name, std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return false;
    bytes.clear();
    std::size_t got = 0;
    do {
        bytes.resize(bytes.size() + read_piece);
        got = std::fread(bytes.data() + bytes.size() - read_piece, 1, read_piece, file);
        bytes.resize(bytes.size() - read_piece + got);
    } while (got == read_piece);
    const bool failed = std::ferror(file);
    const int error = errno;
    std::fclose(file);
    errno = error;
    return !failed;
}

}  // namespace

void package_error(const char* name, const package_fault& fault) {
    const std::string text = std::string(name) + ": " + describe(fault);
    user_error(text.c_str());
}

void load_package(const char* name, loaded_package& package) {
    if (!read_whole(name, package.bytes)) {
        const std::string text = std::string("cannot read ") + name + ":";
        user_error(text.c_str(), std::strerror(errno));
    }
    package_fault fault;
    if (!read_package(package.bytes, package.view, fault)) package_error(name, fault);
}
