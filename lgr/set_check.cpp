/*
 * Checks a picture set's folder before it is built and gathers every problem found as an error or
 * warning tied to a file and line. The internal checker runs in a fixed order. It reads
 * pictures.lst into rows and a piclist, then checks the rows against each other. Next it examines
 * each picture's source (a TGA file, or a PNG file to convert) and each mask's PCX file, keeping
 * per-position facts. Last, from those facts, it checks the joined strip's size and its count of
 * transparent colours. The free functions open set files under the spelling found on disk and
 * format the results.
 */
#include "set_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string_view>

#include "byte_source.h"
#include "fatal.h"
#include "output_file.h"
#include "whole_file.h"
#include "packer.h"
#include "pcx.h"
#include "pic15.h"
#include "pic8.h"
#include "platform.h"
#include "png_source.h"
#include "signature.h"
#include "strip_plan.h"
#include "tga.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

// The list's file name, opened in the set folder and quoted in messages.
constexpr char list_name[] = "pictures.lst";
// Largest single fread in read_up_to: 65536 bytes.
constexpr std::size_t read_piece = 1 << 16;

std::string number(long long value) { return std::to_string(value); }

// Only a count of exactly 1 takes the singular form, so 0 gives "0 errors" and 2 gives "2 errors".
std::string plural(long long count, const char* one, const char* many) {
    return number(count) + " " + (count == 1 ? one : many);
}

// Why a file of the set cannot be opened, as the start of its message.
std::string open_failure(const set_file& file) {
    // Turns the errno that open_set_file kept into words; unlisted codes fall back to strerror's
    // text.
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
    // The vector grows by up to read_piece bytes before each fread and shrinks back to what
    // arrived. For limit 65537, the first piece asks 65536 bytes and the second asks 1.
    bytes.clear();
    while (bytes.size() < limit) {
        const std::size_t piece = std::min(read_piece, limit - bytes.size());
        const std::size_t at = bytes.size();
        bytes.resize(at + piece);
        const std::size_t got = std::fread(bytes.data() + at, 1, piece, file);
        bytes.resize(at + got);
        // A short read ends the loop: end of file counts as success, and only a stream error
        // returns false.
        if (got < piece) return !std::ferror(file);
    }
    // Reaching limit stops without probing for more, so callers pass one more than they accept to
    // tell an over-long file.
    return true;
}

// What a list fault is, in the check's words, and what to do about it.
std::string list_fault_text(const list_fault& fault) {
    const std::string detail = std::string("\"") + fault.detail + "\"";
    // Each fault status gets its own wording and advice; the quoted detail is the offending text
    // of the line.
    switch (fault.status) {
        case list_status::extension_in_name:
            return "the name in " + detail + " holds a '.': write the name without an ending (SKY, not SKY.tga)";
        case list_status::separator_in_name:
            return "the name in " + detail + " holds '/', '\\' or ':': write the picture's name alone, no folder";
        case list_status::long_name:
            return "the name in " + detail + " is longer than 8 characters: shorten it (and its files' names)";
        case list_status::no_type:
            return detail + " has no type: add pict, text, mask or opti after the name";
        case list_status::bad_type:
            return detail + " has no type pict, text, mask or opti after the name: write one of them";
        case list_status::no_distance:
            return detail + " has no distance: add a number 0 to 999 after the type";
        case list_status::distance_unreadable:
            return "the distance " + detail + " is no number: write a number 0 to 999";
        case list_status::distance_out_of_range:
            return "the distance " + detail + " is outside 0 to 999: write a number 0 to 999";
        case list_status::no_cutting:
            return detail + " has no cutting: add G (ground), S (sky) or U (uncut) after the distance";
        case list_status::bad_cutting:
            return "the cutting in " + detail +
                   " starts with neither G, S nor U: write G (ground), S (sky) or U (uncut)";
        case list_status::bad_transparency:
            return "the transparency in " + detail +
                   " is none of TL, TR, BL, BR, NO, T0 (T and zero): write one of them, or none for TL";
        case list_status::too_many_lines:
            return "the list goes on past 2999 rows, and the programs stop at its 3000th: leave out rows";
        // The row and end statuses are not faults and, like any unlisted status, fall through to
        // list_status_text.
        case list_status::row:
        case list_status::end: break;
    }
    return list_status_text(fault.status);
}

