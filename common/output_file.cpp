#include "output_file.h"

#include <cstdio>

#include "platform.h"

namespace {

// The outputs open at this moment. A program writes one file at a time, so a
// few places are plenty.
output_file* unfinished[4];

void remember(output_file* output) {
    for (output_file*& place : unfinished) {
        if (!place) {
            place = output;
            return;
        }
    }
}

void forget(output_file* output) {
    for (output_file*& place : unfinished) {
        if (place == output) place = nullptr;
    }
}

}  // namespace

std::FILE* output_file::open(const char* target) {
    abandon();
    int length = std::snprintf(target_, sizeof target_, "%s", target);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof target_) return nullptr;
    file_ = platform::create_temp_beside(target, temp_, sizeof temp_);
    if (file_) remember(this);
    return file_;
}

bool output_file::commit() {
    if (!file_) return false;
    bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    written = std::fclose(file_) == 0 && written;
    file_ = nullptr;
    if (written && platform::replace_file(temp_, target_)) {
        forget(this);
        return true;
    }
    std::remove(temp_);
    forget(this);
    return false;
}

void output_file::abandon() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(temp_);
    forget(this);
}

void abandon_unfinished_outputs() {
    for (output_file* output : unfinished) {
        if (output) output->abandon();
    }
}
