/*
 * Reads a set's folder for building and reports what is wrong with it, each problem tied to a file
 * and a line, as an error or a warning. The reader class fills one set_sources through run(): it
 * reads pictures.lst into rows and keeps each row's line number, checks the rows, sorts the
 * problems found so far by line, then reads every picture's source once (a TGA file, or else a PNG
 * file converted in memory) and every mask's PCX file. read_pictures depends on the list and lines
 * that read_list fills, and on the record of files an earlier lgr made. The free functions at the
 * end word problems and summaries, and list the files the steps write.
 */
#include "set_sources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <string_view>

#include "byte_source.h"
#include "output_file.h"
#include "packer.h"
#include "pcx.h"
#include "pic8.h"
#include "platform.h"
#include "signature.h"
#include "strip_plan.h"
#include "tga.h"
#include "text.h"
#include "whole_file.h"

namespace fs = std::filesystem;

// The pixel budget is one strip row short of the strip's row limit, times the strip's width, less
// one; check_size and convert_png both refuse a picture over any of these three limits.
const picture_limits chain_limits{pic15_block_pixels, pic8_size_limit, (strip_height_limit - 1) * strip_width - 1};

namespace {

constexpr char list_name[] = "pictures.lst";
// read_up_to reads in pieces of 65536 bytes, so the buffer grows only as far as the file really
// goes.
constexpr std::size_t read_piece = 1 << 16;

std::string number(long long value) { return std::to_string(value); }

// plural(1, "byte", "bytes") gives "1 byte"; 0 and every other count take the second word, as in
// "0 bytes".
std::string plural(long long count, const char* one, const char* many) {
    return number(count) + " " + (count == 1 ? one : many);
}

// A file of the set opened for reading, looked up as the programs look it up
// (the exact name, else one that differs only in case).
struct set_file {
    // Null means reading failed, and error then holds the reason; the destructor closes the file
    // only when it is open.
    std::FILE* file = nullptr;  // null when it cannot be opened
    std::string shown;          // the path as shown, under the name found
    int error = 0;              // errno when it cannot be opened

    // When no entry matched, found is empty and the path falls back to dir / name, so the open
    // fails and the message shows the name asked for.
    set_file(const fs::path& dir, const fs::path& found, const std::string& name) {
        const fs::path path = found.empty() ? dir / name : found;
        shown = shown_path(dir, path.filename().string());
        file = platform::open_input(path.string().c_str());
        // errno is read straight after the open, before anything else can change it.
        error = file ? 0 : errno;
    }
    // Copying is deleted so that the FILE is closed exactly once, by the one owner.
    set_file(const set_file&) = delete;
    set_file& operator=(const set_file&) = delete;
    ~set_file() {
        if (file) std::fclose(file);
    }
};

// Why a file of the set cannot be opened, as the start of its message.
std::string open_failure(const set_file& file) {
    // EINVAL is taken to mean a pipe or a device; any other error is worded by strerror.
    switch (file.error) {
        case ENOENT: return "missing";
        case EISDIR: return "a directory, not a file";
        case EINVAL: return "not a regular file (a pipe, a device)";
        default: return std::string("cannot be read: ") + std::strerror(file.error);
    }
}

// Reads the rest of a file into bytes, at most limit of them (more tell
// that it is longer); false when a read fails.
bool read_up_to(std::FILE* file, std::size_t limit, std::vector<unsigned char>& bytes) {
    // Each pass grows bytes by one piece and shrinks it back to what fread gave. For a 100000-byte
    // file the first piece fills all 65536 bytes, and the second gets 34464 of 65536, which ends
    // the loop. A short read returns true at end of file and false on a read error; callers pass a
    // limit one above the most they take, so a longer file shows as size greater than that most.
    bytes.clear();
    while (bytes.size() < limit) {
        const std::size_t piece = std::min(read_piece, limit - bytes.size());
        const std::size_t at = bytes.size();
        bytes.resize(at + piece);
        const std::size_t got = std::fread(bytes.data() + at, 1, piece, file);
        bytes.resize(at + got);
        if (got < piece) return !std::ferror(file);
    }
    return true;
}

// What a list fault is, in the check's words, and what to do about it.
std::string list_fault_text(const list_fault& fault) {
    // The first "{}" in the advice takes the fault's detail in double quotes: with detail SKY,
    // "the name {} is too long" would read "the name "SKY" is too long".
    std::string text = list_status_message(fault.status).advice;
    if (const std::size_t at = text.find("{}"); at != std::string::npos)
        text.replace(at, 2, std::string("\"") + fault.detail + "\"");
    return text;
}

// A PNG file that has a NAME.tga beside it, and why it is not read.
enum class made_state : std::uint8_t {
    none,     // the TGA file is the user's (no line in the record)
    old,      // made by an earlier lgr, unchanged: removed after the build, the PNG read
    orphan,   // made by an earlier lgr, unchanged, its PNG gone: kept and read
    edited,   // made by an earlier lgr, changed since: the user's now
};

// Builds one set_sources. run moves it out, so each reader serves a single run.
class reader {
public:
    reader(const fs::path& dir, bool keep_pixels, const progress_function& progress)
        : names_(dir), keep_pixels_(keep_pixels), progress_(progress) {
        set_.dir = dir;
        // The list is allocated without throwing; run checks for null before anything reads it.
        set_.list.reset(new (std::nothrow) piclist(piclist::empty));
    }

