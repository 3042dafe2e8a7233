/*
 * Tracks what a body run under run_stoppable allocates and opens, so that a body stopped by a
 * thrown process_end can be cleaned up afterwards. Every operator new and delete goes through take
 * and give, and fopen and fclose go through the __wrap_ functions. While the recording flag is
 * set, each new block and file is entered in a malloc'd table, and each release takes it out
 * again. After a stop, run_stoppable frees whatever the tables still hold. The same file gives
 * fuzz targets finding, which aborts, and a scratch directory for input files.
 */
#include "stoppable.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

// The __real_ names reach the library's own fopen and fclose under the linker's wrap of those
// calls, so the wrappers below never call themselves.
extern "C" std::FILE* __real_fopen(const char* name, const char* mode);
extern "C" int __real_fclose(std::FILE* file);

namespace {

// A list kept in malloc'd memory, so that recording a block never calls the
// operator new that is recording it. Forgotten entries are zeroed, so that
// the leak checker sees no stale pointers in it.
template <typename T>
class raw_list {
public:
    std::size_t size() const { return count_; }
    T& operator[](std::size_t i) { return items_[i]; }

    void push(const T& item) {
        if (count_ == capacity_) {
            // Capacity doubles from 256 to 512, 1024 and so on; realloc carries the entries
            // already stored.
            const std::size_t grown = capacity_ ? capacity_ * 2 : 256;
            T* items = static_cast<T*>(std::realloc(items_, grown * sizeof(T)));
            if (!items) fuzz::finding("no memory for the table of a run's blocks and files");
            items_ = items;
            capacity_ = grown;
        }
        items_[count_++] = item;
    }

    // The last entry for which match is true, or size() when there is none.
    template <typename Match>
    std::size_t find_last(Match match) const {
        // Searches newest first; the loop runs i from count_ - 1 down to 0 and stops before
        // wrapping.
        for (std::size_t i = count_; i-- > 0;) {
            if (match(items_[i])) return i;
        }
        return count_;
    }

    void remove(std::size_t i) {
        // The last entry fills the hole, so order is not kept: with three entries, remove(0) moves
        // entry 2 to slot 0 and zeroes slot 2.
        items_[i] = items_[--count_];
        std::memset(&items_[count_], 0, sizeof(T));
    }

    void forget() {
        if (items_) std::memset(items_, 0, count_ * sizeof(T));
        count_ = 0;
    }

private:
    T* items_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

struct block {
    void* address;
    bool array;
};

bool recording = false;
raw_list<block> blocks;
raw_list<std::FILE*> files;

void* take(std::size_t size, bool array) {
    // Asking for at least one byte gives even new of size zero a distinct non-null address.
    void* address = std::malloc(size ? size : 1);
    // push grows the table with realloc, not new, so recording never re-enters this function.
    if (address && recording) blocks.push({address, array});
    return address;
}

void give(void* address, bool array) {
    if (!address) return;
    const std::size_t i = blocks.find_last([&](const block& b) { return b.address == address; });
    // Blocks taken while not recording are not in the table and are freed without the new/new[]
    // check.
    if (i < blocks.size()) {
        if (blocks[i].array != array)
            fuzz::finding(array ? "delete[] of a block from new" : "delete of a block from new[]");
        blocks.remove(i);
    }
    std::free(address);
}

void* take_or_throw(std::size_t size, bool array) {
    void* address = take(size, array);
    if (!address) throw std::bad_alloc();
    return address;
}

// What a stopped body leaves behind goes back here.
void release_leftovers() {
    // Files are closed before blocks are freed, and both tables are zeroed so no stale pointers
    // stay behind.
    for (std::size_t i = 0; i < files.size(); ++i) __real_fclose(files[i]);
    files.forget();
    for (std::size_t i = 0; i < blocks.size(); ++i) std::free(blocks[i].address);
    blocks.forget();
}

std::string scratch_dir;

void remove_scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir, ignored);
}

}  // namespace

extern "C" std::FILE* __wrap_fopen(const char* name, const char* mode) {
    std::FILE* file = __real_fopen(name, mode);
    if (file && recording) files.push(file);
    return file;
}

extern "C" int __wrap_fclose(std::FILE* file) {
    const std::size_t i = files.find_last([&](std::FILE* f) { return f == file; });
    if (i < files.size()) files.remove(i);
    return __real_fclose(file);
}

void* operator new(std::size_t size) { return take_or_throw(size, false); }
void* operator new[](std::size_t size) { return take_or_throw(size, true); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size, true); }
void operator delete(void* address) noexcept { give(address, false); }
void operator delete[](void* address) noexcept { give(address, true); }
void operator delete(void* address, std::size_t) noexcept { give(address, false); }
void operator delete[](void* address, std::size_t) noexcept { give(address, true); }
void operator delete(void* address, const std::nothrow_t&) noexcept { give(address, false); }
void operator delete[](void* address, const std::nothrow_t&) noexcept { give(address, true); }

namespace fuzz {

bool run_stoppable(const std::function<void()>& body) {
    recording = true;
    bool returned = true;
    try {
        body();
    } catch (const process_end&) {
        returned = false;
    }
    recording = false;
    // Only a stopped body has its leftovers released; its blocks and files were never given back.
    if (!returned) {
        release_leftovers();
        return false;
    }
    if (files.size() > 0) finding("a reader that returned left a file open");
    // Blocks still listed after a normal return are results the caller keeps, so they are only
    // dropped from the table, not freed.
    blocks.forget();
    return true;
}

void finding(const char* rule) {
    std::fprintf(stderr, "fuzz finding: %s\n", rule);
    std::fflush(stderr);
    // Aborting makes the fuzzer record the input as a crash.
    std::abort();
}

std::string scratch_path(const char* name) {
    if (scratch_dir.empty()) {
        // Files in memory when the system has a place for them: the inputs
        // are rewritten for every run. The first '.' of a path must be the
        // one of its ending (pic15::save and pic8::save look for it), so a
        // temporary directory with a '.' in its path is passed over.
        std::string base = std::filesystem::temp_directory_path().string();
        if (std::filesystem::is_directory("/dev/shm")) base = "/dev/shm";
        if (base.find('.') != std::string::npos) finding("the temporary directory's path holds a '.'");
        std::string pattern = base + "/lgr-fuzz-XXXXXX";
        // mkdtemp fills in the six X's of pattern in place.
        if (!mkdtemp(pattern.data())) finding("cannot make a scratch directory");
        scratch_dir = pattern;
        // Registered once, on the first call, because later calls find scratch_dir already set.
        std::atexit(remove_scratch_dir);
    }
    return scratch_dir + "/" + name;
}

std::string hold_input(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_path(name);
    // O_TRUNC makes a shorter input fully replace a longer one written earlier under the same
    // name.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) finding("cannot write the input file");
    std::size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked; the loop resumes from done until all size bytes
        // are written.
        const ssize_t written = write(fd, data + done, size - done);
        if (written <= 0) finding("cannot write the input file");
        done += static_cast<std::size_t>(written);
    }
    close(fd);
    return path;
}

}  // namespace fuzz
