// lgr: the toolchain's front-end. One subcommand per run:
//
//   lgr build [DIR]           run the whole chain: TGA pictures to a package
//   lgr DIR                   the same as lgr build DIR
//   lgr check [DIR]           list every problem of a set before it is built
//   lgr reduce [IN] [OUT]     reduce the merger's strip to 256 colours
//                             (both with --dither and --palette FILE)
//   lgr info PACKAGE          check a package and list what it holds
//   lgr extract PACKAGE DIR   unpack a package into the files lgrpack needs
//                             (with --png, also every picture as PNG; with
//                             --force over files of the same names)
//   lgr show PACKAGE [OUT]    a contact sheet: one HTML page of the pictures
//   lgr example DIR           write the bundled example set
//   lgr help [COMMAND]        the same as --help
//
// Exit status: 0 on success, 1 when the work fails, 2 on bad usage.
//
// Started in a console window of its own (from Explorer on Windows: a
// double-click, or a folder dropped on its icon), lgr ends with "Press a
// key!" and waits, so the window stays open until the report is read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "platform.h"

namespace {

// The status of bad usage, apart from the 0 and 1 that the commands' run functions return; every
// usage message below returns it.
constexpr int status_usage = 2;

// The options of the subcommands: a word of its own, followed by its
// argument when it takes one ("--palette FILE" or "--palette=FILE").
enum option_bit : unsigned {
    // Each bit is a power of two, so a command's takes can hold several of them joined with |
    // (dither_option | palette_option is 3), and a test with & picks out one of them.
    dither_option = 1,
    palette_option = 2,
    png_option = 4,
    force_option = 8,
    output_option = 16,
    steps_option = 32,
    quiet_option = 64,
    verbose_option = 128,
    watch_option = 256,
};

// The options every command takes.
constexpr unsigned every_command = quiet_option | verbose_option;

// One option as the parser and the help both see it: find_option matches name and alias against
// the words, and print_command_help shows them as "-o, --output FILE".
struct option_spec {
    const char* name;
    const char* alias;  // a short name ("-o"), or null
    option_bit bit;
    const char* argument;  // null when it takes none
    const char* summary;
};

// Searched in this order by find_option and listed in this order in each command's help, where
// only the options the command takes, or every command takes, appear.
constexpr option_spec option_specs[] = {
    {"--dither", nullptr, dither_option, nullptr, "dither each picture where that brings it nearer as the eye sees it"},
    {"--palette", nullptr, palette_option, "FILE",
     "take the palette of FILE (a PCX file or an LGR package) instead of making one"},
    {"--png", nullptr, png_option, nullptr, "also write every picture as NAME.png, alpha 0 where the game draws nothing"},
    {"--force", nullptr, force_option, nullptr,
     "replace the files of the same names that DIR holds, keeping each as NAME~"},
    {"--output", "-o", output_option, "FILE", "write the package as FILE instead of DIR/NONAME.LGR"},
    {"--steps", nullptr, steps_option, nullptr,
     "also write the files of the four steps: tmp.tga, tmp.pcx and every NAME.pcx, in DIR"},
    {"--watch", nullptr, watch_option, nullptr,
     "then build again whenever pictures.lst or a picture changes, until Ctrl-C"},
    {"--quiet", "-q", quiet_option, nullptr, "print nothing but errors"},
    {"--verbose", "-v", verbose_option, nullptr, "also name every file as it is written"},
};

// A subcommand and its whole help, which "lgr help NAME" and "lgr NAME
// --help" print: the usage line, the summary, the text (what it does, reads
// and writes), the options it takes and those every command takes, what exit
// statuses 0 and 1 mean, and an example.
struct subcommand {
    const char* name;
    const char* synopsis;  // the operands, for the usage line
    // The operand bounds are checked only after every word has been read: build and check take 0
    // to 1000 folders, extract exactly 2, info and example exactly 1.
    int min_operands;
    int max_operands;
    unsigned takes;        // the option_bits it takes
    // Called with the words left when the options are taken out, in the order given, and the
    // options as parsed; what it returns is the exit status of lgr.
    int (*run)(operands args, const options& given);
    const char* summary;   // one line, also in the list of commands
    const char* text;
    // Printed before the line "  2  bad usage" that print_command_help adds for every command, so
    // these strings hold only 0 and 1.
    const char* statuses;  // lines "  0  ..." and "  1  ..."
    const char* example;
};

// The order here is the order of the command list in print_help; the operand bounds and takes of
// each command decide what run_subcommand accepts before run is called.
constexpr subcommand subcommands[] = {
    {"build", "[--dither] [--palette FILE] [-o FILE] [--steps] [--watch] [DIR...]", 0, 1000,
     dither_option | palette_option | output_option | steps_option | watch_option, run_build,
     "turn the set in DIR (default: here) into its package, DIR/NONAME.LGR, and sum it up",
     "lgr DIR, with a folder as the only argument, is the same as lgr build DIR.\n"
     "Several folders are built one after the other, each with its own result.\n"
     "The whole chain runs in this process: pictures.lst and every picture's file\n"
     "are read once (NAME.tga, else NAME.png converted in memory: its transparent\n"
     "pixels, alpha below half, take a colour no opaque pixel has, black for T0,\n"
     "and an opaque picture is laid over black), the pictures are reduced to 256\n"
     "colours (with the options given, as lgr reduce does), each is encoded as the\n"
     "PCX file lgrcut would cut, and the package is written as lgrpack writes it:\n"
     "byte for byte the package that lgrjoin, lgr reduce, lgrcut and lgrpack make.\n"
     "Nothing else is written, and nothing at all until every rule that could stop\n"
     "a step has been tried (the 2,000,000 bytes of lgrpack included): the set's\n"
     "problems go to standard error as lgr check shows them, and an error stops the\n"
     "build. It removes the temporary files that interrupted runs left beside the\n"
     "programs' outputs, and the NAME.tga files that an earlier lgr made of\n"
     "NAME.png files (recorded in lgr-made.txt) and nobody changed since; one\n"
     "changed since is yours, read as it is, and said so once. On a terminal one\n"
     "line shows how far it has got. Then the package: its entries and size, the\n"
     "palette colours used, the colour error as the game shows colours, the mean\n"
     "of the pictures' own errors with the three pictures of the largest error,\n"
     "the share of pixels plainly off as people see them with the picture where\n"
     "it is largest, and with --dither what dithering did (see lgr reduce).\n"
     "With --watch it then looks at DIR twice a second and builds again whenever\n"
     "pictures.lst or a picture's file changes, a line for each build, until\n"
     "Ctrl-C; a build that fails writes nothing, so the last package stays.\n"
     "\n"
     "reads:   DIR/pictures.lst, DIR/NAME.tga (else DIR/NAME.png), the mask\n"
     "         pictures' DIR/NAME.pcx, DIR/lgr-made.txt; FILE\n"
     "writes:  DIR/NONAME.LGR (or the -o FILE); with --steps also DIR/tmp.tga,\n"
     "         DIR/tmp.pcx and DIR/NAME.pcx\n",
     "  0  the package is written (of every DIR)\n"
     "  1  a set has an error, the palette FILE holds none, a file cannot be\n"
     "     written, or a DIR is missing\n",
     "lgr build --palette NONAME.LGR -o forest.lgr sets/forest"},
    {"check", "[DIR...]", 0, 1000, 0, run_check,
     "list every problem of the set in DIR (default: here) that lgr build would meet",
     "Runs the chain as lgr build runs it and writes nothing: reads pictures.lst\n"
     "and every file the chain reads, reduces the colours, encodes every picture\n"
     "and measures it against lgrpack's limit; goes on past every fault and\n"
     "prints each problem on a line of its own, the errors and warnings in one\n"
     "list, then a line that counts them (with several folders, after the\n"
     "folder's name). A set without errors builds. With -q only the errors.\n"
     "  FILE:LINE: error: what is wrong and what to do\n"
     "  FILE:LINE: warning: what is wrong and what to do\n"
     "LINE is the line of pictures.lst for a problem in the list, and 0 for a\n"
     "problem of another file (the message says which line lists the picture) or\n"
     "of the set as a whole. Errors, which stop lgr build: a file missing or\n"
     "unreadable; a picture that is no TGA file (PNG, JPEG, GIF, BMP and PCX are\n"
     "named) or of a form lgrjoin refuses (colour-mapped, grey, 8-bit, cut\n"
     "short); a picture or strip over the size limits; every fault of the list's\n"
     "rows; a byte-order mark; a pict row with transparency NO; a mask's PCX file\n"
     "that is missing, empty, too long or not of the form lgrcut writes; more\n"
     "transparent colours than the palette holds; a picture whose PCX file would\n"
     "be longer than the 2,000,000 bytes lgrpack packs. Warnings: an empty line\n"
     "that ends the list with rows after it; a name listed twice, or twice in\n"
     "different case; a required picture listed; a distance the programs read\n"
     "otherwise than it looks (33O as 33, 1e2 as 1, 0x10 as 0) and words behind a\n"
     "row, which are never read; transparency in the alpha channel of a 32-bit\n"
     "TGA file; temporary files of interrupted runs; a NAME.tga an earlier lgr\n"
     "made and the user changed since. A picture drawn as NAME.png is converted\n"
     "in memory as lgr build converts it, with the same errors and warnings.\n"
     "\n"
     "reads:   DIR/pictures.lst, DIR/NAME.tga (else DIR/NAME.png), DIR/lgr-made.txt,\n"
     "         the mask pictures' DIR/NAME.pcx\n"
     "writes:  nothing\n",
     "  0  the set can be built (warnings allowed), every set of several\n"
     "  1  an error was found, or a DIR is missing\n",
     "lgr check sets/forest"},
    {"reduce", "[--dither] [--palette FILE] [IN.tga] [OUT.pcx]", 0, 2, dither_option | palette_option, run_reduce,
     "reduce the strip IN (default tmp.tga) to the 256-colour PCX file OUT (default tmp.pcx)",
     "The colour step between lgrjoin and lgrcut. OUT has the size of IN and every\n"
     "pixel in place, and one palette matched to the colours as the game shows\n"
     "them and serving every picture, small ones too: as people see them, no\n"
     "picture keeps more than 10% of its pixels plainly off (an Oklab distance\n"
     "over 5 from its colour), nor a 95th percentile over 8, where the bulk of\n"
     "the pixels can spare the entries (at most 12% more error of all pixels).\n"
     "The transparent colour of every picture of pictures.lst (the colour of its\n"
     "TL, TR, BL or BR corner; pure black for T0) keeps a palette entry of its\n"
     "own that no other colour is mapped to. With --dither a picture is dithered\n"
     "only where that brings it nearer as the eye sees it (each pixel's 3 x 3\n"
     "mean): flat areas, flat and pixel art in at most 16 colours and pictures\n"
     "whose colours all have exact entries stay as they are; keys are never\n"
     "dithered. The same input always gives the same bytes. It prints one line\n"
     "on the strip, with a list one on the pictures, one as people see them\n"
     "and, with --dither, one on dithering:\n"
     "  OUT: W x H, N colours (K transparent), MSE m, PSNR p dB, largest error e\n"
     "  pictures: P, mean MSE m, largest MSE: NAME m, NAME m, NAME m\n"
     "  as seen: S% of pixels plainly off, most in NAME s% (95th percentile q)\n"
     "  dithered: D of P pictures, blurred error b (u undithered)\n"
     "OUT - writes the PCX file to standard output, and these lines then go to\n"
     "standard error.\n"
     "\n"
     "reads:   IN; pictures.lst and the headers of its NAME.tga files, when the\n"
     "         current folder holds a pictures.lst; FILE\n"
     "writes:  OUT\n",
     "  0  OUT is written\n"
     "  1  IN, pictures.lst or FILE cannot be read or breaks a rule, the palette of\n"
     "     FILE lacks a transparent colour, or OUT cannot be written\n",
     "lgr reduce --dither tmp.tga tmp.pcx"},
    {"info", "PACKAGE", 1, 1, 0, run_info,
     "check a package and list its picture list and entries",
     "Checks every rule of the package layout and lists the rows of its picture\n"
     "list and its entries, each with its file's length and picture size. A\n"
     "package that breaks a rule is named with the byte offset and the rule.\n"
     "PACKAGE - reads the package from standard input. With -q nothing is listed:\n"
     "the exit status alone says whether the package keeps every rule.\n"
     "\n"
     "reads:   PACKAGE\n"
     "writes:  nothing\n",
     "  0  the package keeps every rule\n"
     "  1  it cannot be read or breaks a rule\n",
     "lgr info NONAME.LGR"},
    {"extract", "[--png] [--force] PACKAGE DIR", 2, 2, png_option | force_option, run_extract,
     "write every picture file and a pictures.lst from which lgrpack rebuilds the package",
     "lgrpack run in DIR rebuilds the package byte for byte. DIR is made when\n"
     "missing. When DIR holds a file of a name extract writes (letter case\n"
     "aside), nothing is written and that file is named, unless --force is given:\n"
     "then each file it replaces is kept as NAME~ (a copy, as cp --backup makes;\n"
     "an older NAME~ goes), and the last line says how many.\n"
     "Packages with names that would leave DIR, and packages that no pictures.lst\n"
     "can reproduce, are refused before anything is written.\n"
     "With --png every picture is also written as NAME.png in palette colours:\n"
     "each entry as the game shows its colour, alpha 0 on the transparent entry\n"
     "alone (the index at the corner its row names, entry 0 for T0, none for NO\n"
     "and the pictures every set holds). lgr build reads those files back once\n"
     "the pictures of opti rows, which no package holds, are put back (a warning\n"
     "names each).\n"
     "\n"
     "reads:   PACKAGE\n"
     "writes:  DIR/NAME.pcx for every entry, DIR/pictures.lst; with --png\n"
     "         DIR/NAME.png for every entry that is a PCX picture\n",
     "  0  every file is written\n"
     "  1  the package cannot be read, breaks a rule or is refused, DIR holds a\n"
     "     file of a name it writes (without --force), or a file cannot be written\n",
     "lgr extract --png NONAME.LGR unpacked"},
    {"show", "PACKAGE [OUT.html]", 1, 2, 0, run_show,
     "write a contact sheet of the package: one HTML page of its palette and every picture",
     "The page needs no other file and opens in any browser. First an index:\n"
     "every entry as a thumbnail that links to it. Then the palette: every entry\n"
     "as a swatch with its index and its colour as the game shows it, the entries\n"
     "that are transparent in a picture and the unused ones marked. Then every\n"
     "entry: its picture, at 1x and enlarged when small, on a checkerboard where\n"
     "it is transparent, its name and size, and its row: type, distance, cutting\n"
     "and transparency. OUT is PACKAGE with the ending .html when it is not given.\n"
     "PACKAGE - reads standard input (OUT is then standard output when not\n"
     "given); OUT - writes the page to standard output and the line that sums it\n"
     "up to standard error.\n"
     "\n"
     "reads:   PACKAGE\n"
     "writes:  OUT\n",
     "  0  OUT is written\n"
     "  1  the package cannot be read or breaks a rule, or OUT cannot be written\n",
     "lgr show sets/forest/NONAME.LGR forest.html"},
    {"example", "DIR", 1, 1, 0, run_example,
     "write the bundled example graphics set into DIR",
     "The set is drawn by lgr itself and is the same every time: the 25 pictures\n"
     "every set holds, a few listed pictures with different transparencies, and a\n"
     "mask whose PCX file is supplied. DIR is made when missing.\n"
     "\n"
     "reads:   nothing\n"
     "writes:  DIR/pictures.lst, DIR/NAME.tga, the mask's DIR/NAME.pcx\n",
     "  0  the set is written\n"
     "  1  a file cannot be written\n",
     "lgr example forest && lgr build forest"},
};

// An exact, case-sensitive match: "Build" is no command. "help" is not in the table; main handles
// it before asking here.
const subcommand* find_subcommand(const char* name) {
    for (const subcommand& command : subcommands) {
        if (std::strcmp(command.name, name) == 0) return &command;
    }
    return nullptr;
}

// The general help: a usage line and summary for every command in the table, then help itself,
// which has no entry in it, and the rules every command shares.
void print_help() {
    std::printf("usage: lgr COMMAND [ARGUMENTS]\n"
                "       lgr DIR                  the same as lgr build DIR\n"
                "       lgr --help | --version\n\ncommands:\n");
    for (const subcommand& command : subcommands) {
        std::printf("  %s %s\n      %s\n", command.name, command.synopsis, command.summary);
    }
    std::printf("  help [COMMAND]\n      show this help, or the whole help of one command\n"
                "\nexit status: 0 done, 1 failed, 2 bad usage. An interrupted run (Ctrl-C, a\n"
                "closed window) removes its unfinished files and ends as interrupted programs do.\n"
                "\noutputs: a file appears only once complete, and only a regular file is ever\n"
                "replaced. A symbolic link is written through: the file it leads to gets the\n"
                "bytes and the link stays. A FIFO, a device, or - for standard output, is\n"
                "written as a stream. Every command takes -q (print nothing but errors) and\n"
                "-v (also name every file as it is written).\n");
}

// An option's name in a column of 16, or two spaces behind a longer one.
void print_option(const char* name, const char* summary) {
    // The width is 16 for a name shorter than 16 letters, else its length plus 2: "--dither" (8)
    // and "--palette FILE" (14) take 16, "-o, --output FILE" (17) takes 19, so its summary begins
    // two spaces behind it.
    std::printf("  %-*s%s\n", std::strlen(name) < 16 ? 16 : static_cast<int>(std::strlen(name)) + 2, name, summary);
}

// The summary is written without a full stop, which the format adds; text ends with a newline, so
// an empty line comes before "options:".
void print_command_help(const subcommand& command) {
    std::printf("usage: lgr %s %s\n%s.\n\n%s\noptions:\n", command.name, command.synopsis, command.summary,
                command.text);
    for (const option_spec& option : option_specs) {
        // An option another command takes is left out here, as find_option leaves it out, so the
        // help lists exactly what the command accepts.
        if (!((command.takes | every_command) & option.bit)) continue;
        // Builds "-o, --output FILE" from alias, name and argument; an option without an alias or
        // argument shows its name alone.
        const std::string name = (option.alias ? std::string(option.alias) + ", " : std::string()) + option.name +
                                 (option.argument ? std::string(" ") + option.argument : "");
        print_option(name.c_str(), option.summary);
    }
    print_option("-h, --help", "show this help");
    print_option("--", "end of the options: the words after it are operands");
    std::printf("\nexit status:\n%s  2  bad usage\n", command.statuses);
    std::printf("\nexample:\n  %s\n", command.example);
}

// Bad usage: one line on standard error, which ends with where the help is:
// the command's own help, or for a command not known the list of them.
std::string where_help_is(const char* command) {
    // With no command (null), bad usage points at the general help: "lgr help info" for the info
    // command, "lgr --help" otherwise.
    return command ? std::string("try 'lgr help ") + command + "'" : std::string("try 'lgr --help'");
}

// Gives one line such as "lgr: unknown option '--png'; try 'lgr help info'", and the status of bad
// usage for the caller to return.
int usage_error(const char* problem, const char* word, const char* command) {
    std::fprintf(stderr, "lgr: %s '%s'; %s\n", problem, word, where_help_is(command).c_str());
    return status_usage;
}

// Gives "lgr: usage: lgr info PACKAGE; try 'lgr help info'" when the operands are too few or too
// many.
int usage_line(const char* name, const char* synopsis, const char* command) {
    std::fprintf(stderr, "lgr: usage: lgr %s %s; %s\n", name, synopsis, where_help_is(command).c_str());
    return status_usage;
}

// Only these two exact words: "-help" or "--help=x" is not help but an option like any other.
bool is_help(const char* word) { return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0; }

// An option is a word starting with '-', other than "-" alone.
bool is_option(const char* word) { return word[0] == '-' && word[1] != '\0'; }

// The error_code overload: a word that names nothing, or a path that cannot be read, is simply not
// a directory, and nothing is thrown.
bool is_directory(const char* word) {
    std::error_code error;
    return std::filesystem::is_directory(word, error);
}

// The option the command takes that the word names, alone or as
// "NAME=ARGUMENT" (then value points at the argument); null for none.
const option_spec* find_option(const subcommand& command, const char* word, const char*& value) {
    // Options the command does not take are skipped, so "lgr info --png" finds nothing here and
    // becomes an unknown option.
    for (const option_spec& option : option_specs) {
        if (!((command.takes | every_command) & option.bit)) continue;
        // An alias matches only as the whole word: "-ofile" and "-o=file" match neither it nor a
        // name.
        if (option.alias && std::strcmp(word, option.alias) == 0) {
            value = nullptr;
            return &option;
        }
        const std::size_t length = std::strlen(option.name);
        // The name is matched as a prefix and then the next letter decides: "--pngx" goes on past
        // "--png", which has neither end nor '=' behind it, and so finds nothing.
        if (std::strncmp(word, option.name, length) != 0) continue;
        if (word[length] == '\0') {
            value = nullptr;
            return &option;
        }
        // Only an option with an argument takes "=": "--palette=pal.pcx" sets value to "pal.pcx",
        // while "--png=1" matches no option.
        if (word[length] == '=' && option.argument) {
            value = word + length + 1;
            return &option;
        }
    }
    return nullptr;
}

// Reads every word after the command once, options and operands mixed in any order; the operands
// are counted only at the end, and the command runs only when no word was refused.
int run_subcommand(const subcommand& command, int argc, char** argv) {
    std::vector<const char*> words;
    options given;
    bool options_end = false;
    for (int i = 0; i < argc; ++i) {
        const char* value = nullptr;
        const option_spec* option = nullptr;
        // Only the first "--" ends the options; a second one, read with options_end set, becomes
        // an operand.
        if (!options_end && std::strcmp(argv[i], "--") == 0) {
            options_end = true;
        } else if (!options_end && is_help(argv[i])) {
            print_command_help(command);
            return 0;
        } else if (!options_end && is_option(argv[i]) && !(option = find_option(command, argv[i], value))) {
            return usage_error("unknown option", argv[i], command.name);
        } else if (option) {
            // Without "=ARGUMENT" the next word is the argument, whatever it is: "-o -" gives "-"
            // as FILE, and the loop skips that word.
            if (option->argument && !value && i + 1 < argc) value = argv[++i];
            // "--palette" as the last word, or "--palette=" with nothing behind it, is bad usage;
            // the message names the long name, "--output" also for "-o".
            if (option->argument && (!value || !*value))
                return usage_error("missing FILE after the option", option->name, command.name);
            if (option->bit == dither_option) given.dither = true;
            // Given twice, the last --palette or -o counts; value points into argv, which lasts as
            // long as main.
            if (option->bit == palette_option) given.palette = value;
            if (option->bit == png_option) given.png = true;
            if (option->bit == force_option) given.force = true;
            if (option->bit == output_option) given.output = value;
            if (option->bit == steps_option) given.steps = true;
            if (option->bit == watch_option) given.watch = true;
            // Of -q and -v the one given last counts.
            if (option->bit == quiet_option) given.quiet = true, given.verbose = false;
            if (option->bit == verbose_option) given.verbose = true, given.quiet = false;
        } else {
            words.push_back(argv[i]);
        }
    }
    // Checked only after every word is read: "lgr info" reports the usage line rather than a
    // missing operand by name.
    const int count = static_cast<int>(words.size());
    if (count < command.min_operands || count > command.max_operands)
        return usage_line(command.name, command.synopsis, command.name);
    return command.run(words, given);
}

// argc and argv are the words after "help", "-h" or "--help": none gives the general help, one
// names the command whose whole help is printed.
int run_help(int argc, char** argv) {
    if (argc == 0) {
        print_help();
        return 0;
    }
    // "lgr help info extract" is bad usage, pointing at the general help since no single command
    // was asked for.
    if (argc > 1) return usage_line("help", "[COMMAND]", nullptr);
    const subcommand* command = find_subcommand(argv[0]);
    // "lgr help frob" answers "lgr: unknown command 'frob'; try 'lgr --help'" with status 2.
    if (!command) return usage_error("unknown command", argv[0], nullptr);
    print_command_help(*command);
    return 0;
}

// The last words in a console window of lgr's own, however lgr ends.
void press_a_key() {
    // The leading newline sets the line apart from the report above it.
    std::printf("\nPress a key!\n");
    platform::wait_key(true);
}

}  // namespace