    set_sources run() {
        // Without memory for the list, nothing else is read, and the result holds that one error.
        if (!set_.list) {
            set_.add(shown_path(set_.dir, list_name), 0, true, "not enough memory to read the list");
            return std::move(set_);
        }
        read_list();
        check_rows();
        std::stable_sort(set_.problems.begin(), set_.problems.end(),
                         [](const set_problem& a, const set_problem& b) { return a.line < b.line; });
        read_pictures();
        // Files left by earlier runs are sought among the names the steps write, which
        // outputs_of_the_steps derives from the list just read.
        set_.leftovers = leftover_temporaries(set_.dir, outputs_of_the_steps(*set_.list));
        return std::move(set_);
    }

private:
    void list_problem(int line, bool error, const std::string& text) { set_.add(set_.list_shown, line, error, text); }

    // ---- the list -----------------------------------------------------------

    void read_list() {
        // The list is looked up as the programs look it up: the exact name first, else one that
        // differs only in case.
        set_file list(set_.dir, names_.find(list_name), list_name);
        set_.list_shown = list.shown;
        if (!list.file) {
            const std::string what = open_failure(list);
            // A missing list gets advice to write one; any other failure only says that it must be
            // a readable file.
            list_problem(0, true,
                         list.error == ENOENT
                             ? what + ": the list of the set's pictures; write one (an empty file lists none but the "
                                      "25 every set holds)"
                             : what + ": the list of the set's pictures must be a file that can be read");
            return;
        }
        std::vector<unsigned char> text;
        // A limit of size_t(-1) reads the whole list.
        if (!read_up_to(list.file, static_cast<std::size_t>(-1), text)) {
            list_problem(0, true, std::string("cannot be read: ") + std::strerror(errno));
            return;
        }
        const text_mark mark = byte_order_mark(text);
        // UTF-16 stops the reading here: no rows are read, so check_rows and read_pictures see
        // only the pictures every set holds.
        if (mark == text_mark::utf16_le || mark == text_mark::utf16_be) {
            list_problem(1, true,
                         "the list is UTF-16 text, which the programs cannot read: save it as ANSI, ASCII or UTF-8 "
                         "without a byte-order mark");
            return;
        }
        // A UTF-8 mark is an error, but reading goes on past the mark, so the rows after it are
        // still checked.
        if (mark == text_mark::utf8)
            list_problem(1, true,
                         "the list starts with a UTF-8 byte-order mark (bytes EF BB BF), which the programs read as "
                         "part of the first name: save it without one (as ANSI, or UTF-8 without BOM)");
        byte_source in(std::span<const unsigned char>(text).subspan(byte_order_mark_size(mark)));
        read_rows(in);
    }

    // lines grows in step with the list, so lines[r] is the line of row r. A faulty row is
    // reported and reading goes on. An end with a nonzero ending line means an empty line cut the
    // list short.
    void read_rows(byte_source& in) {
        list_reader reader(in);
        list_row row;
        list_fault fault;
        for (;;) {
            const list_status status = reader.next(row, fault);
            if (status == list_status::row) {
                set_.lines.push_back(reader.line());
                set_.list->add(row);
            } else if (status != list_status::end) {
                list_problem(fault.line, true, list_fault_text(fault));
            } else {
                if (reader.ending_line() != 0) count_left_out(reader);
                return;
            }
        }
    }

    // The rows behind the line without a word that ended the list.
    void count_left_out(list_reader& reader) {
        // Reads on past the empty line that ended the list and counts every later row, faults
        // included. Further empty lines are stepped over, and counting stops at the real end or at
        // too_many_lines. Two rows behind the line give "the 2 rows after it"; none give no
        // message. This is a warning, shown on the ending line.
        const int ending = reader.ending_line();
        int left_out = 0;
        list_row row;
        list_fault fault;
        for (;;) {
            reader.read_on();
            const list_status status = reader.next(row, fault);
            if (status == list_status::end && reader.ending_line() != 0) continue;
            if (status == list_status::end || status == list_status::too_many_lines) break;
            ++left_out;
        }
        if (left_out == 0) return;
        list_problem(ending, false,
                     left_out == 1 ? "this empty line ends the list: the row after it is left out of the package; "
                                     "remove the line to keep it"
                                   : "this empty line ends the list: the " + number(left_out) +
                                         " rows after it are left out of the package; remove the line to keep them");
    }

