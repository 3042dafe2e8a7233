#include "output_file.h"

#include <atomic>
#include <cerrno>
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
    error_ = 0;
    refused_ = 0;
    temp_[0] = '\0';
    if (platform::is_standard_stream_name(target)) {
        stream_ = stdout;
    } else {
        const platform::output_kind kind = platform::open_output(target, target_, sizeof target_, &stream_);
        // A name that must not be replaced is refused where a rename that
        // failed would be, in commit(), so that the programs' messages stay
        // where they are; the temporary file stands beside the name.
        if (kind == platform::output_kind::refused) {
            refused_ = errno != 0 ? errno : EINVAL;
            const int length = std::snprintf(target_, sizeof target_, "%s", target);
            if (length < 0 || static_cast<std::size_t>(length) >= sizeof target_) {
                errno = ENAMETOOLONG;
                fail();
                return nullptr;
            }
        }
    }
    if (stream_) {
        platform::interrupts_held hold;
        file_ = platform::create_spool();
        if (!file_) {
            fail();
            close_stream();
        }
        return file_;
    }
    const int length = std::snprintf(temp_, sizeof temp_, "%s%.*sXXXXXX", target_,
                                     static_cast<int>(temp_marker.size()), temp_marker.data());
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof temp_) {
        temp_[0] = '\0';
        errno = ENAMETOOLONG;
        fail();
        return nullptr;
    }
    platform::on_interrupt(removal);
    platform::interrupts_held hold;
    file_ = platform::create_unique(temp_);
    if (file_) unfinished_outputs::add(this);
    else fail();
    return file_;
}

bool output_file::fail() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    return false;
}

bool output_file::write(const void* bytes, std::size_t count) {
    if (!file_) return false;
    errno = 0;
    return std::fwrite(bytes, 1, count, file_) == count || fail();
}

void output_file::close_stream() {
    if (stream_ && stream_ != stdout) std::fclose(stream_);
    stream_ = nullptr;
}

// The spooled bytes, from the start, into the stream.
bool output_file::copy_into_stream() {
    if (std::fseek(file_, 0, SEEK_SET) != 0) return fail();
    static unsigned char piece[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(piece, 1, sizeof piece, file_);
        if (got > 0 && std::fwrite(piece, 1, got, stream_) != got) return fail();
        if (got < sizeof piece) break;
    }
    if (std::ferror(file_) || std::fflush(stream_) != 0) return fail();
    return true;
}

bool output_file::commit() {
    if (!file_) return false;
    platform::interrupts_held hold;
    bool written = (std::fflush(file_) == 0 && !std::ferror(file_)) || fail();
    if (stream_) {
        written = written && copy_into_stream();
        std::fclose(file_);
        file_ = nullptr;
        if (stream_ != stdout && std::fclose(stream_) != 0) written = fail();
        stream_ = nullptr;
        return written;
    }
    written = (std::fclose(file_) == 0 || fail()) && written;
    file_ = nullptr;
    if (written && refused_ != 0) {
        errno = refused_;
        written = fail();
    }
    if (!written || !platform::replace_file(temp_, target_)) {
        if (written) fail();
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
    if (stream_) {
        close_stream();
        return;
    }
    std::remove(temp_);
    unfinished_outputs::remove(this);
}

bool output_is_standard_output(const char* name) { return platform::is_standard_output(name); }

void abandon_unfinished_outputs() {
    while (output_file* output = unfinished_outputs::first()) output->abandon();
}
