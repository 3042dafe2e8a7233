// lgr: the toolchain's front-end. One subcommand per run:
//
//   lgr build [DIR]           run the whole chain: TGA pictures to a package
//   lgr reduce [IN] [OUT]     reduce the merger's strip to 256 colours
//                             (both with --dither and --palette FILE)
//   lgr info PACKAGE          check a package and list what it holds
//   lgr extract PACKAGE DIR   unpack a package into the files lgrpack needs
//   lgr example DIR           write the bundled example set
//   lgr help [COMMAND]        the same as --help
//
// Exit status: 0 on success, 1 when the work fails, 2 on bad usage.
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands.h"

namespace {

constexpr int status_usage = 2;

// The options of the subcommands: a word of its own, followed by its
// argument when it takes one ("--palette FILE" or "--palette=FILE").
enum option_bit : unsigned { dither_option = 1, palette_option = 2 };

struct option_spec {
    const char* name;
    option_bit bit;
    const char* argument;  // null when it takes none
    const char* summary;
};

constexpr option_spec option_specs[] = {
    {"--dither", dither_option, nullptr, "diffuse the colour error inside each picture"},
    {"--palette", palette_option, "FILE",
     "take the palette of FILE (a PCX file or an LGR package) instead of making one"},
};

struct subcommand {
    const char* name;
    const char* synopsis;  // the operands, for the usage line
    int min_operands;
    int max_operands;
    unsigned takes;        // the option_bits it takes
    int (*run)(operands args, const options& given);
    const char* summary;
};

// One line per subcommand.
constexpr subcommand subcommands[] = {
    {"build", "[--dither] [--palette FILE] [DIR]", 0, 1, dither_option | palette_option, run_build,
     "run lgrjoin, lgr reduce, lgrcut and lgrpack in DIR (default: here) and sum up the package"},
    {"reduce", "[--dither] [--palette FILE] [IN.tga] [OUT.pcx]", 0, 2, dither_option | palette_option, run_reduce,
     "reduce the strip IN (default tmp.tga) to the 256-colour PCX file OUT (default tmp.pcx)"},
    {"info", "PACKAGE", 1, 1, 0, [](operands args, const options&) { return run_info(args); },
     "check a package and list its picture list and entries"},
    {"extract", "PACKAGE DIR", 2, 2, 0, [](operands args, const options&) { return run_extract(args); },
     "write every picture file and a pictures.lst from which lgrpack rebuilds the package"},
    {"example", "DIR", 1, 1, 0, [](operands args, const options&) { return run_example(args); },
     "write the bundled example graphics set into DIR"},
};

const subcommand* find_subcommand(const char* name) {
    for (const subcommand& command : subcommands) {
        if (std::strcmp(command.name, name) == 0) return &command;
    }
    return nullptr;
}

void print_help() {
    std::printf("usage: lgr COMMAND [ARGUMENTS]\n       lgr --help | --version\n\ncommands:\n");
    for (const subcommand& command : subcommands) {
        std::printf("  %s %s\n      %s\n", command.name, command.synopsis, command.summary);
    }
    std::printf("  help [COMMAND]\n      show this help, or the help of one command\n");
}

void print_command_help(const subcommand& command) {
    std::printf("usage: lgr %s %s\n%s\n", command.name, command.synopsis, command.summary);
    for (const option_spec& option : option_specs) {
        if (!(command.takes & option.bit)) continue;
        std::printf("  %s%s%s\n      %s\n", option.name, option.argument ? " " : "",
                    option.argument ? option.argument : "", option.summary);
    }
}

// Bad usage: one line on standard error.
int usage_error(const char* problem, const char* word) {
    std::fprintf(stderr, "lgr: %s '%s'; try 'lgr --help'\n", problem, word);
    return status_usage;
}

int usage_line(const char* name, const char* synopsis) {
    std::fprintf(stderr, "lgr: usage: lgr %s %s\n", name, synopsis);
    return status_usage;
}

bool is_help(const char* word) { return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0; }

// An option is a word starting with '-', other than "-" alone.
bool is_option(const char* word) { return word[0] == '-' && word[1] != '\0'; }

// The option the command takes that the word names, alone or as
// "NAME=ARGUMENT" (then value points at the argument); null for none.
const option_spec* find_option(const subcommand& command, const char* word, const char*& value) {
    for (const option_spec& option : option_specs) {
        if (!(command.takes & option.bit)) continue;
        const std::size_t length = std::strlen(option.name);
        if (std::strncmp(word, option.name, length) != 0) continue;
        if (word[length] == '\0') {
            value = nullptr;
            return &option;
        }
        if (word[length] == '=' && option.argument) {
            value = word + length + 1;
            return &option;
        }
    }
    return nullptr;
}

int run_subcommand(const subcommand& command, int argc, char** argv) {
    std::vector<const char*> words;
    options given;
    bool options_end = false;
    for (int i = 0; i < argc; ++i) {
        const char* value = nullptr;
        const option_spec* option = nullptr;
        if (!options_end && std::strcmp(argv[i], "--") == 0) {
            options_end = true;
        } else if (!options_end && is_help(argv[i])) {
            print_command_help(command);
            return 0;
        } else if (!options_end && is_option(argv[i]) && !(option = find_option(command, argv[i], value))) {
            return usage_error("unknown option", argv[i]);
        } else if (option) {
            if (option->argument && !value && i + 1 < argc) value = argv[++i];
            if (option->argument && (!value || !*value)) return usage_error("missing FILE after the option", option->name);
            if (option->bit == dither_option) given.dither = true;
            if (option->bit == palette_option) given.palette = value;
        } else {
            words.push_back(argv[i]);
        }
    }
    const int count = static_cast<int>(words.size());
    if (count < command.min_operands || count > command.max_operands) return usage_line(command.name, command.synopsis);
    return command.run(words, given);
}

int run_help(int argc, char** argv) {
    if (argc == 0) {
        print_help();
        return 0;
    }
    if (argc > 1) return usage_line("help", "[COMMAND]");
    const subcommand* command = find_subcommand(argv[0]);
    if (!command) return usage_error("unknown command", argv[0]);
    print_command_help(*command);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage_line("COMMAND", "[ARGUMENTS]");
    const char* first = argv[1];
    if (is_help(first) || std::strcmp(first, "help") == 0) return run_help(argc - 2, argv + 2);
    if (std::strcmp(first, "--version") == 0) {
        std::printf("%s\n", LGR_VERSION_TEXT);
        return 0;
    }
    if (is_option(first)) return usage_error("unknown option", first);
    const subcommand* command = find_subcommand(first);
    if (!command) return usage_error("unknown command", first);
    return run_subcommand(*command, argc - 2, argv + 2);
}
