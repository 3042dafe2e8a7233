// The whole chain: the example set, lgr build, and the classic route with
// ImageMagick as the colour reduction.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using lgrtest::lines;
using lgrtest::run_command;
using lgrtest::run_program;
using lgrtest::scratch_dir;

// Writes the example set into dir/name and returns its path.
fs::path example_set(const scratch_dir& dir, const std::string& name = "set") {
    // A helper that returns a value cannot use ASSERT, so a failed lgr example is only counted,
    // and the path under the scratch folder is returned all the same.
    auto result = run_program("lgr", dir.path(), {"example", name});
    EXPECT_EQ(result.status, 0) << result.err;
    return dir / name;
}

// Every entry is listed, files and folders alike, and the names are sorted. directory_iterator
// gives no set order, so only after sorting can two folders be compared as vectors.
std::vector<std::string> file_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two runs of lgr example, into the folders one and two, are compared name by name and then byte
// by byte.
TEST(example_set, is_the_same_every_time) {
    scratch_dir dir;
    const fs::path one = example_set(dir, "one");
    const fs::path two = example_set(dir, "two");
    const auto names = file_names(one);
    EXPECT_EQ(names.size(), 34u) << "31 TGA files, the mask's PCX file and the list";
    EXPECT_EQ(file_names(two), names);
    // The failure message names the file, so a mismatch shows which of the 34 files differs.
    for (const std::string& name : names)
        EXPECT_EQ(lgrtest::read_file(one / name), lgrtest::read_file(two / name)) << name;
}

// The whole chain runs in lgr's own process, and the package is all it
// writes in the set's folder.
TEST(build, turns_the_example_set_into_a_package_that_info_accepts) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    // The names before the build, so that afterwards the only change allowed is one added name,
    // NONAME.LGR.
    const auto before = file_names(set);
    auto built = run_program("lgr", dir.path(), {"build", "set"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const auto shown = lines(built.out);
    // Seven summary lines. Each is checked here only by its opening words; the figures that follow
    // are checked at 258 and 259 or in the next test.
    ASSERT_EQ(shown.size(), 7u) << built.out;
    const char* starts[] = {"package   " , "entries   32 (8 list rows)", "size      ",
                            "colours   256 of 256 used, 3 of them transparent", "error     largest ",
                            "pictures  mean MSE ", "as seen   "};
    // rfind with position 0 can only match at the start, so a result of 0 means the line starts
    // with the prefix. For example, "package   set/..." gives 0, and any other line gives npos.
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].rfind(starts[i], 0), 0u) << shown[i];
    // shown_path gives set/NONAME.LGR as lgr prints it, so the test holds wherever the path
    // separator differs.
    EXPECT_EQ(shown[0], "package   " + lgrtest::shown_path("set", "NONAME.LGR"));
    // The byte count in the size line must be the size of the file now on disk.
    EXPECT_EQ(shown[2], "size      " + std::to_string(fs::file_size(set / "NONAME.LGR")) + " bytes");
    // A clean build of the example set writes nothing to stderr.
    EXPECT_TRUE(built.err.empty()) << built.err;
    // The expected names are before plus NONAME.LGR, sorted again because file_names returns
    // sorted names.
    auto after = before;
    after.push_back("NONAME.LGR");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(file_names(set), after) << "nothing but the package is written";

    // info runs inside the set, so the package is named bare. Its entry count must match the 32 of
    // the build's second line.
    auto info = run_program("lgr", set, {"info", "NONAME.LGR"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("entries: 32"), std::string::npos) << info.out;
}