// Where a picture comes from, for its files' messages.
std::string named_by(int line) {
    if (line == 0) return "one of the 25 pictures every set holds";
    return "line " + number(line) + " of " + list_name + " lists it";
}

// A row of the list and the line it stands on.
struct listed_row {
    list_row row;
    int line;
};

// What a check of one picture's TGA file found, for the checks of the set.
struct picture_facts {
    // Set only once check_tga_size has passed. It stays set even if reading the pixels then fails,
    // so the strip still counts this picture's size.
    bool sized = false;  // the size is known and within the programs' limits
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Indexed by transparency minus transparency_tl in count_keys, so the order must match the
    // TL..BR keywords.
    std::uint16_t corners[4] = {};  // TL, TR, BL, BR, bit 15 dropped

    // Widened to 64 bits before multiplying, so width times height cannot overflow 32 bits.
    std::int64_t pixels() const { return std::int64_t{width} * height; }
};

// Holds the state of one check of one folder. run reads it out by moving, so each checker serves a
// single run.
class checker {
public:
    explicit checker(const fs::path& dir) : dir_(dir) {
        // The list starts empty and receives every row as it is read; a failed allocation stops
        // the program with a user error.
        result_.list.reset(new (std::nothrow) piclist(piclist::empty));
        if (!result_.list) user_error("Not enough memory!");
    }

    set_check run() {
        read_list();
        check_rows();
        std::stable_sort(result_.problems.begin(), result_.problems.end(),
                         [](const set_problem& a, const set_problem& b) { return a.line < b.line; });
        check_pictures();
        check_strip();
        // The outputs the build steps write are passed with the folder to leftover_temporaries.
        result_.leftovers = leftover_temporaries(dir_, outputs_of_the_steps(*result_.list));
        return std::move(result_);
    }

private:
    void add(const std::string& file, int line, bool error, const std::string& text) {
        result_.problems.push_back({file, line, error, text});
    }
    // Problems of the list, and those of the set as a whole, are filed under the list's name as
    // shown.
    void list_problem(int line, bool error, const std::string& text) { add(list_shown_, line, error, text); }

    // ---- the list -----------------------------------------------------------

    void read_list() {
        set_file list;
        open_set_file(dir_, list_name, list);
        // Taken before the open is tested, so even a missing list is reported under the name shown
        // for it.
        list_shown_ = list.shown;
        if (!list.file) {
            const std::string what = open_failure(list);
            // Only a missing list gets the advice to write one: an empty list is valid and lists
            // just the 25 required pictures.
            list_problem(0, true,
                         list.error == ENOENT
                             ? what + ": the list of the set's pictures; write one (an empty file lists none but the "
                                      "25 every set holds)"
                             : what + ": the list of the set's pictures must be a file that can be read");
            return;
        }
        std::vector<unsigned char> text;
        // No size limit: the whole list is read into memory.
        if (!read_up_to(list.file, static_cast<std::size_t>(-1), text)) {
            list_problem(0, true, std::string("cannot be read: ") + std::strerror(errno));
            return;
        }
        const text_mark mark = byte_order_mark(text);
        // UTF-16 text cannot be read as rows at all, so checking the list stops here.
        if (mark == text_mark::utf16_le || mark == text_mark::utf16_be) {
            list_problem(1, true,
                         "the list is UTF-16 text, which the programs cannot read: save it as ANSI, ASCII or UTF-8 "
                         "without a byte-order mark");
            return;
        }
        // A UTF-8 mark is an error, but reading goes on after the mark so the rows are still
        // checked.
        if (mark == text_mark::utf8)
            list_problem(1, true,
                         "the list starts with a UTF-8 byte-order mark (bytes EF BB BF), which the programs read as "
                         "part of the first name: save it without one (as ANSI, or UTF-8 without BOM)");
        // Skips the mark's bytes, so the reader starts at the first name.
        byte_source in(std::span<const unsigned char>(text).subspan(byte_order_mark_size(mark)));
        read_rows(in);
    }

