// lgr extract PACKAGE DIR: writes every entry's file and a "pictures.lst"
// into DIR, from which lgrpack run in DIR rebuilds the same package byte
// for byte. Everything is checked before the first byte is written. With
// --png, every entry that is a PCX picture also as NAME.png (see
// entry_picture.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "commands.h"
#include "entry_picture.h"
#include "fatal.h"
#include "unpack.h"
#include "whole_file.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void cannot(const char* what, const std::string& path, const std::string& reason) {
    const std::string text = std::string("cannot ") + what + " " + path + ":";
    user_error(text.c_str(), reason.c_str());
}

void make_directory(const std::string& dir) {
    std::error_code error;
    fs::create_directories(fs::path(dir), error);
    if (error) cannot("create the directory", dir, error.message());
    if (!fs::is_directory(fs::path(dir), error)) cannot("use the directory", dir, "not a directory");
}

void write_file(const std::string& path, const void* data, std::size_t size) {
    const write_result written = write_whole(path.c_str(), data, size);
    if (written == write_result::cannot_create) cannot("create", path, std::strerror(errno));
    if (written == write_result::cannot_write) cannot("write", path, std::strerror(errno));
}

// Every entry that is a PCX picture as DIR/NAME.png; the others are named in
// a warning. Returns how many were written.
std::size_t write_pngs(const package_view& package, const std::string& dir) {
    const std::vector<const package_row*> rows = entry_rows(package);
    std::size_t written = 0;
    for (std::size_t e = 0; e < package.entries.size(); ++e) {
        const entry_picture picture = read_entry_picture(package, e, rows[e]);
        if (!picture.pixels) {
            std::fprintf(stderr, "lgr: warning: %s: %s; no %s.png is written\n", picture.name.c_str(),
                         pcx_problem(picture.status), picture.stem().c_str());
            continue;
        }
        std::vector<unsigned char> png;
        memory_sink out(png);
        write_entry_png(out, picture);
        write_file((fs::path(dir) / (picture.stem() + ".png")).string(), png.data(), png.size());
        ++written;
    }
    return written;
}

}  // namespace

int run_extract(operands args, const options& given) {
    const char* name = args[0];
    const std::string dir = args[1];
    loaded_package package;
    load_package(name, package);
    package_fault fault;
    if (!check_entry_names(package.view, fault) || !check_reproducible(package.view, fault)) package_error(name, fault);

    make_directory(dir);
    for (const package_entry& entry : package.view.entries)
        write_file((fs::path(dir) / entry.name).string(), entry.file, static_cast<std::size_t>(entry.length));
    const std::string list = list_text(package.view);
    write_file((fs::path(dir) / "pictures.lst").string(), list.data(), list.size());
    if (given.png) {
        const std::size_t pngs = write_pngs(package.view, dir);
        std::printf("%s: %zu picture files, %zu PNG pictures and pictures.lst written to %s\n", name,
                    package.view.entries.size(), pngs, dir.c_str());
        return 0;
    }
    std::printf("%s: %zu picture files and pictures.lst written to %s\n", name, package.view.entries.size(),
                dir.c_str());
    return 0;
}