int main(int argc, char** argv) {
    // Asked once, before any output, since both the wait at the end and the answer to a run
    // without words depend on it.
    const bool own_window = platform::console_opened_for_this_program();
    // Registered first, so every return from main below, and any exit, runs it, whichever status
    // the run ends with.
    if (own_window) std::atexit(press_a_key);
    // Started with no words: in its own window, as by a double-click, the general help is shown
    // with status 0 so that the window shows something to read; from a console it is bad usage.
    if (argc < 2) {
        if (!own_window) return usage_line("COMMAND", "[ARGUMENTS]", nullptr);
        print_help();
        return 0;
    }
    const char* first = argv[1];
    // "lgr --help info" and "lgr help info" both show the help of info, since run_help gets the
    // words after the first either way.
    if (is_help(first) || std::strcmp(first, "help") == 0) return run_help(argc - 2, argv + 2);
    if (std::strcmp(first, "--version") == 0) {
        std::printf("%s\n", LGR_VERSION_TEXT);
        return 0;
    }
    // Options come after the command: "lgr -q build" is refused here, since no other option is
    // known before a command.
    if (is_option(first)) return usage_error("unknown option", first, nullptr);
    // A command name wins over a folder of the same name in the current folder; the program name
    // and the command are skipped, so run_subcommand sees only their arguments.
    if (const subcommand* command = find_subcommand(first)) return run_subcommand(*command, argc - 2, argv + 2);
    // A folder as the only argument, as when one is dropped on lgr's icon.
    if (argc == 2 && is_directory(first)) return run_subcommand(*find_subcommand("build"), 1, argv + 1);
    // A word that is neither a command nor a folder, as "lgr frob", is bad usage pointing at the
    // general help.
    return usage_error("unknown command", first, nullptr);
}