    // Reads rows until the end. Each row is kept with its line, added to the piclist and checked
    // for oddities (warnings). A fault is an error on its own line, and reading then continues. At
    // the end, an ending line other than 0 means an empty line cut the list short, so the rows
    // behind it are counted.
    void read_rows(byte_source& in) {
        list_reader reader(in);
        list_row row;
        list_fault fault;
        for (;;) {
            const list_status status = reader.next(row, fault);
            if (status == list_status::row) {
                rows_.push_back({row, reader.line()});
                result_.list->add(row);
                for (const list_oddity& oddity : list_line_oddities(reader.line_text()))
                    list_problem(reader.line(), false, describe(oddity));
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
        // read_on resumes past the line that ended the list. Each further row or fault counts as
        // left out, and further ending lines are stepped over. For rows A, an empty line, then B
        // and C, left_out is 2 and the warning on the empty line says 2 rows are left out.
        const int ending = reader.ending_line();
        int left_out = 0;
        list_row row;
        list_fault fault;
        for (;;) {
            reader.read_on();
            const list_status status = reader.next(row, fault);
            if (status == list_status::end && reader.ending_line() != 0) continue;
            // The end of the text, or the line limit, stops the count.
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

    // Checks rows against rules and each other. A pict row with transparency NO is an error. A row
    // naming a required picture, and any repeat of a name, are warnings. Repeats are found by
    // lower-case name and always compared with the first row holding that name, so a third SKY
    // still points at the first one's line.
    void check_rows() {
        std::map<std::string, std::size_t> first_row;  // by the name in lower case
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            const list_row& row = rows_[r].row;
            const int line = rows_[r].line;
            const std::string name = row.name;
            if (row.type == type_pict && row.transparency == transparency_no)
                list_problem(line, true,
                             name + " is a pict row with transparency NO, which lgrpack refuses: a pict picture must "
                                    "be transparent; write TL, TR, BL, BR or T0, or make it a text row");
            if (is_required(name.c_str()))
                list_problem(line, false,
                             name + " is one of the 25 pictures every package holds first: this row packs it a "
                                    "second time; remove the row");
            const auto [first, inserted] = first_row.emplace(lower_case(name.c_str()), r);
            if (inserted) continue;
            const std::string earlier = rows_[first->second].row.name;
            const std::string earlier_line = number(rows_[first->second].line);
            // Identical spelling means the same row twice; otherwise only the case differs, which
            // Windows treats as one file name.
            if (earlier == name)
                list_problem(line, false,
                             name + " is listed again (first on line " + earlier_line +
                                 "): the package holds it twice; remove one of the rows");
            else
                list_problem(line, false,
                             name + " and " + earlier + " (line " + earlier_line +
                                 ") differ only in case: on Windows they name one file; rename one");
        }
        if (visit_total(*result_.list) >= visit_limit) {
            // The row that first makes the visiting total reach visit_limit. For a limit of 3000
            // and 25 required pictures, over is 2975 and the error lands on the 2975th row, index
            // 2974.
            const int over = visit_limit - required_pictures.count;  // the first row too many
            list_problem(rows_[static_cast<std::size_t>(over - 1)].line, true,
                         "the list holds " + number(result_.list->count) +
                             " rows: with the 25 pictures every set holds they must stay below 3000, or the "
                             "programs stop; leave out rows from here on");
        }
    }

    // Case-insensitive, so sky matches a required SKY.
    static bool is_required(const char* name) {
        for (int i = 0; i < required_pictures.count; ++i) {
            if (same_nocase(name, required_pictures.name[i])) return true;
        }
        return false;
    }

    // The line of the list that names the picture at a position of the
    // visiting order; 0 for a required picture.
    int line_of(int position) const {
        if (position < required_pictures.count) return 0;
        return rows_[static_cast<std::size_t>(position - required_pictures.count)].line;
    }

    // ---- the pictures' files --------------------------------------------------

    // Every file the chain reads for the pictures, once each: the source of
    // every picture of the strip (names that differ only in case are one
    // picture, as on Windows), the PCX file of every mask.
    void check_pictures() {
        // The record of what lgr made and the folder's names are read once and shared by every
        // source check.
        const made_record record = read_made_record(dir_);
        const folder_names names(dir_);
        std::map<std::string, strip_source> sources;  // by the name in lower case
        // Sources are looked up by lower-case name, matching the cache below.
        for (strip_source& source : strip_sources(*result_.list)) sources.emplace(lower_case(source.name), source);
        std::map<std::string, picture_facts> checked;  // by the name in lower case
        // Masks are checked once per exact name. A mask position keeps default facts (not sized);
        // the strip checks skip masks.
        std::set<std::string> masks;
        facts_.resize(static_cast<std::size_t>(visit_total(*result_.list)));
        for (int position = 0; position < visit_total(*result_.list); ++position) {
            const char* name = visit_name(*result_.list, position);
            if (visit_type(*result_.list, position) == type_mask) {
                if (masks.insert(name).second) check_mask(name, line_of(position));
                continue;
            }
            const std::string key = lower_case(name);
            // The first position with a name is examined; later ones, in any case, copy its facts,
            // so each position in facts_ has facts.
            auto found = checked.find(key);
            if (found == checked.end()) {
                const picture_facts facts = check_source(sources.at(key), record, names, line_of(position),
                                                         visit_transparency(*result_.list, position));
                found = checked.emplace(key, facts).first;
            }
            facts_[static_cast<std::size_t>(position)] = found->second;
        }
    }

    // The source lgr build reads the picture from (png_source.h): a TGA file,
    // or the one a PNG file converts to.
    picture_facts check_source(const strip_source& picture, const made_record& record, const folder_names& names,
                               int line, std::int32_t transparency) {
        // Returns default facts (not sized) whenever the picture cannot be read, which makes
        // check_strip skip the strip estimate.
        picture_facts facts;
        const picture_source found = examine_source(dir_, picture, record, names);
        const std::string who = " (" + named_by(line) + ")";
        const std::string png = found.png.filename().string();
        const std::string tga = found.tga.filename().string();
        switch (found.state) {
            case source_state::missing:
                add(shown_path(dir_, picture.name + ".tga"), 0, true,
                    "missing: put " + picture.name + ".tga or " + picture.name + ".png in the folder" +
                        (line ? " or remove the row" : "") + who);
                return facts;
            case source_state::unreadable:
                add(shown_path(dir_, found.failed.filename().string()), 0, true, "cannot be read: " + found.problem + who);
                return facts;
            case source_state::to_make:
            // A PNG file that lgr build will convert is checked from the TGA bytes the conversion
            // gives, not from the folder.
            case source_state::to_remake: return check_conversion(picture, found, line, transparency);
            // A TGA file lgr did not make hides the PNG file, so only a warning is given and the
            // TGA file is checked.
            case source_state::tga_over_png:
                add(shown_path(dir_, png), 0, false,
                    "not read, since " + tga + " is there and lgr did not make it: remove " + tga +
                        " to build from this file" + who);
                break;
            // A TGA file changed after lgr made it is kept, so the warning names the PNG file as
            // unread and the TGA file is checked.
            case source_state::edited:
                add(shown_path(dir_, tga), 0, false,
                    "changed after lgr made it from " + png + ": it is kept as it is and " + png +
                        " is no longer read; remove " + tga + " to have it made again" + who);
                break;
            default: break;
        }
        set_file source;
        open_set_file(dir_, tga, source);
        if (!source.file) {
            add(source.shown, 0, true,
                open_failure(source) + ": the picture's TGA file must be a file lgrjoin can read" + who);
            return facts;
        }
        file_source in(source.file);
        // png_free is true only when no PNG file was found for the picture; only then may a rename
        // to NAME.png be suggested.
        check_tga(source.shown, in, line, transparency, found.png.empty(), facts);
        return facts;
    }

    // A PNG file lgr build will convert: what converting gives, and the TGA
    // file it makes, checked from memory.
    picture_facts check_conversion(const strip_source& picture, const picture_source& found, int line,
                                   std::int32_t transparency) {
        picture_facts facts;
        const std::string png = found.png.filename().string();
        const std::string who = " (" + named_by(line) + ")";
        const std::string shown = shown_path(dir_, png);
        // A failed conversion is an error and leaves the facts unsized; otherwise its warnings are
        // filed under the PNG file's shown path.
        if (found.conversion.status != conversion_status::ok) {
            add(shown, 0, true, without_name(conversion_problem(found.conversion, png), png) + who);
            return facts;
        }
        for (const std::string& warning : conversion_warnings(found.conversion, picture, png))
            add(shown, 0, false, without_name(warning, png));
        byte_source in(found.tga_bytes);
        check_tga(shown, in, line, transparency, false, facts);
        return facts;
    }

    // A message of png_source.h without the file name it starts with.
    static std::string without_name(const std::string& message, const std::string& name) {
        // For name SKY.png, "SKY.png: too wide" becomes "too wide"; a message without that start
        // is returned unchanged.
        const std::string start = name + ": ";
        return message.starts_with(start) ? message.substr(start.size()) : message;
    }

    // A TGA file from where it starts: its form, its size and its pixels.
    // A PNG file under its name is told to take the PNG name where that
    // name is free.
    void check_tga(const std::string& shown, byte_source& in, int line, std::int32_t transparency, bool png_free,
                   picture_facts& facts) {
        // Buffers a header's worth of bytes so the format sniffing and the header parse see the
        // same start.
        in.fill(tga_header_size);
        // A recognised signature of another format (PNG, PCX, ...) is refused before any TGA
        // parsing.
        if (const char* format = picture_format_of({in.window(), in.available()})) {
            add(shown, 0, true,
                std::string("a ") + format + " file, not a TGA file: " + (png_free ? png_hint(shown, format) : "") +
                    "convert it to a true-colour TGA file (" + named_by(line) + ")");
            return;
        }
        // The bytes buffered, so tga_refusal can tell an empty file (0) from one cut short.
        const std::size_t size = in.available();
        tga_header header;
        const tga_status status = tga_read_header(in, header);
        if (status != tga_status::ok) {
            add(shown, 0, true, tga_refusal(status, header, size) + " (" + named_by(line) + ")");
            return;
        }
        // Width and height enter the facts only once they pass the limits; a refusal leaves the
        // facts unsized.
        if (!check_tga_size(shown, header, line)) return;
        facts.width = header.width;
        facts.height = header.height;
        facts.sized = true;
        read_tga_pixels(shown, in, header, line, transparency, facts);
    }

    // A PNG file under a TGA file's name is read as it is once it has its
    // own name: "rename it to NAME.png, which lgr build converts, or ".
    static std::string png_hint(const std::string& shown, const char* format) {
        // Only a PNG file gains from a rename; shown SKY.tga suggests SKY.png.
        if (std::string_view(format) != "PNG") return "";
        const std::string png_name = fs::path(shown).filename().replace_extension(".png").string();
        return "rename it to " + png_name + ", which lgr build converts, or ";
    }

    static std::string tga_refusal(tga_status status, const tga_header& header, std::size_t size) {
        const std::string save = ": save it as a true-colour TGA file of 24 or 32 bits";
        // Skipping the first two characters drops the leading ": " so the advice reads as its own
        // sentence.
        if (size == 0) return empty_file_text("a TGA file", save.c_str() + 2);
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

    // Returns false when the picture cannot pass: zero width or height, a row wider than
    // pic15_rows takes, or a height past pic8_size_limit. Reading its pixels is then skipped.
    bool check_tga_size(const std::string& shown, const tga_header& header, int line) {
        const std::string size = number(header.width) + " x " + number(header.height) + " pixels";
        const std::string where = " (" + named_by(line) + ")";
        if (header.width == 0 || header.height == 0) {
            add(shown, 0, true, size + ": a picture needs at least one pixel; save it again" + where);
            return false;
        }
        if (!pic15_rows::row_fits(header.width)) {
            add(shown, 0, true,
                size + ": lgrjoin takes pictures at most " + number(pic15_block_pixels) +
                    " pixels wide; make it narrower" + where);
            return false;
        }
        if (header.height > pic8_size_limit) {
            add(shown, 0, true,
                size + ": lgrcut cuts pictures at most " + number(pic8_size_limit) + " pixels high; make it lower" +
                    where);
            return false;
        }
        return true;
    }

    // Reads every pixel into three rows of storage: the top row, the bottom
    // row and one for the rows between, so that the corners are kept.
    void read_tga_pixels(const std::string& shown, byte_source& in, const tga_header& header, int line,
                         std::int32_t transparency, picture_facts& facts) {
        const std::size_t width = header.width;
        // Only three rows are stored whatever the height, since just the four corner pixels are
        // kept.
        std::vector<std::uint16_t> storage(3 * width);
        // Every row starts on the shared third row, which the rows between overwrite in turn. The
        // last row is then pointed at the second row and the first at the first. For height 1 the
        // front assignment comes last, so the one row lands in storage[0] and serves as both top
        // and bottom.
        std::vector<std::uint16_t*> rows(header.height, storage.data() + 2 * width);
        rows.back() = storage.data() + width;
        rows.front() = storage.data();
        tga_alpha_range alpha;
        const tga_status status = tga_read_pixels(in, header, rows.data(), &alpha);
        const std::string where = " (" + named_by(line) + ")";
        // A packet running into the next row and a file ending early are reported apart; either
        // leaves the corners unset.
        if (status == tga_status::packet_past_row) {
            add(shown, 0, true,
                "a run-length packet runs past the end of a row, which lgrjoin refuses: save the file again" + where);
            return;
        }
        if (status != tga_status::ok) {
            add(shown, 0, true, "the file ends inside its pixels: it is cut short; save it again" + where);
            return;
        }
        const std::uint16_t* top = rows.front();
        const std::uint16_t* bottom = rows.back();
        // For width 1, a corner's left and right pixels are the same pixel.
        const std::uint16_t corners[4] = {top[0], top[width - 1], bottom[0], bottom[width - 1]};
        // Bit 15 is cleared so that only the 15 colour bits tell transparent colours apart in
        // count_keys.
        for (int c = 0; c < 4; ++c) facts.corners[c] = corners[c] & 0x7FFF;
        // Transparency held only in the alpha channel is lost in the chain, so a varying alpha
        // gets a warning with advice that suits the row's transparency.
        if (alpha.varies())
            add(shown, 0, false,
                "its alpha channel holds transparency (alpha " + number(alpha.least) + " to " +
                    number(alpha.greatest) + "), which the chain ignores: " + alpha_advice(transparency) + where);
    }

    // TL..BR advise painting in that corner's colour, T0 advises pure black, and any other
    // transparency (NO) is opaque.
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

    void check_mask(const char* name, int line) {
        set_file mask;
        open_set_file(dir_, std::string(name) + ".pcx", mask);
        // The ending notes that a mask is packed as its PCX file stands, with no conversion.
        const std::string where = " (" + named_by(line) + " as a mask, whose PCX file is packed as it is)";
        const std::string form =
            ": save it as lgrcut writes PCX files: version 5, run-length, 8 bits per pixel in one plane, a "
            "256-colour palette at the end";
        if (!mask.file) {
            std::string advice = mask.error == ENOENT ? std::string("put ") + name + ".pcx in the folder"
                                                      : "the mask's PCX file must be a file lgrpack can read";
            set_file png;
            open_set_file(dir_, std::string(name) + ".png", png);
            // A PNG file beside a missing mask is named as not read, since masks come only from
            // PCX files.
            if (mask.error == ENOENT && png.file) advice += "; " + fs::path(png.shown).filename().string() + " is not read";
            add(mask.shown, 0, true, open_failure(mask) + ": " + advice + where);
            return;
        }
        std::vector<unsigned char> bytes;
        // Reads one byte past entry_file_limit, so a longer file shows as too long without reading
        // all of it.
        if (!read_up_to(mask.file, entry_file_limit + 1u, bytes)) {
            add(mask.shown, 0, true, std::string("cannot be read: ") + std::strerror(errno) + where);
            return;
        }
        if (bytes.empty()) {
            add(mask.shown, 0, true, empty_file_text("a PCX file") + form + where);
            return;
        }
        if (bytes.size() > static_cast<std::size_t>(entry_file_limit)) {
            add(mask.shown, 0, true,
                "longer than " + number(entry_file_limit) +
                    " bytes, which lgrpack refuses: make the mask smaller or simpler" + where);
            return;
        }
        const std::string refusal = pcx_refusal(bytes);
        // An empty refusal means the file has the form lgrcut writes.
        if (!refusal.empty()) add(mask.shown, 0, true, refusal + form + where);
    }

    // What keeps a PCX file from being the form lgrcut writes; empty when
    // nothing does.
    static std::string pcx_refusal(const std::vector<unsigned char>& bytes) {
        // A file whose signature names another format is refused by that name; a PCX signature, or
        // none, goes on to the header.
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
        // Every row pointer shares one buffer, since the rows are decoded only to prove they are
        // complete, not to keep them.
        std::vector<unsigned char> row(static_cast<std::size_t>(header.width()));
        const std::vector<unsigned char*> rows(static_cast<std::size_t>(header.height()), row.data());
        if (pcx_read_rows(in, header, rows.data()) != pcx_status::ok) return "its pixel rows end early";
        unsigned char palette[pcx_palette_size];
        // The palette is looked for in the whole file's bytes.
        if (pcx_read_palette(bytes, palette) != pcx_status::ok) return "no 256-colour palette at its end";
        return {};
    }

    // ---- the set as a whole ---------------------------------------------------

    // The strip as lgrjoin lays it out: the pictures end to end in visiting
    // order, masks left out.
    void check_strip() {
        // Too many pictures were already reported by check_rows, so no strip is estimated.
        if (visit_total(*result_.list) >= visit_limit) return;
        std::int64_t total = 0;
        for (int position = 0; position < visit_total(*result_.list); ++position) {
            if (visit_type(*result_.list, position) == type_mask) continue;
            const picture_facts& facts = facts_[static_cast<std::size_t>(position)];
            // An unsized picture already has its own error; without its size the strip total is
            // unknown, so the set-wide checks stop.
            if (!facts.sized) return;
            total += facts.pixels();
        }
        // Too many pixels makes an error that names the picture from which they stop fitting; the
        // palette check is then skipped.
        if (strip_height_of(total) > strip_height_limit) {
            too_many_pixels(total);
            return;
        }
        // A header, then 2 bytes per pixel across strip_width columns and strip_height_of(total)
        // rows, widened before multiplying.
        result_.strip_bytes =
            tga_header_size + std::uintmax_t{2} * strip_width * static_cast<std::uintmax_t>(strip_height_of(total));
        count_keys();
    }

    void too_many_pixels(std::int64_t total) {
        // Pixels that fill the strip's rows but one, in 64 bits.
        const std::int64_t room = (strip_height_limit - 1) * strip_width;  // T / 2000 + 2 <= 65535
        std::string from;
        std::int64_t end = 0;
        for (int position = 0; position < visit_total(*result_.list); ++position) {
            if (visit_type(*result_.list, position) == type_mask) continue;
            end += facts_[static_cast<std::size_t>(position)].pixels();
            // The running total of non-mask pictures in visiting order; the picture that brings it
            // to room is named as the first that does not fit.
            if (end < room) continue;
            const int line = line_of(position);
            from = std::string(visit_name(*result_.list, position)) +
                   (line ? " (line " + number(line) + ")" : std::string());
            break;
        }
        add(list_shown_, 0, true,
            "the pictures hold " + number(total) + " pixels, more than the " + number(room - 1) +
                " that fit the strip tmp.tga (at most 65535 rows of 2000, padding behind the pictures included): "
                "those from " + from + " on do not fit; leave out pictures or make them smaller");
    }

    // Every transparent colour takes a palette entry of its own in lgr
    // reduce, and the other colours need one more.
    void count_keys() {
        // One key per distinct colour: each T0 picture adds black (0), each TL..BR picture adds
        // its corner's 15-bit colour, and NO adds none.
        std::set<std::uint16_t> keys;
        for (int position = 0; position < visit_total(*result_.list); ++position) {
            if (visit_type(*result_.list, position) == type_mask) continue;
            const picture_facts& facts = facts_[static_cast<std::size_t>(position)];
            const std::int32_t transparency = visit_transparency(*result_.list, position);
            if (transparency == transparency_t0) keys.insert(0);
            if (transparency >= transparency_tl && transparency <= transparency_br)
                keys.insert(facts.corners[transparency - transparency_tl]);
        }
        // 255 keys leave one entry of 256 for the other colours and pass; 256 or more are an
        // error.
        if (keys.size() < 256) return;
        add(list_shown_, 0, true,
            "the pictures name " + number(static_cast<long long>(keys.size())) +
                " different transparent colours (their TL, TR, BL or BR corners, black for T0): each takes a "
                "palette entry of its own, and the other colours need at least one more of the 256; give "
                "pictures the same transparent colour");
    }

    // The folder being checked, joined with every file name opened.
    fs::path dir_;
    set_check result_;
    // The list's name as found on disk, under which list and set-wide problems are filed.
    std::string list_shown_;
    // The list's rows in list order; line_of indexes them by visiting position.
    std::vector<listed_row> rows_;
    // Filled by check_pictures, one entry per visiting position, masks included as defaults.
    std::vector<picture_facts> facts_;  // by position in the visiting order
};

}  // namespace

// The set_file owns its FILE*, and closes it when the set_file goes away.
set_file::~set_file() {
    if (file) std::fclose(file);
}

std::string shown_path(const fs::path& dir, const std::string& name) {
    // In the current folder only the bare name is shown, so "SKY.tga" rather than "./SKY.tga".
    if (dir == fs::path(".")) return name;
    return (dir / name).string();
}

void open_set_file(const fs::path& dir, const std::string& name, set_file& opened) {
    const std::string path = (dir / name).string();
    char found[4096];
    // When find_name reports a match, its spelling is both shown and opened; otherwise the name as
    // asked is used.
    const bool exists = platform::find_name(path.c_str(), found, sizeof found);
    opened.shown = shown_path(dir, exists ? fs::path(found).filename().string() : name);
    opened.file = platform::open_input(exists ? found : path.c_str());
    // errno is kept right after the failed open, before later calls can change it.
    opened.error = opened.file ? 0 : errno;
}

int set_check::errors() const {
    const auto is_error = [](const set_problem& problem) { return problem.error; };
    return static_cast<int>(std::count_if(problems.begin(), problems.end(), is_error));
}

// Every problem that is not an error counts as a warning.
int set_check::warnings() const { return static_cast<int>(problems.size()) - errors(); }

// Each call checks the folder with a fresh checker.
set_check check_set(const fs::path& dir) { return checker(dir).run(); }

std::string problem_line(const set_problem& problem) {
    return problem.file + ":" + number(problem.line) + (problem.error ? ": error: " : ": warning: ") + problem.text;
}

// For 1 error and 0 warnings: "1 error, 0 warnings: the set cannot be built"; any error means the
// set cannot be built.
std::string check_summary(int errors, int warnings) {
    return plural(errors, "error", "errors") + ", " + plural(warnings, "warning", "warnings") +
           (errors ? ": the set cannot be built" : ": the set can be built");
}

// Names every file the build steps write. It has the three fixed outputs, the PNG conversions'
// outputs and a PCX file for each non-mask visiting position. A name visited twice appears twice.
std::vector<std::string> outputs_of_the_steps(const piclist& list) {
    std::vector<std::string> outputs = {"tmp.tga", "tmp.pcx", "NONAME.LGR"};
    for (const std::string& output : png_outputs(list)) outputs.push_back(output);
    for (int i = 0; i < visit_total(list); ++i) {
        if (visit_type(list, i) != type_mask) outputs.push_back(std::string(visit_name(list, i)) + ".pcx");
    }
    return outputs;
}
