// The replaced global operator new and delete, in a real program.
#include <gtest/gtest.h>

#include <unistd.h>

#include "test_support.h"

namespace {

using lgrtest::scratch_dir;

// Runs the probe program in a child inside a fresh scratch directory, with "message.inf" only when
// marker is set, so that internal errors come out in the shown form rather than the hidden one. If
// execl returns, the probe could not be started, and the child leaves with 127 instead of running
// on as a copy of the test process.
lgrtest::run_result probe(const std::string& mode, bool marker) {
    scratch_dir dir;
    if (marker) dir.write("message.inf", "");
    return lgrtest::run_in_child(dir.path(), [&] {
        execl(PROBE_PATH, PROBE_PATH, mode.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    });
}

// The probe makes one nothrow single, one nothrow array, one plain array and one plain single
// allocation, so "live 4" shows that all four forms went through the table. "live 0" shows that
// their deletes did too.
TEST(tracked_new, every_form_of_new_and_delete_reaches_the_table) {
    auto result = probe("forms", false);
    EXPECT_EQ(result.out, "live 4\nlive 0\n");
    EXPECT_EQ(result.status, 0);
}

TEST(tracked_new, a_failed_request_gives_null_to_nothrow_callers_and_throws_otherwise) {
    auto result = probe("null", false);
    EXPECT_EQ(result.out, "null\nbad_alloc\n");
    EXPECT_EQ(result.status, 0);
}

TEST(tracked_new, misuse_ends_the_program_with_an_internal_error) {
    struct {
        const char* mode;
        const char* message;
    } cases[] = {{"zero", "void *operator new-ban size <= 0!"},
                 {"foreign", "void operator delete-ben nem talalja tombben ptr-t!"},
                 {"null-delete", "void operator delete-ben ptr == NULL!"}};
    for (const auto& c : cases) {
        auto shown = probe(c.mode, true);
        // The shown form is "message.inf accessed", an empty line, the message and "Press a key!".
        // Each mode is also run without the marker, where only the generic text may appear.
        EXPECT_EQ(shown.out, std::string("message.inf accessed\n\n") + c.message + "\nPress a key!\n") << c.mode;
        EXPECT_EQ(shown.status, 1) << c.mode;
        EXPECT_EQ(probe(c.mode, false).out, "Sorry, internal error.\nPress a key!\n") << c.mode;
    }
}

}  // namespace