    void check_rows() {
        // Rows are keyed by the lower-case name. A second row with the same key fails to insert
        // and is compared with the first by exact name: "sky" after "sky" is listed again, while
        // "SKY" after "Sky" differs only in case.
        std::map<std::string, std::size_t> first_row;  // by the name in lower case
        for (std::size_t r = 0; r < set_.lines.size(); ++r) {
            const list_row& row = set_.list->row(static_cast<int>(r));
            const int line = set_.lines[r];
            const std::string name = row.name;
            // check_pack_row judges whether the type and transparency fit together; a row that
            // fails is an error, though the remaining checks still run on it.
            if (const pack_status rule = check_pack_row(row.type, row.transparency); rule != pack_status::ok)
                list_problem(line, true, name + " is " + pack_status_message(rule).advice);
            // A row naming one of the 25 pictures, in any case, is only a warning.
            if (is_required(name.c_str()))
                list_problem(line, false,
                             name + " is one of the 25 pictures every package holds first: this row packs it a "
                                    "second time; remove the row");
            const auto [first, inserted] = first_row.emplace(lower_case(name.c_str()), r);
            if (inserted) continue;
            const std::string earlier = set_.list->row(static_cast<int>(first->second)).name;
            const std::string earlier_line = number(set_.lines[first->second]);
            if (earlier == name)
                list_problem(line, false,
                             name + " is listed again (first on line " + earlier_line +
                                 "): the package holds it twice; remove one of the rows");
            else
                list_problem(line, false,
                             name + " and " + earlier + " (line " + earlier_line +
                                 ") differ only in case: on Windows they name one file; rename one");
        }
        // Visiting positions must stay below visit_limit, and the rows follow the required
        // pictures. The first position too many is visit_limit - 1, which is row over - 1. With a
        // limit of 3000 and 25 required pictures, over is 2975, and the error lands on the line of
        // row 2974, at position 2999.
        if (visit_total(*set_.list) >= visit_limit) {
            const int over = visit_limit - required_pictures.count;  // the first row too many
            list_problem(set_.lines[static_cast<std::size_t>(over - 1)], true,
                         "the list holds " + number(set_.list->count) +
                             " rows: with the 25 pictures every set holds they must stay below 3000, or the "
                             "programs stop; leave out rows from here on");
        }
    }

    // Case is ignored, as it is when the folder is searched.
    static bool is_required(const char* name) {
        for (int i = 0; i < required_pictures.count; ++i) {
            if (same_nocase(name, required_pictures.name[i])) return true;
        }
        return false;
    }

    // ---- the pictures' files --------------------------------------------------