// The summary gives the figures of lgr reduce's report, as the game shows
// colours, and the three pictures of the largest error, then as people see
// them, and with --dither what dithering did.
TEST(build, sums_up_the_colour_error_as_lgr_reduce_reports_it) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    // --steps leaves the files of each step in the set, among them tmp.tga, which lgr reduce reads
    // next.
    auto built = run_program("lgr", dir.path(), {"build", "--steps", "set"});
    ASSERT_EQ(built.status, 0) << built.err;
    // lgr reduce on the same tmp.tga gives the reference report, written to again.pcx so that the
    // build's tmp.pcx stays.
    auto reduced = run_program("lgr", set, {"reduce", "tmp.tga", "again.pcx"});
    ASSERT_EQ(reduced.status, 0) << reduced.err;
    const auto report = lines(reduced.out);
    ASSERT_EQ(report.size(), 3u) << reduced.out;
    // largest and mse are read as doubles. PSNR is kept as text, so the build line is compared
    // with exactly what reduce printed.
    double largest = 0, mse = 0;
    char psnr[16] = "";
    // %*d fields are skipped and not counted, so 3 is the number of stored values. %15s leaves
    // room for the terminator in the 16-byte psnr buffer.
    ASSERT_EQ(std::sscanf(report[0].c_str(), "again.pcx: %*d x %*d, %*d colours (%*d transparent), MSE %lf, PSNR %15s dB, "
                                             "largest error %lf", &mse, psnr, &largest), 3) << report[0];
    // The values are printed again with %.2f, the form of the build's error line; an MSE read as
    // 3.5, for example, appears as 3.50.
    char expected[160];
    std::snprintf(expected, sizeof expected, "error     largest %.2f, MSE %.2f per channel, PSNR %s dB (as the game shows colours)",
                  largest, mse, psnr);
    const auto shown = lines(built.out);
    ASSERT_EQ(shown.size(), 7u) << built.out;
    EXPECT_EQ(shown[4], expected);
    // Everything from "mean" on in reduce's second line must follow "pictures  " in the build's
    // sixth line.
    const std::string pictures = report[1].substr(report[1].find("mean"));
    EXPECT_EQ(shown[5], "pictures  " + pictures);
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), ','), 3) << "the mean and three pictures";
    // "as seen: " is 9 characters long, hence substr(9) below.
    ASSERT_EQ(report[2].rfind("as seen: ", 0), 0u) << report[2];
    EXPECT_EQ(shown[6], "as seen   " + report[2].substr(9));

    // A second build over the same set, dithered, writes tmp.pcx and the other step files again.
    auto dithered = run_program("lgr", dir.path(), {"build", "--steps", "--dither", "set"});
    ASSERT_EQ(dithered.status, 0) << dithered.err;
    // With --dither, reduce's report gains a fourth line, and the build's summary gains an eighth.
    auto reduced_dithered = run_program("lgr", set, {"reduce", "--dither", "tmp.tga", "again.pcx"});
    const auto dither_report = lines(reduced_dithered.out);
    ASSERT_EQ(dither_report.size(), 4u) << reduced_dithered.out;
    // "dithered: " is 10 characters long, hence substr(10) at 307.
    ASSERT_EQ(dither_report[3].rfind("dithered: ", 0), 0u) << dither_report[3];
    const auto dither_shown = lines(dithered.out);
    ASSERT_EQ(dither_shown.size(), 8u) << dithered.out;
    EXPECT_EQ(dither_shown[7], "dithered  " + dither_report[3].substr(10));
    // tmp.pcx from the dithered build and again.pcx from reduce --dither come from the same
    // tmp.tga, so they must be equal byte for byte.
    EXPECT_EQ(lgrtest::read_file(set / "tmp.pcx"), lgrtest::read_file(set / "again.pcx"))
        << "lgr build dithers each picture as lgr reduce does";
}

