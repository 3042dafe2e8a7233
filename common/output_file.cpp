#include "output_file.h"

#include <atomic>
#include <cstdio>

#include "platform.h"

// The outputs open at this moment, linked through the outputs themselves, so
// that no number of them is too many. The list changes only while interrupts
// are held; an interrupt walks it and removes each temporary file.
class unfinished_outputs {
public:
    static void add(output_file* output) {
        output->next_ = first_.load();
        first_.store(output);
    }

    static void remove(output_file* output) {
        output_file* before = nullptr;
        for (output_file* at = first_.load(); at; before = at, at = at->next_) {
            if (at != output) continue;
            if (before) before->next_ = at->next_;
            else first_.store(at->next_);
            return;
        }
    }

    static output_file* first() { return first_.load(); }

    // Safe in an interrupt: only reads the list and unlinks names.
    static void remove_files() {
        for (output_file* at = first_.load(); at; at = at->next_) platform::remove_file(at->temp_);
    }

private:
    static std::atomic<output_file*> first_;
};

std::atomic<output_file*> unfinished_outputs::first_{nullptr};

namespace {

platform::interrupt_cleanup removal{unfinished_outputs::remove_files};

}  // namespace

std::FILE* output_file::open(const char* target) {
    abandon();
    int length = std::snprintf(target_, sizeof target_, "%s", target);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof target_) return nullptr;
    length = std::snprintf(temp_, sizeof temp_, "%s%.*sXXXXXX", target, static_cast<int>(temp_marker.size()),
                           temp_marker.data());
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof temp_) return nullptr;
    platform::on_interrupt(removal);
    platform::interrupts_held hold;
    file_ = platform::create_unique(temp_);
    if (file_) unfinished_outputs::add(this);
    return file_;
}

bool output_file::commit() {
    if (!file_) return false;
    platform::interrupts_held hold;
    bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    written = std::fclose(file_) == 0 && written;
    file_ = nullptr;
    if (!written || !platform::replace_file(temp_, target_)) {
        std::remove(temp_);
        written = false;
    }
    unfinished_outputs::remove(this);
    return written;
}

void output_file::abandon() {
    if (!file_) return;
    platform::interrupts_held hold;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(temp_);
    unfinished_outputs::remove(this);
}

void abandon_unfinished_outputs() {
    while (output_file* output = unfinished_outputs::first()) output->abandon();
}
