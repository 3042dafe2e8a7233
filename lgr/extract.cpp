// lgr extract [--png] [--force] PACKAGE DIR: writes every entry's file and
// a "pictures.lst" into DIR, from which lgrpack run in DIR rebuilds the same
// package byte for byte. Everything is checked before the first byte is
// written, and a file of DIR is replaced only with --force: a user's own
// list and pictures are never lost to an extract into the wrong folder.
// With --png, every entry that is a PCX picture also as NAME.png (see
// entry_picture.h).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "entry_picture.h"
#include "fatal.h"
#include "text.h"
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
        const std::string png = png_name(package.entries[e]);
        if (!picture.pixels) {
            std::fprintf(stderr, "lgr: warning: %s: %s; no %s is written\n", picture.name.c_str(),
                         pcx_problem(picture.status), printable_name(png.c_str(), png.size()).c_str());
            continue;
        }
        std::vector<unsigned char> file;
        memory_sink out(file);
        write_entry_png(out, picture);
        write_file((fs::path(dir) / png).string(), file.data(), file.size());
        ++written;
    }
    return written;
}

// An opti row's picture is merged and cut but never packed, so a package
// cannot give it back: lgr build in DIR needs it put back first.
void name_the_opti_pictures(const package_view& package, const std::string& dir) {
    for (const package_row& row : package.rows) {
        if (row.type != type_opti) continue;
        const std::string name = printable_name(row.name, sizeof row.name);
        std::fprintf(stderr,
                     "lgr: warning: %s is an opti row, whose picture no package holds: put %s.tga or %s.png into %s, "
                     "or remove the row, before lgr build\n",
                     name.c_str(), name.c_str(), name.c_str(), dir.c_str());
    }
}

// The names extract may write: the list first, as the file most likely to
// be someone's own, then the entries' files (each NAME.pcx, as
// check_reproducible makes sure) and, with --png, their NAME.png.
std::vector<std::string> names_written(const package_view& package, bool png) {
    std::vector<std::string> names = {"pictures.lst"};
    for (const package_entry& entry : package.entries) names.push_back(entry.name);
    if (!png) return names;
    for (const package_entry& entry : package.entries) names.push_back(png_name(entry));
    return names;
}

// Stops when DIR holds an entry of a name extract writes, letter case aside
// (one file where names match so, as on Windows), naming the first.
void refuse_to_replace(const std::string& dir, const package_view& package, bool png) {
    std::vector<std::string> present;
    std::error_code error;
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error))
        present.push_back(entry->path().filename().string());
    std::string first;
    int in_the_way = 0;
    for (const std::string& name : names_written(package, png)) {
        const auto found = std::find_if(present.begin(), present.end(),
                                         [&](const std::string& file) { return same_nocase(file.c_str(), name.c_str()); });
        if (found == present.end()) continue;
        if (in_the_way++ == 0) first = *found;
        present.erase(found);
    }
    if (in_the_way == 0) return;
    std::string text = (fs::path(dir) / first).string() + " is there already";
    if (in_the_way > 1) text += ", and " + std::to_string(in_the_way - 1) + " more of the files extract writes";
    text += in_the_way > 1 ? ": nothing was written; give --force to replace them"
                           : ": nothing was written; give --force to replace it";
    user_error(text.c_str());
}

}  // namespace

int run_extract(operands args, const options& given) {
    const char* name = args[0];
    const std::string dir = args[1];
    loaded_package package;
    load_package(name, package);
    package_fault fault;
    if (!check_entry_names(package.view, fault) || !check_reproducible(package.view, fault)) package_error(name, fault);

    if (!given.force) refuse_to_replace(dir, package.view, given.png);
    make_directory(dir);
    for (const package_entry& entry : package.view.entries)
        write_file((fs::path(dir) / entry.name).string(), entry.file, static_cast<std::size_t>(entry.length));
    const std::string list = list_text(package.view);
    write_file((fs::path(dir) / "pictures.lst").string(), list.data(), list.size());
    if (given.png) {
        const std::size_t pngs = write_pngs(package.view, dir);
        name_the_opti_pictures(package.view, dir);
        std::printf("%s: %zu picture files, %zu PNG pictures and pictures.lst written to %s\n", name,
                    package.view.entries.size(), pngs, dir.c_str());
        return 0;
    }
    std::printf("%s: %zu picture files and pictures.lst written to %s\n", name, package.view.entries.size(),
                dir.c_str());
    return 0;
}
