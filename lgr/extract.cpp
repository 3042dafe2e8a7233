// lgr extract PACKAGE DIR: writes every entry's file and a "pictures.lst"
// into DIR, from which lgrpack run in DIR rebuilds the same package byte
// for byte. Everything is checked before the first byte is written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "commands.h"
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

}  // namespace

int run_extract(operands args) {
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
    std::printf("%s: %zu picture files and pictures.lst written to %s\n", name, package.view.entries.size(),
                dir.c_str());
    return 0;
}