// A set built with the palette of its own package, then with one picture
// more: the palette stays, and every picture that was there looks the same.
TEST(build, with_the_palette_of_a_package_adds_a_picture_without_changing_the_others) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    ASSERT_EQ(run_program("lgr", dir.path(), {"build", "set"}).status, 0);
    // The pictures of the first package as extract writes them are the reference for the second
    // build.
    ASSERT_EQ(run_program("lgr", dir.path(), {"extract", "set/NONAME.LGR", "before"}).status, 0);
    // The package is copied out of the set, because the next build writes set/NONAME.LGR again.
    // Its path is relative to dir, where lgr runs.
    fs::copy_file(set / "NONAME.LGR", dir / "old.lgr");

    // A copy of tree1.tga under a new name becomes the added picture, listed by the row appended
    // below.
    fs::copy_file(set / "tree1.tga", set / "extra.tga");
    // The temporary ofstream is closed at the end of the statement, so the row is on disk before
    // lgr runs.
    std::ofstream(set / "pictures.lst", std::ios::app) << "extra pict 400 G TL\n";
    auto built = run_program("lgr", dir.path(), {"build", "--palette", "old.lgr", "set"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    ASSERT_EQ(run_program("lgr", dir.path(), {"extract", "set/NONAME.LGR", "after"}).status, 0);
    // Every file extracted the first time must come back unchanged. pictures.lst is skipped
    // because it now has the extra row.
    for (const auto& entry : fs::directory_iterator(dir / "before")) {
        const std::string name = entry.path().filename().string();
        if (name == "pictures.lst") continue;
        EXPECT_EQ(lgrtest::read_file(entry.path()), lgrtest::read_file(dir / "after" / name)) << name;
    }
    // The new picture is in the second package as well.
    EXPECT_TRUE(fs::exists(dir / "after" / "extra.pcx"));
}

TEST(build, dithers_as_lgr_reduce_does) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    auto plain = run_program("lgr", dir.path(), {"build", "--steps", "set"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // tmp.pcx is read now, because the next build writes it over.
    const auto plain_pcx = lgrtest::read_file(set / "tmp.pcx");
    auto dithered = run_program("lgr", dir.path(), {"build", "--dither", "--steps", "set"});
    ASSERT_EQ(dithered.status, 0) << dithered.err;
    const auto dithered_pcx = lgrtest::read_file(set / "tmp.pcx");
    // reduce --dither by hand, on the tmp.tga the dithered build left, writes a separate file to
    // compare.
    ASSERT_EQ(run_program("lgr", set, {"reduce", "--dither", "tmp.tga", "by_hand.pcx"}).status, 0);
    // Dithering must change the result; otherwise the equality below would prove nothing about it.
    EXPECT_NE(dithered_pcx, plain_pcx);
    EXPECT_EQ(dithered_pcx, lgrtest::read_file(set / "by_hand.pcx"));
}

// The low two bits of a PCX file's palette bytes are lost on the way to the
// game: the reduction matches keys and colours on what is left, and writes
// the palette as the game shows it.
TEST(reduce, takes_the_palette_of_a_pcx_file_as_the_game_shows_it) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    ASSERT_EQ(run_program("lgr", dir.path(), {"build", "--steps", "set"}).status, 0);
    const auto searched = lgrtest::read_file(set / "tmp.pcx");
    // The last 768 bytes of the PCX file are its palette, 256 colours of 3 bytes each. Or-ing with
    // 3 sets the two low bits of each byte, so 0x40 becomes 0x43, a colour the game shows the
    // same.
    auto noisy = searched;
    for (std::size_t i = noisy.size() - 768; i < noisy.size(); ++i) noisy[i] = static_cast<unsigned char>(noisy[i] | 3);
    lgrtest::write_file(dir / "noisy.pcx", noisy);
    // The palette path is relative to the set, where reduce runs.
    auto again = run_program("lgr", set, {"reduce", "--palette", "../noisy.pcx", "tmp.tga", "again.pcx"});
    ASSERT_EQ(again.status, 0) << again.err;
    // The result equals tmp.pcx, palette included, so the low bits set at 357 are not in the
    // written palette.
    EXPECT_EQ(lgrtest::read_file(set / "again.pcx"), searched);
}

TEST(build, stops_before_its_first_step_on_a_palette_file_without_a_palette) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    // Text that is neither a PCX file nor a package, so no palette can be read from its end.
    dir.write("empty.pcx", std::string("not a picture"));
    // The --palette=FILE form of the option, with the file relative to dir.
    auto result = run_program("lgr", dir.path(), {"build", "--palette=empty.pcx", "set"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "lgr: empty.pcx: no 256-colour palette at its end (a PCX file or an LGR package)\n");
    // No tmp.tga means the build stopped before the step that joins the pictures.
    EXPECT_FALSE(fs::exists(set / "tmp.tga"));
}

// On a terminal one line shows how far the build has got, reading the
// pictures included, and is gone before the summary.
TEST(build, on_a_terminal_shows_how_far_it_has_got) {
    if (lgrtest::programs_run_through_launcher())
        GTEST_SKIP() << "the launcher's console (wine's) draws the screen with escape sequences of its own";
    scratch_dir dir;
    example_set(dir);
    int terminal;
    // forkpty gives the child a pseudo-terminal as its standard streams, so lgr sees a terminal.
    // The parent reads everything it writes through terminal.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves with _exit, so the parent's exit handlers and test state are not run a
        // second time. 127 marks a program that could not be started.
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        const std::string program = lgrtest::program_path("lgr");
        // execl takes its arguments as a variadic list, which must end with a null pointer cast to
        // char*.
        execl(program.c_str(), program.c_str(), "build", "set", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen;
    char buffer[256];
    // Reading stops once read returns 0 or -1, as it does after the child has closed its side of
    // the terminal.
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<std::size_t>(got));
    close(terminal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have exited normally with status 0. The captured screen is shown otherwise.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    // The \r sends the cursor back to the start of the line, so each new progress line is written
    // over the last one.
    EXPECT_NE(screen.find("\rreading [........................] 0 of 33, "), std::string::npos) << screen;
    // \x1b[K erases to the end of the line, so after \r the progress line is wiped before the
    // first summary line is written.
    EXPECT_NE(screen.find("\r\x1b[Kpackage   "), std::string::npos) << "cleared before the summary: " << screen;
}

TEST(build, gives_the_same_package_every_time) {
    scratch_dir dir;
    // Two example sets are built separately, each named by its folder from dir.
    for (const char* name : {"one", "two"}) {
        example_set(dir, name);
        ASSERT_EQ(run_program("lgr", dir.path(), {"build", name}).status, 0);
    }
    EXPECT_EQ(lgrtest::read_file(dir / "one" / "NONAME.LGR"), lgrtest::read_file(dir / "two" / "NONAME.LGR"));
}

TEST(build, extract_then_lgrpack_gives_the_same_package) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    // With no folder given, lgr builds the folder it runs in.
    ASSERT_EQ(run_program("lgr", set, {"build"}).status, 0) << "DIR defaults to the current directory";
    ASSERT_EQ(run_program("lgr", dir.path(), {"extract", "set/NONAME.LGR", "unpacked"}).status, 0);
    // lgrpack in the extracted folder must write the very same package, so extract gives lgrpack
    // everything it needs.
    auto packed = run_program("lgrpack", dir / "unpacked");
    ASSERT_EQ(packed.status, 0) << packed.out;
    EXPECT_EQ(lgrtest::read_file(dir / "unpacked" / "NONAME.LGR"), lgrtest::read_file(set / "NONAME.LGR"));
}

// The set is read and tried whole first: an error stops the build with every
// problem found and nothing written or removed.
TEST(build, writes_nothing_when_the_set_has_an_error) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    // Two errors of two kinds: tree2 is named by a row of the list, and Q2BODY is one of the
    // required pictures.
    fs::remove(set / "tree2.tga");
    fs::remove(set / "Q2BODY.tga");
    // A leftover of an interrupted run. On a set with errors it must stay, because nothing is
    // removed.
    lgrtest::write_file(set / "tmp.tga.tmp-a1B2c3", {'l', 'e', 'f', 't'});
    const auto before = file_names(set);
    auto result = run_program("lgr", dir.path(), {"build", "set"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(lines(result.err),
              (std::vector<std::string>{
                  lgrtest::shown_path("set", "Q2BODY.tga") +
                      ":0: error: missing: put Q2BODY.tga or Q2BODY.png in the folder (one of the 25 pictures every set holds)",
                  lgrtest::shown_path("set", "tree2.tga") +
                      ":0: error: missing: put tree2.tga or tree2.png in the folder or remove the row (line 2 of pictures.lst "
                      "lists it)",
                  "lgr: 2 errors, 0 warnings: the set cannot be built; nothing was written"}));
    // The leftover and the rest of the set are exactly as before.
    EXPECT_EQ(file_names(set), before) << "nothing was written or removed";
}

// Warnings are shown and the build goes on.
TEST(build, shows_the_warnings_of_the_check_and_goes_on) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    std::ofstream(set / "pictures.lst", std::ios::app) << "tree1 pict 300 S BL\r\n";
    auto built = run_program("lgr", dir.path(), {"build", "set"});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(lines(built.err), std::vector<std::string>{lgrtest::shown_path("set", "pictures.lst") +
                                                          ":9: warning: tree1 is listed again (first on line 1): the "
                                                          "package holds it twice; remove one of the rows"});
    // 33 entries: the 32 of the set and tree1 a second time.
    EXPECT_EQ(lines(built.out)[1], "entries   33 (9 list rows)");
}

// A package that cannot be written is named with the reason, and no
// temporary file stays.
TEST(build, names_the_package_it_cannot_write) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    // A folder that is not empty stands where the package goes, so it cannot be replaced by a
    // file.
    fs::create_directories(set / "NONAME.LGR" / "in the way");
    const auto before = file_names(set);
    auto result = run_program("lgr", dir.path(), {"build", "set"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(lines(result.err).size(), 1u) << result.err;
    EXPECT_EQ(lines(result.err)[0].rfind("lgr: cannot write " + lgrtest::shown_path("set", "NONAME.LGR") + ": ", 0), 0u)
        << result.err;
    // The same names as before, so no temporary file of the package stays.
    EXPECT_EQ(file_names(set), before);
}


TEST(build, a_folder_as_the_only_argument_is_built) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    // A folder given alone is built as if "build" came before it.
    auto built = run_program("lgr", dir.path(), {"set"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const auto shown = lines(built.out);
    ASSERT_GE(shown.size(), 1u) << built.out;
    EXPECT_EQ(shown[0].rfind("package   set", 0), 0u) << built.out;
    EXPECT_TRUE(fs::exists(set / "NONAME.LGR"));
    // A file, or a folder beside another word, is no command.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"set/pictures.lst"}, {"set", "set"}}) {
        auto refused = run_program("lgr", dir.path(), args);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, "lgr: unknown command '" + args[0] + "'; try 'lgr --help'\n");
    }
}

// Temporary files of every output the programs write, as killed runs leave
// them, go before the package is written; files of similar names stay.
TEST(build, removes_what_interrupted_runs_left_behind) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    // Each leftover is an output name followed by .tmp- and six characters; six of them give the
    // count at 509.
    const std::vector<std::string> leftovers = {"tmp.tga.tmp-a1B2c3", "tmp.pcx.tmp-XXXXXX", "Q1BODY.pcx.tmp-zzzzzz",
                                                "tree1.pcx.tmp-000000", "options.pcx.tmp-Opti00",
                                                "NONAME.LGR.tmp-Ab12Cd"};
    // These are kept: three characters instead of six, a suffix after the six, a file that is no
    // output, a mask's own file, and a name no row lists.
    const std::vector<std::string> kept = {"tmp.pcx.tmp-abc", "tree1.pcx.tmp-000000.bak", "notes.txt.tmp-abcdef",
                                           "hole.pcx.tmp-abcdef" /* a mask's file is the set's own */,
                                           "tree3.pcx.tmp-abcdef" /* no picture of the list */};
    for (const std::string& name : leftovers) lgrtest::write_file(set / name, {'l', 'e', 'f', 't'});
    for (const std::string& name : kept) lgrtest::write_file(set / name, {'k', 'e', 'p', 't'});

    auto built = run_program("lgr", dir.path(), {"build", "set"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const auto shown = lines(built.out);
    ASSERT_GE(shown.size(), 2u) << built.out;
    EXPECT_EQ(shown[0], "removed 6 temporary files left by interrupted runs");
    EXPECT_EQ(shown[1].rfind("package   ", 0), 0u) << shown[1];
    for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(set / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(set / name)) << name;

    // One leftover again gives the singular "file" in the message.
    lgrtest::write_file(set / "tmp.tga.tmp-a1B2c3", {'l', 'e', 'f', 't'});
    auto again = run_program("lgr", dir.path(), {"build", "set"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(lines(again.out)[0], "removed 1 temporary file left by interrupted runs");
}

TEST(build, refuses_a_missing_directory) {
    scratch_dir dir;
    auto result = run_program("lgr", dir.path(), {"build", "nowhere"});
    EXPECT_EQ(result.status, 1);
    // The directory is named as it was given, relative to dir.
    EXPECT_EQ(result.err, "lgr: no such directory: nowhere\n");
}

// Several folders: each built or checked with a result of its own, the
// status 1 when any failed; -q leaves the errors alone.
TEST(build, takes_several_folders_and_q) {
    scratch_dir dir;
    example_set(dir, "one");
    const fs::path two = example_set(dir, "two");
    fs::remove(two / "tree2.tga");
    // three does not exist: it is reported on stderr, and the status is 1 together with two's
    // error.
    auto checked = run_program("lgr", dir.path(), {"check", "one", "two", "three"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(lines(checked.out),
              (std::vector<std::string>{"one: 0 errors, 0 warnings: the set can be built",
                                        lgrtest::shown_path("two", "tree2.tga") +
                                            ":0: error: missing: put tree2.tga or tree2.png in the folder or remove the "
                                            "row (line 2 of pictures.lst lists it)",
                                        "two: 1 error, 0 warnings: the set cannot be built"}));
    EXPECT_EQ(checked.err, "lgr: no such directory: three\n");

    // -q empties stdout, but the errors still go to stderr.
    auto built = run_program("lgr", dir.path(), {"build", "-q", "one", "two"});
    EXPECT_EQ(built.status, 1);
    EXPECT_EQ(built.out, "");
    EXPECT_EQ(lines(built.err).back(), "lgr: two: 1 error, 0 warnings: the set cannot be built; nothing was written");
    // one is built although two failed; each folder is handled on its own.
    EXPECT_TRUE(fs::exists(dir / "one" / "NONAME.LGR"));
    EXPECT_FALSE(fs::exists(two / "NONAME.LGR"));

    // -o with two folders is a usage error, status 2.
    auto one_output = run_program("lgr", dir.path(), {"build", "-o", "x.lgr", "one", "two"});
    EXPECT_EQ(one_output.status, 2);
    EXPECT_EQ(one_output.err, "lgr: -o names one package: give one folder with it; try 'lgr help build'\n");
}

// --watch: after the first build, an edited picture is seen and the set
// built again, a line for each build; a failed build leaves the last
// package.
TEST(build, watch_builds_again_when_a_picture_changes) {
    if (lgrtest::programs_run_through_launcher()) GTEST_SKIP() << "the program is ended by a POSIX signal here";
    scratch_dir dir;
    const fs::path set = example_set(dir);
    const fs::path out = dir / "watch.out";
    const std::string program = lgrtest::program_path("lgr");
    // A plain fork without a terminal: the child's stdout goes to a file that the parent polls.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        // The reopened streams carry over execl, so lgr writes into watch.out.
        std::freopen(out.c_str(), "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(program.c_str(), program.c_str(), "build", "--watch", "set", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Polls up to 600 times at 50 ms, about 30 seconds, until text appears at least count times in
    // watch.out.
    const auto wait_for = [&](const std::string& text, int count) {
        for (int tries = 0; tries < 600; ++tries) {
            const auto bytes = fs::exists(out) ? lgrtest::read_file(out) : lgrtest::bytes{};
            const std::string shown(bytes.begin(), bytes.end());
            int found = 0;
            for (std::size_t at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1)) ++found;
            if (found >= count) return true;
            usleep(50000);
        }
        return false;
    };
    ASSERT_TRUE(wait_for("watching set for changes", 1));
    const auto first = lgrtest::read_file(set / "NONAME.LGR");

    auto tree = lgrtest::read_file(set / "tree1.tga");
    // Xor with 0x5A changes one byte and keeps the length, so the file is edited in place.
    tree[tree.size() / 2] ^= 0x5A;
    lgrtest::write_file(set / "tree1.tga", tree);
    EXPECT_TRUE(wait_for(" rebuilt " + lgrtest::shown_path("set", "NONAME.LGR") + ": 32 entries, ", 1));
    const auto second = lgrtest::read_file(set / "NONAME.LGR");
    EXPECT_NE(second, first);

    // Removing a listed picture makes the next build fail, and the previous package must stay.
    fs::remove(set / "tree2.tga");
    EXPECT_TRUE(wait_for(" not rebuilt: 1 error, 0 warnings: the set cannot be built; nothing was written", 1));
    EXPECT_EQ(lgrtest::read_file(set / "NONAME.LGR"), second) << "the last package stays";

    // SIGINT ends the watch. The child must have died by that signal rather than exiting normally.
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

// The classic route: the three programs by hand, ImageMagick between them.
TEST(classic_route, imagemagick_as_the_colour_reduction) {
    // convert is looked for at this fixed path, not through PATH.
    const char* convert = "/usr/bin/convert";
    if (!fs::exists(convert)) GTEST_SKIP() << "ImageMagick is not installed (" << convert << ")";
    scratch_dir dir;
    const fs::path set = example_set(dir);
    auto joined = run_program("lgrjoin", set);
    ASSERT_EQ(joined.out, "TMP.TGA is written!");
    ASSERT_EQ(joined.status, 0);
    // convert, without dithering and with at most 256 colours, takes the place of lgr reduce,
    // writing tmp.pcx for lgrcut.
    auto reduced = run_command(set, {convert, "tmp.tga", "-dither", "None", "-colors", "256", "tmp.pcx"});
    ASSERT_EQ(reduced.status, 0) << reduced.err;
    auto cut = run_program("lgrcut", set);
    // 32 PCX files, one for each entry of the package.
    EXPECT_EQ(lines(cut.out), (std::vector<std::string>{"32 PCX files are written!", "", "Press a key!"}));
    EXPECT_EQ(cut.status, 0);
    auto packed = run_program("lgrpack", set);
    EXPECT_EQ(lines(packed.out), (std::vector<std::string>{"LGR file is written: ", "NONAME.LGR", "Press a key!"}));
    // The package of the classic route must be accepted by lgr info.
    auto info = run_program("lgr", set, {"info", "NONAME.LGR"});
    EXPECT_EQ(info.status, 0) << info.err;
}

}  // namespace