    // Every file the chain reads for the pictures, once each, in visiting
    // order: the source of every picture of the strip (rows whose names find
    // one file are one picture), the PCX file of every mask.
    void read_pictures() {
        // The record must be read first, because read_picture asks it whether a TGA file was made
        // by an earlier lgr.
        const piclist& list = *set_.list;
        set_.record = read_made_record(set_.dir);
        set_.picture_at.assign(static_cast<std::size_t>(visit_total(list)), -1);
        // The key of a name is the TGA entry it finds, else its PNG entry, else "missing " plus
        // the lower-case name. Names that find one file therefore become one picture, and a
        // missing name listed in two cases gives one error.
        std::vector<strip_source> sources = strip_sources(list, [this](const char* name) {
            const fs::path tga = names_.find(std::string(name) + ".tga");
            if (!tga.empty()) return tga.string();
            const fs::path png = names_.find(std::string(name) + ".png");
            return png.empty() ? "missing " + lower_case(name) : png.string();
        });
        // picture_at maps every position of a picture to its index. first_of marks only the
        // picture's first position, so each source is read once, on the line of its first row.
        std::vector<int> first_of(static_cast<std::size_t>(visit_total(list)), -1);
        for (std::size_t p = 0; p < sources.size(); ++p) {
            for (int position : sources[p].positions) set_.picture_at[static_cast<std::size_t>(position)] = static_cast<int>(p);
            first_of[static_cast<std::size_t>(sources[p].positions.front())] = static_cast<int>(p);
        }
        set_.pictures.resize(sources.size());
        // When the sizes already overflow the strip, pixels are not kept, but every file is still
        // read so that each one's problems are reported.
        if (!fit_the_strip(sources)) keep_pixels_ = false;
        set_.mask_at.assign(static_cast<std::size_t>(visit_total(list)), -1);
        // Masks that find one PCX file share one entry, which is read once; mask_at maps each mask
        // position to its index in set_.masks.
        std::map<std::string, int> masks;  // by the file a name finds
        const std::uint64_t total = static_cast<std::uint64_t>(visit_total(list));
        for (int position = 0; position < visit_total(list); ++position) {
            // Progress is reported before each position, and total of total once at the end.
            if (progress_) progress_({"reading", static_cast<std::uint64_t>(position), total});
            if (visit_type(list, position) == type_mask) {
                const std::string name = visit_name(list, position);
                const fs::path found = names_.find(name + ".pcx");
                const auto [at, added] = masks.emplace(found.empty() ? "missing " + lower_case(name.c_str()) : found.string(),
                                                       static_cast<int>(set_.masks.size()));
                if (added) read_mask(position, found);
                set_.mask_at[static_cast<std::size_t>(position)] = at->second;
                continue;
            }
            const int p = first_of[static_cast<std::size_t>(position)];
            // Later positions of a picture already read are marked -1 in first_of and are skipped.
            if (p < 0) continue;
            set_picture& picture = set_.pictures[static_cast<std::size_t>(p)];
            picture.source = std::move(sources[static_cast<std::size_t>(p)]);
            picture.line = set_.line_of(position);
            // The transparency of the picture's first row is passed on; read_tga_file uses it only
            // to word the advice about alpha.
            read_picture(picture, visit_transparency(list, position));
            // When pixels are not kept, each picture's pixels are dropped as soon as it is read,
            // so at most one picture's pixels are held at a time; its size stays recorded.
            if (!keep_pixels_) picture.pixels.reset();
        }
        if (progress_) progress_({"reading", total, total});
    }

    // Whether the pictures' sizes, as far as their headers tell them, leave
    // them room in the strip (each picture as often as it is listed): a set
    // that cannot be built is not held in memory.
    bool fit_the_strip(const std::vector<strip_source>& sources) const {
        // Sums width × height × the number of positions, in 64 bits so large pictures cannot
        // overflow. A 100 × 50 picture listed three times adds 15000. A file that is missing or
        // has an unreadable header adds nothing, so a fit is decided only on what the headers
        // tell.
        std::int64_t total = 0;
        for (const strip_source& source : sources) {
            std::int32_t width = 0, height = 0;
            const fs::path tga = names_.find(source.name + ".tga");
            const fs::path file = tga.empty() ? names_.find(source.name + ".png") : tga;
            if (file.empty() || !header_size(file, !tga.empty(), width, height)) continue;
            total += std::int64_t{width} * height * static_cast<std::int64_t>(source.positions.size());
        }
        return strip_height_of(total) <= strip_height_limit;
    }

    // Only the first 64 bytes are read, and the size is parsed from those by the TGA or the PNG
    // header.
    static bool header_size(const fs::path& file, bool tga, std::int32_t& width, std::int32_t& height) {
        unsigned char start[64];
        std::FILE* in = platform::open_input(file.string().c_str());
        if (!in) return false;
        const std::size_t got = std::fread(start, 1, sizeof start, in);
        std::fclose(in);
        return tga ? tga_size({start, got}, width, height) : png_size({start, got}, width, height);
    }

    // The source the chain reads a picture from: its TGA file, else its PNG
    // file converted.
    void read_picture(set_picture& picture, std::int32_t transparency) {
        // A name with neither file is an error, and the advice to remove the row is given only
        // when a row lists it. With only a PNG file, that file is converted. With a TGA file, the
        // record decides. An old TGA file is queued for removal and its PNG read instead.
        // Otherwise the TGA file is read, and a PNG beside a TGA file of the user's draws a
        // warning that it is ignored.
        const std::string& name = picture.source.name;
        const std::string who = " (" + named_by(picture.line) + ")";
        const fs::path tga = names_.find(name + ".tga");
        const fs::path png = names_.find(name + ".png");
        if (tga.empty() && png.empty()) {
            picture.shown = shown_path(set_.dir, name + ".tga");
            set_.add(picture.shown, 0, true,
                     "missing: put " + name + ".tga or " + name + ".png in the folder" +
                         (picture.line ? " or remove the row" : "") + who);
            return;
        }
        if (tga.empty()) {
            read_png(picture, png);
            return;
        }
        std::vector<unsigned char> bytes;
        const made_state made = made_by_an_earlier_lgr(tga, png, bytes, picture.line);
        if (made == made_state::old) {
            set_.made_to_remove.push_back(tga);
            read_png(picture, png);
            return;
        }
        const std::string tga_name = tga.filename().string();
        if (!png.empty() && made == made_state::none)
            set_.add(shown_path(set_.dir, png.filename().string()), 0, false,
                     "not read, since " + tga_name + " is there and lgr did not make it: remove " + tga_name +
                         " to build from this file" + who);
        // The TGA file is opened even when its bytes are already in memory, so that a file that
        // cannot be opened is still reported.
        set_file source(set_.dir, tga, tga_name);
        picture.file = tga;
        picture.shown = source.shown;
        if (!source.file) {
            set_.add(source.shown, 0, true,
                     open_failure(source) + ": the picture's TGA file must be a file lgrjoin can read" + who);
            return;
        }
        // bytes holds the whole file only when made_by_an_earlier_lgr read it for the fingerprint;
        // the pixels are then decoded from memory instead of being read a second time. png.empty()
        // tells read_tga_file whether the PNG name is free for the renaming hint.
        if (!bytes.empty()) {
            byte_source in(bytes);
            read_tga_file(picture, in, transparency, png.empty());
        } else {
            file_source in(source.file);
            read_tga_file(picture, in, transparency, png.empty());
        }
    }

