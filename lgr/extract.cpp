// lgr extract [--force] PACKAGE DIR: writes every entry's file and a
// "pictures.lst" into DIR, from which lgrpack run in DIR rebuilds the same
// package byte for byte. Everything is checked before the first byte is
// written, and a file of DIR is replaced only with --force: a user's own
// list and pictures are never lost to an extract into the wrong folder.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "fatal.h"
#include "output_file.h"
#include "text.h"
#include "unpack.h"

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

void write_whole(const std::string& path, const void* data, std::size_t size) {
    output_file output;
    std::FILE* file = output.open(path.c_str());
    if (!file) cannot("create", path, std::strerror(errno));
    if (std::fwrite(data, 1, size, file) != size || !output.commit()) cannot("write", path, std::strerror(errno));
}

// The names extract writes: the list first, as the file most likely to be
// someone's own, then the entries' files.
std::vector<std::string> names_written(const package_view& package) {
    std::vector<std::string> names = {"pictures.lst"};
    for (const package_entry& entry : package.entries) names.push_back(entry.name);
    return names;
}

// Stops when DIR holds an entry of a name extract writes, letter case aside
// (one file where names match so, as on Windows), naming the first.
void refuse_to_replace(const std::string& dir, const package_view& package) {
    std::vector<std::string> present;
    std::error_code error;
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error))
        present.push_back(entry->path().filename().string());
    std::string first;
    int in_the_way = 0;
    for (const std::string& name : names_written(package)) {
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

    if (!given.force) refuse_to_replace(dir, package.view);
    make_directory(dir);
    for (const package_entry& entry : package.view.entries)
        write_whole((fs::path(dir) / entry.name).string(), entry.file, static_cast<std::size_t>(entry.length));
    const std::string list = list_text(package.view);
    write_whole((fs::path(dir) / "pictures.lst").string(), list.data(), list.size());
    std::printf("%s: %zu picture files and pictures.lst written to %s\n", name, package.view.entries.size(),
                dir.c_str());
    return 0;
}
