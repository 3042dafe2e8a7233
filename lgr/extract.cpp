// lgr extract [--png] [--force] PACKAGE DIR: writes every entry's file and
// a "pictures.lst" into DIR, from which lgrpack run in DIR rebuilds the same
// package byte for byte. Everything is checked before the first byte is
// written, and a file of DIR is replaced only with --force, which keeps a
// copy of each as NAME~: a user's own list and pictures are never lost to
// an extract into the wrong folder.
// With --png, every entry that is a PCX picture also as NAME.png (see
// entry_picture.h).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "entry_picture.h"
#include "fatal.h"
#include "output_file.h"
#include "platform.h"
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

// The files of DIR that this run replaces and keeps a copy of (--force),
// by path: each is copied once, just before its new bytes take its place,
// so that a run that stops has copied only what it replaced.
struct keeping {
    std::set<std::string> to_keep;
    std::size_t kept = 0;
};

// A copy of the file as its name with "~" behind it (replacing an older
// copy of that name), as cp --backup does. A link is followed: the copy
// holds the bytes of the file it leads to, which the new bytes go into.
void keep_a_copy(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (!read_whole(path.c_str(), bytes)) cannot("read", path, platform::error_text(errno));
    const std::string backup = path + "~";
    if (write_whole(backup.c_str(), bytes.data(), bytes.size()) != write_result::ok)
        cannot(("keep " + path + " as").c_str(), backup, platform::error_text(errno));
}

void write_file(const std::string& path, const void* data, std::size_t size, const options& given,
                keeping& keep) {
    output_file output;
    if (!output.open(path.c_str())) cannot("create", path, platform::error_text(output.error()));
    if (!output.write(data, size)) cannot("write", path, platform::error_text(output.error()));
    if (keep.to_keep.erase(path) > 0) {
        keep_a_copy(path);
        ++keep.kept;
    }
    if (!output.commit()) cannot("write", path, platform::error_text(output.error()));
    if (given.verbose) report(given, nullptr, "%s\n", path.c_str());
}

// Every entry that is a PCX picture as DIR/NAME.png; the others are named in
// a warning. Returns how many were written.
std::size_t write_pngs(const package_view& package, const std::string& dir, const options& given, keeping& keep) {
    const std::vector<const package_row*> rows = entry_rows(package);
    std::size_t written = 0;
    for (std::size_t e = 0; e < package.entries.size(); ++e) {
        const entry_picture picture = read_entry_picture(package, e, rows[e]);
        const std::string png = png_name(package.entries[e]);
        if (!picture.pixels) {
            if (!given.quiet)
                std::fprintf(stderr, "lgr: warning: %s: %s; no %s is written\n", picture.name.c_str(),
                         pcx_problem(picture.status), printable_name(png.c_str(), png.size()).c_str());
            continue;
        }
        std::vector<unsigned char> file;
        memory_sink out(file);
        write_entry_png(out, picture);
        write_file((fs::path(dir) / png).string(), file.data(), file.size(), given, keep);
        ++written;
    }
    return written;
}

// An opti row's picture is merged and cut but never packed, so a package
// cannot give it back: lgr build in DIR needs it put back first.
void name_the_opti_pictures(const package_view& package, const std::string& dir, const options& given) {
    if (given.quiet) return;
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

// With --force: the files of DIR that extract replaces, which it keeps a
// copy of. A FIFO or a device is written as a stream and has nothing to
// keep.
keeping files_to_keep(const std::string& dir, const package_view& package, bool png) {
    keeping keep;
    for (const std::string& name : names_written(package, png)) {
        const std::string path = (fs::path(dir) / name).string();
        std::error_code error;
        if (fs::is_regular_file(path, error)) keep.to_keep.insert(path);
    }
    return keep;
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
    keeping keep = given.force ? files_to_keep(dir, package.view, given.png) : keeping{};
    for (const package_entry& entry : package.view.entries)
        write_file((fs::path(dir) / entry.name).string(), entry.file, static_cast<std::size_t>(entry.length), given,
                   keep);
    const std::string list = list_text(package.view);
    write_file((fs::path(dir) / "pictures.lst").string(), list.data(), list.size(), given, keep);
    std::string pngs = " and ";
    if (given.png) {
        pngs = ", " + std::to_string(write_pngs(package.view, dir, given, keep)) + " PNG pictures and ";
        name_the_opti_pictures(package.view, dir, given);
    }
    std::string kept;
    if (keep.kept > 0)
        kept = "; the " + std::to_string(keep.kept) + (keep.kept == 1 ? " file" : " files") + " replaced kept as NAME~";
    report(given, nullptr, "%s: %zu picture files%spictures.lst written to %s%s\n", name,
           package.view.entries.size(), pngs.c_str(), dir.c_str(), kept.c_str());
    return 0;
}
