// lgr: the toolchain's front-end. One subcommand per run:
//
//   lgr build [DIR]           run the whole chain: TGA pictures to a package
//   lgr reduce [IN] [OUT]     reduce the merger's strip to 256 colours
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

struct subcommand {
    const char* name;
    const char* synopsis;  // the operands, for the usage line
    int min_operands;
    int max_operands;
    int (*run)(operands args);
    const char* summary;
};

// One line per subcommand.
constexpr subcommand subcommands[] = {
    {"build", "[DIR]", 0, 1, run_build,
     "run lgrjoin, lgr reduce, lgrcut and lgrpack in DIR (default: here) and sum up the package"},
    {"reduce", "[IN.tga] [OUT.pcx]", 0, 2, run_reduce,
     "reduce the strip IN (default tmp.tga) to the 256-colour PCX file OUT (default tmp.pcx)"},
    {"info", "PACKAGE", 1, 1, run_info, "check a package and list its picture list and entries"},
    {"extract", "PACKAGE DIR", 2, 2, run_extract,
     "write every picture file and a pictures.lst from which lgrpack rebuilds the package"},
    {"example", "DIR", 1, 1, run_example, "write the bundled example graphics set into DIR"},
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

int run_subcommand(const subcommand& command, int argc, char** argv) {
    std::vector<const char*> words;
    bool options_end = false;
    for (int i = 0; i < argc; ++i) {
        if (!options_end && std::strcmp(argv[i], "--") == 0) {
            options_end = true;
        } else if (!options_end && is_help(argv[i])) {
            print_command_help(command);
            return 0;
        } else if (!options_end && is_option(argv[i])) {
            return usage_error("unknown option", argv[i]);
        } else {
            words.push_back(argv[i]);
        }
    }
    const int count = static_cast<int>(words.size());
    if (count < command.min_operands || count > command.max_operands) return usage_line(command.name, command.synopsis);
    return command.run(words);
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
