// Finding the temporary files that outputs of interrupted runs left behind.
// Kept apart from output_file.cpp, so that the programs that only write
// files link none of it.
#include <algorithm>

#include "output_file.h"

namespace fs = std::filesystem;

namespace {

bool is_letter_or_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool is_temporary_of(std::string_view file_name, std::string_view output_name) {
    if (file_name.size() != output_name.size() + temp_marker.size() + temp_suffix_length) return false;
    if (!file_name.starts_with(output_name)) return false;
    file_name.remove_prefix(output_name.size());
    if (!file_name.starts_with(temp_marker)) return false;
    file_name.remove_prefix(temp_marker.size());
    return std::all_of(file_name.begin(), file_name.end(), is_letter_or_digit);
}

std::vector<fs::path> leftover_temporaries(const fs::path& dir, const std::vector<std::string>& outputs) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
        if (!entry->is_regular_file(error)) continue;
        const std::string name = entry->path().filename().string();
        if (name.size() <= temp_marker.size() + temp_suffix_length) continue;
        // The output's name is everything before the marker and the suffix.
        const std::string_view output(name.data(), name.size() - temp_marker.size() - temp_suffix_length);
        const bool of_an_output = std::find(outputs.begin(), outputs.end(), output) != outputs.end();
        if (of_an_output && is_temporary_of(name, output)) found.push_back(entry->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}