    // Whether a NAME.tga is one an earlier lgr made of NAME.png (its bytes,
    // read for the fingerprint, are kept in bytes to be decoded from).
    made_state made_by_an_earlier_lgr(const fs::path& tga, const fs::path& png, std::vector<unsigned char>& bytes,
                                      int line) {
        // A TGA file without a line in the record, or one that cannot be read whole, counts as the
        // user's, and bytes is left empty.
        const std::string tga_name = tga.filename().string();
        if (!set_.record.find(tga_name) || !read_whole(tga.string().c_str(), bytes)) {
            bytes.clear();
            return made_state::none;
        }
        const std::string who = " (" + named_by(line) + ")";
        const std::string shown = shown_path(set_.dir, tga_name);
        set_.changed_record = true;
        // made_kept collects the TGA files that stay in the folder: edited ones, and ones whose
        // PNG is gone.
        if (!made_by_lgr(set_.record, tga_name, bytes) || png.empty()) set_.made_kept.push_back(tga_name);
        // A file whose bytes match none of its line's fingerprints was edited: it is read as it
        // is, with a warning naming the PNG it came from.
        if (!made_by_lgr(set_.record, tga_name, bytes)) {
            const made_file* made = set_.record.find(tga_name);
            set_.add(shown, 0, false,
                     "changed after an earlier lgr made it from " + made->source +
                         ": it is yours now and is read as it is (lgr build says so this once); remove it to "
                         "build from " + made->source + who);
            return made_state::edited;
        }
        if (png.empty()) {
            const made_file* made = set_.record.find(tga_name);
            set_.add(shown, 0, false,
                     "made by an earlier lgr from " + made->source +
                         ", which is gone: it is kept and read as a TGA file of yours" + who);
            return made_state::orphan;
        }
        return made_state::old;
    }

    // A PNG file, converted in memory by the rows that name the picture.
    void read_png(set_picture& picture, const fs::path& png) {
        // errno from read_whole tells why the read failed, and EINVAL or EISDIR are both worded as
        // not a regular file.
        const std::string png_name = png.filename().string();
        const std::string who = " (" + named_by(picture.line) + ")";
        picture.file = png;
        picture.shown = shown_path(set_.dir, png_name);
        std::vector<unsigned char> bytes;
        if (!read_whole(png.string().c_str(), bytes)) {
            const bool not_regular = errno == EINVAL || errno == EISDIR;
            set_.add(picture.shown, 0, true,
                     std::string("cannot be read: ") + (not_regular ? "not a regular file" : std::strerror(errno)) +
                         who);
            return;
        }
        std::int32_t width = 0, height = 0;
        // The header size is checked and recorded before conversion, so an oversized picture is
        // refused without being decoded. When the header cannot be read, convert_png reports it.
        if (png_size(bytes, width, height)) {
            if (!check_size(picture.shown, width, height, picture.line)) return;
            sized(picture, width, height);
        }
        const png_conversion conversion = convert_png(bytes, picture.source.rule, chain_limits);
        bytes = {};
        if (conversion.status != conversion_status::ok) {
            // The conversion's message starts with the PNG name, which the problem already names
            // as its file, so that name is stripped.
            set_.add(picture.shown, 0, true, without_name(conversion_problem(conversion, png_name), png_name) + who);
            return;
        }
        for (const std::string& warning : conversion_warnings(conversion, picture.source, png_name))
            set_.add(picture.shown, 0, false, without_name(warning, png_name));
        auto pixels = std::make_unique<pic15>();
        if (pixels->allocate(conversion.width, conversion.height) != tga_status::ok) {
            no_memory(picture.shown, picture.line);
            return;
        }
        // words holds the rows top first, width words each; row y starts at y × width and is
        // copied into the picture's row y.
        for (std::int32_t y = 0; y < conversion.height; ++y)
            std::copy_n(conversion.words.begin() + static_cast<std::ptrdiff_t>(y) * conversion.width,
                        conversion.width, pixels->row(y));
        picture.pixels = std::move(pixels);
    }

    // The size is recorded apart from the pixels, so it stays known when the pixels are dropped or
    // fail to load later.
    static void sized(set_picture& picture, std::int32_t width, std::int32_t height) {
        picture.width = width;
        picture.height = height;
        picture.sized = true;
    }

    // A message of png_source.h without the file name it starts with.
    static std::string without_name(const std::string& message, const std::string& name) {
        // With name SKY.png, "SKY.png: its top-left corner..." becomes "its top-left corner..."; a
        // message that does not start with "SKY.png: " comes back whole.
        const std::string start = name + ": ";
        return message.starts_with(start) ? message.substr(start.size()) : message;
    }

    void no_memory(const std::string& shown, int line) {
        set_.add(shown, 0, true, "not enough memory for its pixels: close other programs (" + named_by(line) + ")");
    }

    // A TGA file from where it starts: its form, its size and its pixels.
    // A PNG file under its name is told to take the PNG name where that
    // name is free.
    void read_tga_file(set_picture& picture, byte_source& in, std::int32_t transparency, bool png_free) {
        const std::string& shown = picture.shown;
        const int line = picture.line;
        // The header bytes are buffered first, so that a file of another format (PNG, PCX and the
        // like) is told apart by its start before it is parsed as a TGA file.
        in.fill(tga_header_size);
        if (const char* format = picture_format_of({in.window(), in.available()})) {
            set_.add(shown, 0, true,
                     std::string("a ") + format + " file, not a TGA file: " + (png_free ? png_hint(shown, format) : "") +
                         "convert it to a true-colour TGA file (" + named_by(line) + ")");
            return;
        }
        // When the file is shorter than the header, this is its whole length, which the too-short
        // message reports.
        const std::size_t size = in.available();
        tga_header header;
        const tga_status status = tga_read_header(in, header);
        if (status != tga_status::ok) {
            set_.add(shown, 0, true, tga_refusal(status, header, size) + " (" + named_by(line) + ")");
            return;
        }
        // The size is checked before any pixels are allocated, so a huge header takes no memory.
        if (!check_size(shown, header.width, header.height, line)) return;
        sized(picture, header.width, header.height);
        auto pixels = std::make_unique<pic15>();
        if (pixels->allocate(header.width, header.height) != tga_status::ok) {
            no_memory(shown, line);
            return;
        }
        tga_alpha_range alpha;
        const tga_status read = tga_read_pixels(in, header, pixels->rows(), &alpha);
        const std::string where = " (" + named_by(line) + ")";
        if (read == tga_status::packet_past_row) {
            set_.add(shown, 0, true,
                     "a run-length packet runs past the end of a row, which lgrjoin refuses: save the file again" +
                         where);
            return;
        }
        if (read != tga_status::ok) {
            set_.add(shown, 0, true, "the file ends inside its pixels: it is cut short; save it again" + where);
            return;
        }
        // Alpha that varies only draws a warning, because the chain ignores alpha; the advice
        // depends on the row's transparency.
        if (alpha.varies())
            set_.add(shown, 0, false,
                     "its alpha channel holds transparency (alpha " + number(alpha.least) + " to " +
                         number(alpha.greatest) + "), which the chain ignores: " + alpha_advice(transparency) + where);
        picture.pixels = std::move(pixels);
    }

    // A PNG file under a TGA file's name is read as it is once it has its
    // own name: "rename it to NAME.png, which lgr build converts, or ".
    static std::string png_hint(const std::string& shown, const char* format) {
        // Only a file that is really PNG gets the hint: "dir/SKY.tga" gives "rename it to SKY.png,
        // which lgr build converts, or ".
        if (std::string_view(format) != "PNG") return "";
        const std::string png_name = fs::path(shown).filename().replace_extension(".png").string();
        return "rename it to " + png_name + ", which lgr build converts, or ";
    }

    // Checked in order: a cut-short header (a 10-byte file reads "10 bytes long, too short..."),
    // then a form tga_refused_form names, then the bit depth, and otherwise a generic refusal.
    static std::string tga_refusal(tga_status status, const tga_header& header, std::size_t size) {
        const std::string save = ": save it as a true-colour TGA file of 24 or 32 bits";
        if (status == tga_status::header_cut_short)
            return plural(static_cast<long long>(size), "byte", "bytes") +
                   " long, too short for a TGA file, whose header alone is 18 bytes" + save;
        if (const char* form = tga_refused_form(status))
            return std::string("a ") + form + " TGA file (image type " + number(header.image_type) +
                   "), which lgrjoin refuses" + save;
        if (status == tga_status::unsupported_depth)
            return "a TGA file of " + plural(header.depth, "bit", "bits") + " per pixel, which lgrjoin refuses" + save;
        return "not a TGA file, nor of a format the check knows" + save;
    }

    // The sizes the chain takes (chain_limits): a picture over them is
    // refused before any storage is taken for it.
    bool check_size(const std::string& shown, std::int32_t width, std::int32_t height, int line) {
        // Checked in order: no pixels at all, then width, then height, then the total against the
        // strip's pixel budget; the first limit broken is the only one reported.
        const std::string size = number(width) + " x " + number(height) + " pixels";
        const std::string where = " (" + named_by(line) + ")";
        if (width == 0 || height == 0) {
            set_.add(shown, 0, true, size + ": a picture needs at least one pixel; save it again" + where);
            return false;
        }
        if (width > chain_limits.width) {
            set_.add(shown, 0, true,
                     size + ": lgrjoin takes pictures at most " + number(chain_limits.width) +
                         " pixels wide; make it narrower" + where);
            return false;
        }
        if (height > chain_limits.height) {
            set_.add(shown, 0, true,
                     size + ": lgrcut cuts pictures at most " + number(chain_limits.height) +
                         " pixels high; make it lower" + where);
            return false;
        }
        if (!chain_limits.admit(width, height)) {
            set_.add(shown, 0, true,
                     size + ": more than the " + number(chain_limits.pixels) +
                         " that fit the strip tmp.tga (at most 65535 rows of 2000); make it smaller" + where);
            return false;
        }
        return true;
    }

    // The four corner codes name their own corner; T0 asks for pure black, and any other code
    // counts as opaque.
    static std::string alpha_advice(std::int32_t transparency) {
        switch (transparency) {
            case transparency_tl:
            case transparency_tr:
            case transparency_bl:
            case transparency_br:
                return std::string("paint the transparent parts in the colour of its ") +
                       transparency_keyword(transparency) + " corner and save it without alpha";
            case transparency_t0: return "paint the transparent parts pure black (T0) and save it without alpha";
            default: return "the picture is opaque, so its transparent parts show their colours; save it without alpha";
        }
    }

    // The checks run in order, and the first that fails is the error: opening, reading, the
    // length, then the PCX form. A missing PCX beside a PNG of the same name adds a note that
    // masks' PNG files are not read.
    void read_mask(int position, const fs::path& found) {
        const char* name = visit_name(*set_.list, position);
        const int line = set_.line_of(position);
        set_mask mask;
        mask.line = line;
        set_file file(set_.dir, found, std::string(name) + ".pcx");
        mask.shown = file.shown;
        const std::string where = " (" + named_by(line) + " as a mask, whose PCX file is packed as it is)";
        const std::string form =
            ": save it as lgrcut writes PCX files: version 5, run-length, 8 bits per pixel in one plane, a "
            "256-colour palette at the end";
        if (!file.file) {
            std::string advice = file.error == ENOENT ? std::string("put ") + name + ".pcx in the folder"
                                                      : "the mask's PCX file must be a file lgrpack can read";
            const fs::path png = names_.find(std::string(name) + ".png");
            if (file.error == ENOENT && !png.empty()) advice += "; " + png.filename().string() + " is not read";
            set_.add(mask.shown, 0, true, open_failure(file) + ": " + advice + where);
        } else if (!read_up_to(file.file, entry_file_limit + 1u, mask.bytes)) {
            set_.add(mask.shown, 0, true, std::string("cannot be read: ") + std::strerror(errno) + where);
        } else if (const pack_status length = check_entry_length(mask.bytes.size()); length != pack_status::ok) {
            set_.add(mask.shown, 0, true,
                     length == pack_status::empty_file
                         ? "0 bytes, which lgrpack refuses" + form + where
                         : "longer than " + number(entry_file_limit) +
                               " bytes, which lgrpack refuses: make the mask smaller or simpler" + where);
        } else if (const std::string refusal = pcx_refusal(mask.bytes); !refusal.empty()) {
            set_.add(mask.shown, 0, true, refusal + form + where);
        } else {
            mask.usable = true;
        }
        // An unusable mask keeps no bytes but is still pushed, so the index masks.emplace handed
        // out matches its place in set_.masks.
        if (!mask.usable) mask.bytes = {};
        set_.masks.push_back(std::move(mask));
    }

    // What keeps a PCX file from being the form lgrcut writes; empty when
    // nothing does.
    static std::string pcx_refusal(const std::vector<unsigned char>& bytes) {
        // A file that picture_format_of cannot name goes on to the header check; only a named
        // format other than PCX is refused here.
        if (const char* format = picture_format_of(bytes); format && std::strcmp(format, "PCX") != 0)
            return std::string("a ") + format + " file, not a PCX file";
        byte_source in(bytes);
        pcx_header header;
        switch (pcx_read_header(in, header)) {
            case pcx_status::ok: break;
            case pcx_status::header_cut_short:
                return plural(static_cast<long long>(bytes.size()), "byte", "bytes") +
                       " long, too short for a PCX file, whose header alone is 128 bytes";
            case pcx_status::other_version: return "a PCX file of version " + number(header.version);
            case pcx_status::not_run_length: return "a PCX file without run-length encoding";
            case pcx_status::other_depth:
                return "a PCX file of " + plural(header.bits_per_pixel, "bit", "bits") + " per pixel";
            case pcx_status::other_planes: return "a PCX file of " + number(header.planes) + " planes";
            default: return "not a PCX file";
        }
        if (header.width() < 1 || header.height() < 1)
            return "a PCX file of " + number(header.width()) + " x " + number(header.height()) + " pixels";
        // Every row pointer aims at the same buffer: the rows are decoded only to prove that they
        // decode, and none is kept.
        std::vector<unsigned char> row(static_cast<std::size_t>(header.width()));
        const std::vector<unsigned char*> rows(static_cast<std::size_t>(header.height()), row.data());
        if (pcx_read_rows(in, header, rows.data()) != pcx_status::ok) return "its pixel rows end early";
        unsigned char palette[pcx_palette_size];
        // The palette is sought in the whole file, apart from the rows read before it.
        if (pcx_read_palette(bytes, palette) != pcx_status::ok) return "no 256-colour palette at its end";
        return {};
    }

    folder_names names_;
    bool keep_pixels_;
    const progress_function& progress_;
    set_sources set_;
};

}  // namespace

std::string named_by(int line) {
    if (line == 0) return "one of the 25 pictures every set holds";
    return "line " + number(line) + " of " + list_name + " lists it";
}

std::string shown_path(const fs::path& dir, const std::string& name) {
    // For the current folder only the bare name is shown.
    if (dir == fs::path(".")) return name;
    return (dir / name).string();
}

void set_sources::add(const std::string& file, int line, bool error, const std::string& text) {
    problems.push_back({file, line, error, text});
}

int set_sources::line_of(int position) const {
    // Positions below the count of required pictures are those pictures; the rest follow the rows
    // in order. With 25 required, position 27 is row 2, and lines[2] gives its line.
    if (position < required_pictures.count) return 0;
    return lines[static_cast<std::size_t>(position - required_pictures.count)];
}

int set_sources::errors() const {
    const auto is_error = [](const set_problem& problem) { return problem.error; };
    return static_cast<int>(std::count_if(problems.begin(), problems.end(), is_error));
}

// Every problem that is not an error counts as a warning.
int set_sources::warnings() const { return static_cast<int>(problems.size()) - errors(); }

set_sources read_set(const fs::path& dir, bool keep_pixels, const progress_function& progress) {
    return reader(dir, keep_pixels, progress).run();
}

std::string problem_line(const set_problem& problem) {
    // In the current folder a missing picture reads as "SKY.tga:0: error: missing: ...".
    return problem.file + ":" + number(problem.line) + (problem.error ? ": error: " : ": warning: ") + problem.text;
}

std::string check_summary(int errors, int warnings) {
    // (0, 1) gives "0 errors, 1 warning: the set can be built"; any error at all gives "cannot be
    // built".
    return plural(errors, "error", "errors") + ", " + plural(warnings, "warning", "warnings") +
           (errors ? ": the set cannot be built" : ": the set can be built");
}

std::vector<std::string> outputs_of_the_steps(const piclist& list) {
    // The fixed names are the strip, its PCX file, the package and the record. Each picture that
    // is not a mask adds NAME.pcx and NAME.tga, once per position, so a picture listed twice adds
    // them twice. A mask's NAME.pcx is its source and is left out.
    std::vector<std::string> outputs = {"tmp.tga", "tmp.pcx", "NONAME.LGR", made_record_name};
    for (int i = 0; i < visit_total(list); ++i) {
        const std::string name = visit_name(list, i);
        if (visit_type(list, i) != type_mask) outputs.push_back(name + ".pcx");
        if (visit_type(list, i) != type_mask) outputs.push_back(name + ".tga");
    }
    return outputs;
}
