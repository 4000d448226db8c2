// Cosmoria put into and taken out of the programs: list of ~/.xscreensaver: the text edits on a
// table of files as the settings program writes them and as people write them by hand, their
// properties on generated files and the fuzz corpus against the daemon's reading
// (tests/fuzz/xscreensaver_check.h), then the command on real files (missing, read-only, a
// link, a folder, one past the size bound, a signal in the middle of the write).
#include "platform/startup/xscreensaver_file.h"
#include "platform/core/testing.h"
#include "../fuzz/xscreensaver_check.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How the daemon's settings program writes the list: a line per entry continued with "\n\",
// disabled ones with "-", visuals before the command, a blank line to end it.
const std::string kWritten =
    "timeout:\t0:10:00\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "  GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "-\t\t\t\tpyro --root\t\t\t\t    \\n\\\n"
    "\n"
    "\n"
    "pointerPollTime:\t0:00:05\n";
// The text ends with a backslash and the letter n, the daemon's mark for the end of an entry, and
// has no line break of its own. Each expected text adds what follows it: a backslash and a newline
// where the list goes on, a bare newline where the list ends there.
const std::string kEntry = "\t\t\t\tcosmoria --root --defaults\t\t\t\t    \\n";

// One row of the Add table. The expected text is compared byte for byte, so tabs, blanks and line
// breaks around the list count as much as the words in it.
struct AddCase {
    const char* why;
    std::string before;
    ProgramsOutcome outcome;
    std::string after;  // the text Add gives
    // The entry's number in the list counted from 1, disabled entries included: after maze,
    // superquadrics and the disabled pyro the new one is 4. Rows without a list carry 0, which is
    // not compared.
    int position;
    // False on an Added row where Add also had to complete what was there, with the last entry's
    // missing \n or the file's missing newline, since Remove leaves that completion in place. On
    // rows with another outcome it is not looked at.
    bool roundTrip;     // Remove gives back `before`
};

// The first row has to stay first: the command tests below take kAddCases[0].after as the expected
// result of adding to kWritten, and as the starting text for removing.
const AddCase kAddCases[] = {
    {"as the settings program writes it: in before the blank line that ends the list", kWritten,
     ProgramsOutcome::Added,
     "timeout:\t0:10:00\n"
     "programs:\t\t\t\t\t\t\t\t      \\\n"
     "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
     "  GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
     "-\t\t\t\tpyro --root\t\t\t\t    \\n\\\n" +
         kEntry + "\\\n"
         "\n"
         "\n"
         "pointerPollTime:\t0:00:05\n",
     4, true},
    {"one line, its entry ended with \\n: the line goes on to the new one", "programs:\tmaze --root \\n\nlock:\tFalse\n",
     ProgramsOutcome::Added, "programs:\tmaze --root \\n\\\n" + kEntry + "\nlock:\tFalse\n", 2, true},
    {"continued with \\n\\ up to the end of the file", "lock:\tFalse\nprograms:\t\\\n\tmaze --root \\n\\\n",
     ProgramsOutcome::Added, "lock:\tFalse\nprograms:\t\\\n\tmaze --root \\n\\\n" + kEntry + "\\\n", 2, true},
    {"the last entry without its \\n: one is put after it", "programs: maze --root\n", ProgramsOutcome::Added,
     "programs: maze --root\\n\\\n" + kEntry + "\n", 2, false},
    {"an empty list", "programs:\nlock:\tFalse\n", ProgramsOutcome::Added,
     "programs:\\\n" + kEntry + "\nlock:\tFalse\n", 1, true},
    {"already there: nothing changes", "programs:\tcosmoria --root \\n\n", ProgramsOutcome::AlreadyThere,
     "programs:\tcosmoria --root \\n\n", 1, false},
    {"already there by path, with a visual, a name and options",
     "programs: \\\n  maze --root \\n\\\n  GL: \"Cosmoria\" /usr/bin/cosmoria --root --speed 5 \\n\\\n\n",
     ProgramsOutcome::AlreadyThere,
     "programs: \\\n  maze --root \\n\\\n  GL: \"Cosmoria\" /usr/bin/cosmoria --root --speed 5 \\n\\\n\n", 2, false},
    {"disabled by the user: stays disabled", "programs: \\\n  maze --root \\n\\\n-\t\tcosmoria --root \\n\\\n\n",
     ProgramsOutcome::AlreadyDisabled, "programs: \\\n  maze --root \\n\\\n-\t\tcosmoria --root \\n\\\n\n", 2, false},
    {"another program whose name starts with cosmoria is not Cosmoria",
     "programs:\tcosmoriax --root \\n\n", ProgramsOutcome::Added,
     "programs:\tcosmoriax --root \\n\\\n" + kEntry + "\n", 2, true},
    {"the last entry without its \\n, continued to the end of the file: it gets one, so that the new entry "
     "is not read as more of its words",
     "programs:\t\\\n\tmaze --root \\n\\\n\tpyro --root \\\n", ProgramsOutcome::Added,
     "programs:\t\\\n\tmaze --root \\n\\\n\tpyro --root \\n\\\n" + kEntry + "\\\n", 3, false},
    {"the last entry without its \\n before the blank line that ends the list",
     "programs:\t\\\n\tmaze --root \\n\\\n\tpyro --root \\\n\n", ProgramsOutcome::Added,
     "programs:\t\\\n\tmaze --root \\n\\\n\tpyro --root \\n\\\n" + kEntry + "\\\n\n", 3, false},
    {"a line ending in two backslashes goes on too: the cosmoria after it is one of maze's words",
     "programs: \\\n  maze --root \\\\\n  cosmoria --root \\n\\\n\n", ProgramsOutcome::Added,
     "programs: \\\n  maze --root \\\\\n  cosmoria --root \\n\\\n" + kEntry + "\\\n\n", 2, true},
    {"\\t is a tab to the daemon: the cosmoria after it is there",
     "programs: \\\n  maze \\n\\\n\\tcosmoria --root \\n\\\n\n", ProgramsOutcome::AlreadyThere,
     "programs: \\\n  maze \\n\\\n\\tcosmoria --root \\n\\\n\n", 2, false},
    {"the key in any case", "Programs: cosmoria --root \\n\n", ProgramsOutcome::AlreadyThere,
     "Programs: cosmoria --root \\n\n", 1, false},
    {"programs: twice: the daemon keeps the last", "programs: cosmoria --root \\n\nprograms: maze --root \\n\n",
     ProgramsOutcome::Added, "programs: cosmoria --root \\n\nprograms: maze --root \\n\\\n" + kEntry + "\n", 2, true},
    {"a blank before the colon makes a key the daemon does not know", "programs : cosmoria --root \\n\n",
     ProgramsOutcome::NoProgramsList, "programs : cosmoria --root \\n\n", 0, false},
    {"a file ending in \\n without a newline, which the daemon drops there: the list goes on to a new line",
     "programs: maze --root \\n", ProgramsOutcome::Added, "programs: maze --root \\n\\\n" + kEntry + "\n", 2, false},
    {"no programs: resource", "timeout:\t0:10:00\nlock:\tFalse\n", ProgramsOutcome::NoProgramsList,
     "timeout:\t0:10:00\nlock:\tFalse\n", 0, false},
    {"a 'programs:' inside another resource's continued value is not the list",
     "textLiteral: hello \\\nprograms: cosmoria --root\n", ProgramsOutcome::NoProgramsList,
     "textLiteral: hello \\\nprograms: cosmoria --root\n", 0, false},
};

// Runs each row through Add, a second Add, Remove and a third Add, so that the functions are
// checked against one another as well as against the table.
TEST(XscreensaverProgramsTest, AddOnTheTable) {
    for (const AddCase& c : kAddCases) {
        ProgramsEdit edit = AddToPrograms(c.before);
        EXPECT_EQ(edit.outcome, c.outcome) << c.why;
        EXPECT_EQ(edit.text, c.after) << c.why;
        if (c.outcome != ProgramsOutcome::NoProgramsList) {
            // The number is compared for entries found as well as for new ones, because the
            // command prints it in both cases ("already entry 1", "as entry 4").
            EXPECT_EQ(edit.position, c.position) << c.why;
        }
        // A second add changes nothing.
        ProgramsEdit again = AddToPrograms(edit.text);
        // Holds for every outcome: a text without a list or with a disabled entry has to come
        // through the second call unchanged too.
        EXPECT_EQ(again.text, edit.text) << c.why;
        if (edit.outcome == ProgramsOutcome::Added) {
            // The second Add must recognise the entry the first one wrote, at the number the first
            // one gave. If Add wrote something its own search did not match, repeated runs would
            // pile up entries.
            EXPECT_EQ(again.outcome, ProgramsOutcome::AlreadyThere) << c.why;
            EXPECT_EQ(again.position, c.position) << c.why;
            ProgramsEdit removed = RemoveFromPrograms(edit.text);
            EXPECT_EQ(removed.outcome, ProgramsOutcome::Removed) << c.why;
            if (c.roundTrip) {
                // Add may have put a continuation backslash on the line before its entry, and this
                // comparison requires Remove to take that back as well. With "programs:" alone,
                // Add makes it "programs:\" and Remove must return it to "programs:".
                EXPECT_EQ(removed.text, c.before) << c.why << ": the remove does not give the file back";
            }
            // Asked of the rows without roundTrip too: Remove leaves the \n that Add gave the
            // neighbouring entry, so adding again meets a finished entry and must arrive at the
            // same bytes.
            EXPECT_EQ(AddToPrograms(removed.text).text, edit.text) << c.why;
        }
    }
}

// An entry the settings program wrapped over three lines (as it wrote a long Cosmoria line),
// in mode one with the entry after it selected (entries count from 0, disabled ones too).
const std::string kWrapped =
    "mode:\t\tone\n"
    "selected:\t3\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "\t\t\t\tcosmoria --root --defaults --speed 50\t      \\\n"
    "\t\t\t\t  --wrap --trails --no-clear --galaxies 2     \\\n"
    "\t\t\t\t  --scale 2\t\t\t\t    \\n\\\n"
    "-\t\t\t\tpyro --root\t\t\t\t    \\n\\\n"
    "\t\t\t\tqix --root\t\t\t\t    \\n\\\n"
    "\n"
    "\n";
// kWrapped without the Cosmoria entry, selected: as given.
std::string WrappedWithout(const std::string& selected) {
    // In kWrapped the entries are maze 0, cosmoria 1, pyro 2 and qix 3. Without Cosmoria qix
    // becomes 2, so the edit has to turn selected: 3 into 2 for the same saver to stay selected.
    // The layout of the other entries must match kWrapped exactly.
    return "mode:\t\tone\n"
           "selected:\t" + selected + "\n"
           "programs:\t\t\t\t\t\t\t\t      \\\n"
           "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
           "-\t\t\t\tpyro --root\t\t\t\t    \\n\\\n"
           "\t\t\t\tqix --root\t\t\t\t    \\n\\\n"
           "\n"
           "\n";
}
// Gives a copy of the text with another number after selected:, so that a test can move the
// selection before, onto or past the Cosmoria entry without a second copy of the list.
std::string WithSelected(const std::string& text, const std::string& selected) {
    std::string out = text;
    // The key with its tab is 10 characters long, so at is where the number starts, and the
    // replaced part runs up to the newline. The text must contain "selected:" followed by a tab:
    // find would otherwise return npos, and adding 10 to that wraps round to 9.
    const size_t at = out.find("selected:\t") + 10;
    out.replace(at, out.find('\n', at) - at, selected);
    return out;
}

// Remove has to take out whole entries, which may be part of a line, one line or several, and then
// repair two things: the continuation of the line before, and the selected: number, which counts
// entries.
TEST(XscreensaverProgramsTest, RemoveOnTheTable) {
    struct Case {
        const char* why;
        std::string before;
        ProgramsOutcome outcome;
        std::string after;
        // True where the entry taken out was the selected one, in which case selected: becomes -1.
        // A number that merely moves down, as from 3 to 2, does not set it.
        bool selectedGone;
    } cases[] = {
        {"the only entry, on the programs: line", "programs:\tcosmoria --root \\n\nlock:\tFalse\n",
         ProgramsOutcome::Removed, "programs:\nlock:\tFalse\n", false},
        {"disabled: taken out all the same", "programs: \\\n  maze --root \\n\\\n-\t\tcosmoria --root \\n\\\n\n",
         ProgramsOutcome::Removed, "programs: \\\n  maze --root \\n\\\n\n", false},
        {"among others on one line: only its entry goes",
         "programs: maze --root \\n cosmoria --root \\n qix --root \\n\n", ProgramsOutcome::Removed,
         "programs: maze --root \\n qix --root \\n\n", false},
        {"the list's last line: the line before it no longer goes on",
         "programs:\t\\\n\tmaze --root \\n\\\n\tcosmoria --root \\n\nlock: False\n", ProgramsOutcome::Removed,
         "programs:\t\\\n\tmaze --root \\n\nlock: False\n", false},
        {"every entry that runs it, by name or path",
         "programs:\t\\\n\tcosmoria --root \\n\\\n\tmaze --root \\n\\\n- GL: /opt/bin/cosmoria --root --wrap \\n\\\n\n",
         ProgramsOutcome::Removed, "programs:\t\\\n\tmaze --root \\n\\\n\n", false},
        {"wrapped by the settings program: all three lines go, and the selected saver after it is "
         "still the one selected",
         kWrapped, ProgramsOutcome::Removed, WrappedWithout("2"), false},
        {"wrapped and selected itself: selected: names no entry, as for one that is missing",
         WithSelected(kWrapped, "1"), ProgramsOutcome::Removed, WrappedWithout("-1"), true},
        {"a selected saver before it keeps its number", WithSelected(kWrapped, "0"), ProgramsOutcome::Removed,
         WrappedWithout("0"), false},
        {"a number past the list names no entry before or after", WithSelected(kWrapped, "4"),
         ProgramsOutcome::Removed, WrappedWithout("4"), false},
        {"wrapped on the list's last lines: the line before no longer goes on",
         "programs:\t\\\n\tmaze --root \\n\\\n\tcosmoria --root \\\n\t  --wrap \\n\nlock: False\n",
         ProgramsOutcome::Removed, "programs:\t\\\n\tmaze --root \\n\nlock: False\n", false},
        {"wrapped from the programs: line, a line of its own after it",
         "programs: cosmoria --root \\\n  --wrap \\n\\\n  maze --root \\n\n", ProgramsOutcome::Removed,
         "programs:\\\n  maze --root \\n\n", false},
        {"wrapped after another entry on its line: the bytes of its entry go",
         "programs: maze --root \\n cosmoria --root \\\n  --wrap \\n qix --root \\n\n", ProgramsOutcome::Removed,
         "programs: maze --root \\n qix --root \\n\n", false},
        {"a continued line that wraps another saver is no entry of Cosmoria's",
         "programs: \\\n  maze --root \\\n    --cosmoria \\n\\\n\n", ProgramsOutcome::NotThere,
         "programs: \\\n  maze --root \\\n    --cosmoria \\n\\\n\n", false},
        {"wrapped over a line ending in two backslashes: all its lines go, none is left as an entry of its own",
         "programs: \\\n  maze \\n\\\n  cosmoria --root \\\\\n  --wrap \\n\\\n\n", ProgramsOutcome::Removed,
         "programs: \\\n  maze \\n\\\n\n", false},
        {"continued by a line ending in two backslashes, the cosmoria there is one of maze's words",
         "programs: \\\n  maze --root \\\\\n  cosmoria --root \\n\\\n\n", ProgramsOutcome::NotThere,
         "programs: \\\n  maze --root \\\\\n  cosmoria --root \\n\\\n\n", false},
        {"backslashes piled at the end of the lines before it: the list goes on past them",
         "programs: \\\n  maze \\n\\\\\n\\\n  cosmoria --root \\n\\\n\n", ProgramsOutcome::Removed,
         "programs: \\\n  maze \\n\\\\\n\\\n\n", false},
        {"programs: twice: from the last, which the daemon keeps",
         "programs: qix \\n cosmoria \\n\nprograms: \\\n  maze \\n\\\n  cosmoria --root \\n\\\n\n",
         ProgramsOutcome::Removed, "programs: qix \\n cosmoria \\n\nprograms: \\\n  maze \\n\\\n\n", false},
        {"not there: nothing changes", kWritten, ProgramsOutcome::NotThere, kWritten, false},
        {"no list: nothing changes", "lock:\tFalse\n", ProgramsOutcome::NotThere, "lock:\tFalse\n", false},
    };
    // The NotThere rows go through the same three checks. Their expected text equals the input, so
    // a Remove that tidied the layout without finding an entry would fail here.
    for (const Case& c : cases) {
        ProgramsEdit edit = RemoveFromPrograms(c.before);
        EXPECT_EQ(edit.outcome, c.outcome) << c.why;
        EXPECT_EQ(edit.text, c.after) << c.why;
        // Checked apart from the text, since the command uses this result to tell the user that
        // the selected saver was the one removed.
        EXPECT_EQ(edit.selectedGone, c.selectedGone) << c.why;
    }
}

// The entry the dialog works on, and its arguments as the daemon hands them over.
TEST(XscreensaverProgramsTest, CosmoriasLineOnTheTable) {
    // Where several entries run Cosmoria, the rows fix which one is meant: the selected one first,
    // then the first enabled one, then a disabled one.
    struct Case {
        const char* why;
        std::string file;
        bool found;
        // Counted from 1, whereas selected: in the file counts from 0. With selected: 1 and two
        // Cosmoria entries, the second is meant, and its position is 2.
        int position;
        bool disabled;
        // False where the command needs a shell to make sense of it, as with $SPEED. The arguments
        // are still split into words then, but the variable stands in them as written. With no
        // entry found it stays true.
        bool plain;
        // The words after the program, without the program itself or any visual, name or disabling
        // mark before it. Line continuations and escaped tabs part words and do not show up in
        // them.
        std::vector<std::string> arguments;
    } cases[] = {
        {"wrapped over three lines: one command", kWrapped, true, 2, false, true,
         {"--root", "--defaults", "--speed", "50", "--wrap", "--trails", "--no-clear", "--galaxies", "2", "--scale",
          "2"}},
        {"the selected one among two", "selected: 1\nprograms: cosmoria --root \\n cosmoria --root --wrap \\n\n", true,
         2, false, true, {"--root", "--wrap"}},
        {"the first enabled one when another saver is selected",
         "selected: 2\nprograms: -cosmoria --root --trails \\n cosmoria --root \\n maze \\n\n", true, 2, false, true,
         {"--root"}},
        {"a disabled one when no enabled one runs it", "programs: \\\n-  GL: \"Mine\" /usr/bin/cosmoria -root \\n\\\n\n",
         true, 1, true, true, {"-root"}},
        {"a command for a shell", "programs: cosmoria --root --speed $SPEED \\n\n", true, 1, false, false,
         {"--root", "--speed", "$SPEED"}},
        {"an escaped tab between words parts them, as the daemon reads it", "programs: cosmoria --root\\t--wrap \\n\n",
         true, 1, false, true, {"--root", "--wrap"}},
        {"continued over a line ending in two backslashes", "programs: cosmoria --root \\\\\n --wrap \\n\n", true, 1,
         false, true, {"--root", "--wrap"}},
        {"programs: twice: the last", "programs: cosmoria --wrap \\n\nprograms: maze \\n cosmoria --trails \\n\n", true,
         2, false, true, {"--trails"}},
        {"none", kWritten, false, 0, false, true, {}},
        {"no list", "lock: False\n", false, 0, false, true, {}},
    };
    for (const Case& c : cases) {
        // When nothing is found the other fields are compared as well, so they must keep the
        // values of the two last rows: position 0, not disabled, plain, no arguments.
        const CosmoriaLine line = FindCosmoriaLine(c.file);
        EXPECT_EQ(line.found, c.found) << c.why;
        EXPECT_EQ(line.position, c.position) << c.why;
        EXPECT_EQ(line.disabled, c.disabled) << c.why;
        EXPECT_EQ(line.plain, c.plain) << c.why;
        EXPECT_EQ(line.arguments, c.arguments) << c.why;
    }
}

// SetCosmoriaArguments rewrites the words after the program and must leave the rest of the entry
// and of the file alone. It does not touch selected: either, since no entry changes its number.
TEST(XscreensaverProgramsTest, CosmoriasArgumentsReplaced) {
    // These replace the old arguments as a whole and are not merged with them: from kWrapped,
    // --speed 50, --trails and --scale 2 all go, and --galaxies 2 becomes --galaxies 5.
    const std::vector<std::string> arguments = {"--root", "--defaults", "--galaxies", "5"};
    struct Case {
        const char* why;
        std::string before;
        std::string after;
    } cases[] = {
        {"wrapped: one line, its layout after the command kept", kWrapped,
         "mode:\t\tone\n"
         "selected:\t3\n"
         "programs:\t\t\t\t\t\t\t\t      \\\n"
         "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
         "\t\t\t\tcosmoria --root --defaults --galaxies 5\t\t\t\t    \\n\\\n"
         "-\t\t\t\tpyro --root\t\t\t\t    \\n\\\n"
         "\t\t\t\tqix --root\t\t\t\t    \\n\\\n"
         "\n"
         "\n"},
        {"the mark, the visual, the name and the program's path stay",
         "programs: maze \\n - GL: \"Mine\" /opt/cosmoria -root --fps\\n qix \\n\n",
         "programs: maze \\n - GL: \"Mine\" /opt/cosmoria --root --defaults --galaxies 5\\n qix \\n\n"},
        {"the last entry, without its \\n", "programs: cosmoria\n", "programs: cosmoria --root --defaults --galaxies 5\n"},
        {"continued over a line ending in two backslashes: one line", "programs: cosmoria --root \\\\\n --wrap \\n\n",
         "programs: cosmoria --root --defaults --galaxies 5 \\n\n"},
        {"no entry of Cosmoria's: nothing changes", kWritten, kWritten},
    };
    for (const Case& c : cases) {
        const std::string after = SetCosmoriaArguments(c.before, arguments);
        EXPECT_EQ(after, c.after) << c.why;
        // The row whose list has no Cosmoria entry has nothing to read back, so it is left out by
        // looking at the text before the edit. For the others, what was written must come back as
        // the same words in the same order.
        if (FindCosmoriaLine(c.before).found) {
            EXPECT_EQ(FindCosmoriaLine(after).arguments, arguments) << c.why << ": read back";
        }
    }
    // Taken out again, the edited entry goes whole as the wrapped one did.
    EXPECT_EQ(RemoveFromPrograms(SetCosmoriaArguments(kWrapped, arguments)).text, WrappedWithout("2"));
}

// Every edit keeps the properties of xscreensaver_check.h: on generated files, in the daemon's
// layouts and in odd ones, and on the fuzz target's seed corpus.
TEST(XscreensaverProgramsTest, EveryEditReadsAsTheDaemonReadsTheList) {
    std::vector<std::pair<std::string, std::string>> inputs;  // a name, the file
    // The seed goes into the input's name, so a failure message says which generated file it was
    // and that one can be made again alone.
    for (uint32_t seed = 0; seed < 20000; ++seed)
        inputs.emplace_back("generated file " + std::to_string(seed), xscreensaver_check::GeneratedFile(seed));
    // The corpus is read from the source tree, whose path the build has to supply as
    // COSMORIA_SOURCE_DIR. A folder that does not exist makes the directory_iterator below throw,
    // which fails the test.
    const std::filesystem::path corpus = std::filesystem::path(COSMORIA_SOURCE_DIR) / "tests/fuzz/xscreensaver_corpus";
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        // Opened as binary and copied through stream buffer iterators, which skip no whitespace.
        // Blanks, tabs and the last newline decide how a list is read, so the bytes must arrive
        // unchanged.
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.emplace_back(entry.path().filename().string(),
                            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        ++seeds;
    }
    // An empty corpus folder would otherwise go unnoticed, because the 20000 generated files alone
    // would let the test pass.
    EXPECT_GT(seeds, 0u) << "no seed found in " << corpus;
    size_t broken = 0;
    for (const auto& [name, text] : inputs) {
        // CheckFile returns an empty string when all its properties hold and otherwise a
        // description of the one that broke, which becomes the failure message.
        const std::string problem = xscreensaver_check::CheckFile(text);
        if (problem.empty()) continue;
        // The first few in full; the rest only counted, so that one fault does not flood the log.
        if (++broken <= 5) ADD_FAILURE() << name << ": " << problem << "\n--- the file:\n" << text << "\n---";
    }
    // This fails for any broken file, including those after the fifth that were counted without
    // being printed, and gives the total beside the number of inputs.
    EXPECT_EQ(broken, 0u) << "files whose edit broke a property, of " << inputs.size();
}

// The command on real files, HOME a fresh folder.
class XscreensaverCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the six X characters, so this has to be an array
        // of its own and not a pointer to a literal.
        char name[] = "/tmp/cosmoria-xscreensaver-XXXXXX";
        // A fatal failure here keeps the test body from running, so no test edits a list with home
        // still empty.
        ASSERT_NE(mkdtemp(name), nullptr);
        home = name;
    }
    // Takes the folder with all that is in it, whether the test left a file, a folder or a link. A
    // symbolic link is removed itself and not followed.
    void TearDown() override { std::filesystem::remove_all(home); }
    std::string File() const { return home + "/.xscreensaver"; }
    // A file that cannot be opened gives an empty string, the same as an empty file. Tests that
    // care whether the file exists have to ask that separately.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The stream is a temporary, so it is flushed and closed before chmod runs. The mode is set
    // afterwards because a 0444 file could not be opened for writing by an ordinary user, and
    // because chmod, unlike creating a file, does not depend on the umask.
    static void Write(const std::string& path, const std::string& text, mode_t mode) {
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
    }
    // The folder holds only these names: no file left half-written beside the list.
    void ExpectOnly(std::initializer_list<std::string> names, const char* why) const {
        // The directory iterator gives names in no fixed order, so both lists are sorted before
        // they are compared. It includes names that begin with a dot and does not go into
        // subfolders.
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(home)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        std::vector<std::string> expected(names);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << why;
    }
    // Handed to EditXscreensaverFile as the home folder, so the command works on .xscreensaver in
    // here and not on the list of whoever runs the tests.
    std::string home;
};

TEST_F(XscreensaverCommandTest, FilesOnTheTable) {
    // What stands at the list's path before the command runs: nothing, a file of mode 0640, a file
    // of mode 0444, or a directory.
    enum class Setup { None, File, ReadOnly, Folder };
    struct Case {
        const char* why;
        Setup setup;
        std::string before;
        bool add;
        // 0 also covers requests with nothing left to do, such as an entry already there or none
        // to remove. 2 means the command could not do what was asked.
        int status;
        std::string after;  // the file after the command
        const char* says;   // in the one line
    } cases[] = {
        {"no file: none is made, and it says what to run first", Setup::None, "", true, 2, "", "xscreensaver-settings"},
        {"no file to remove from", Setup::None, "", false, 0, "", "no list"},
        {"no programs: list", Setup::File, "lock:\tFalse\n", true, 2, "lock:\tFalse\n", "has no programs: list"},
        {"already there", Setup::File, "programs:\tcosmoria --root \\n\n", true, 0,
         "programs:\tcosmoria --root \\n\n", "already entry 1"},
        {"disabled", Setup::File, "programs:\t\\\n-\tcosmoria --root \\n\\\n\n", true, 0,
         "programs:\t\\\n-\tcosmoria --root \\n\\\n\n", "disabled there"},
        {"as the settings program writes it", Setup::File, kWritten, true, 0, kAddCases[0].after, "as entry 4"},
        {"removed again", Setup::File, kAddCases[0].after, false, 0, kWritten, "Removed"},
        {"nothing to remove", Setup::File, kWritten, false, 0, kWritten, "not in the programs: list"},
        {"added where the daemon picks at random: how to have it each time", Setup::File,
         "mode:\t\trandom\nprograms:\tmaze --root \\n\n", true, 0,
         "mode:\t\trandom\nprograms:\tmaze --root \\n\\\n" + kEntry + "\n",
         "as entry 2; with mode: random xscreensaver picks it only now and then; choose \"Only One Screen Saver\""},
        {"added where it is then the one selected: nothing more to do", Setup::File,
         "mode:\t\tone\nselected:\t1\nprograms:\tmaze --root \\n\n", true, 0,
         "mode:\t\tone\nselected:\t1\nprograms:\tmaze --root \\n\\\n" + kEntry + "\n", "as entry 2."},
        {"already there, another saver selected", Setup::File,
         "mode:\t\tone\nselected:\t0\nprograms:\tmaze --root \\n cosmoria --root \\n\n", true, 0,
         "mode:\t\tone\nselected:\t0\nprograms:\tmaze --root \\n cosmoria --root \\n\n",
         "with mode: one xscreensaver does not run it; choose"},
        {"removed while selected", Setup::File, WithSelected(kWrapped, "1"), false, 0, WrappedWithout("-1"),
         "it was the selected saver: selected: is now -1"},
        {"a read-only file is left as it is", Setup::ReadOnly, kWritten, true, 2, kWritten, "read-only"},
        {"nor is it removed from", Setup::ReadOnly, kAddCases[0].after, false, 2, kAddCases[0].after, "read-only"},
        {"a folder by that name", Setup::Folder, "", true, 2, "", "is not a file"},
    };
    // The lambda returns void, as ASSERT_EQ inside it requires. A failed assertion or an early
    // return ends just this row, and the loop goes on with the next.
    auto check = [&](const Case& c) {
        // Clears what the row before left, be it a file or a folder. It is no error when nothing
        // is there, as for the first row.
        std::filesystem::remove_all(File());
        // Under a usual umask a newly made file would be 0644 or 0600, so 0640 shows in the mode
        // check below whether the edited file took over the old one's mode.
        if (c.setup == Setup::File) Write(File(), c.before, 0640);
        if (c.setup == Setup::ReadOnly) Write(File(), c.before, 0444);
        if (c.setup == Setup::Folder) std::filesystem::create_directory(File());
        XscreensaverCommandResult result = EditXscreensaverFile(c.add, home);
        EXPECT_EQ(result.status, c.status) << c.why << ": " << result.line;
        // The rows hold a part of the message, enough to tell the outcomes apart, so the rest of
        // the wording can change without touching the table.
        EXPECT_NE(result.line.find(c.says), std::string::npos) << c.why << ": " << result.line;
        EXPECT_EQ(result.line.find('\n'), std::string::npos) << c.why << ": more than one line";
        // The prefix must be there exactly when the status is not 0, so that errors name the
        // program and ordinary answers do not. Searching with rfind from position 0 matches at the
        // start of the line alone.
        EXPECT_EQ(result.line.rfind("cosmoria: ", 0) == 0, c.status != 0) << c.why << ": " << result.line;
        if (c.setup == Setup::None) {
            // Neither adding nor removing may create the list. Read could not show this, since it
            // gives an empty string for a missing file too.
            EXPECT_FALSE(std::filesystem::exists(File())) << c.why;
            ExpectOnly({}, c.why);
            return;
        }
        // A folder has no text or file mode to compare, so this row ends with the message checks.
        if (c.setup == Setup::Folder) return;
        EXPECT_EQ(Read(File()), c.after) << c.why;
        struct stat info {};
        ASSERT_EQ(stat(File().c_str(), &info), 0);
        // The mask drops the file type bits that st_mode also holds and keeps the permission,
        // set-id and sticky bits.
        EXPECT_EQ(info.st_mode & 07777, c.setup == Setup::ReadOnly ? 0444u : 0640u) << c.why << ": the mode changed";
        ExpectOnly({".xscreensaver"}, c.why);
    };
    // On a file system with unnamed files and on one without (the new file named from the start).
    for (const bool named : {false, true}) {
        // 0 makes the request for an unnamed file fail from the first time on, which sends the
        // command down its other way of writing, and -1 leaves it working. All rows run both ways
        // with the same expectations.
        platform_testing::Fail().unnamedFile.remaining = named ? 0 : -1;
        SCOPED_TRACE(named ? "no unnamed files" : "unnamed files");
        for (const Case& c : cases) check(c);
    }
    // The setting is shared by the whole process and the last round left it at 0, so later tests
    // would otherwise run without unnamed files.
    platform_testing::Fail().unnamedFile.remaining = -1;
}

TEST_F(XscreensaverCommandTest, ALinkStaysALinkToTheEditedFile) {
    std::filesystem::create_directory(home + "/dotfiles");
    Write(home + "/dotfiles/xscreensaver", kWritten, 0600);
    // The target is relative, so it is resolved from the folder the link is in and not from the
    // directory the test runs in.
    std::filesystem::create_symlink("dotfiles/xscreensaver", File());
    XscreensaverCommandResult result = EditXscreensaverFile(true, home);
    EXPECT_EQ(result.status, 0) << result.line;
    // Renaming a new file onto the link's own path would put a plain file in its place and leave
    // the one in dotfiles unedited. This check and the next tell that apart from an edit of the
    // target.
    EXPECT_TRUE(std::filesystem::is_symlink(File()));
    EXPECT_EQ(Read(home + "/dotfiles/xscreensaver"), kAddCases[0].after);
    ExpectOnly({".xscreensaver", "dotfiles"}, "beside the link");
}

TEST_F(XscreensaverCommandTest, TheOwnerStaysWhenRootEditsAUsersFile) {
    // Giving a file to another user needs privileges, so under an ordinary account the test is
    // reported as skipped and not as passed.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner";
    Write(File(), kWritten, 0600);
    ASSERT_EQ(chown(File().c_str(), 65534, 65534), 0);
    XscreensaverCommandResult result = EditXscreensaverFile(true, home);
    EXPECT_EQ(result.status, 0) << result.line;
    struct stat info {};
    ASSERT_EQ(stat(File().c_str(), &info), 0);
    // A file newly made by root belongs to root, so these ids show that the command gave the owner
    // and group over to the edited file. The mode is compared as well because it has to survive
    // the change of owner.
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A file past the size bound is not read (a sparse one is not made whole either): one line,
// status 2, the file as it was. One of just the bound is.
TEST_F(XscreensaverCommandTest, AFileLargerThanTheBoundIsLeftAsItIs) {
    // The bound is 1 MiB, or 1048576 bytes, and is itself still allowed. The last two rows stand
    // on either side of it, one byte apart.
    struct Case {
        const char* why;
        off_t size;
        bool add;
        int status;
    } cases[] = {
        {"2 GiB, sparse: the add", off_t{2} << 30, true, 2},
        {"2 GiB, sparse: the remove", off_t{2} << 30, false, 2},
        {"one byte past 1 MiB", (off_t{1} << 20) + 1, true, 2},
        {"1 MiB: read, and the entry added", off_t{1} << 20, true, 0},
    };
    for (const Case& c : cases) {
        // The list, then a comment filling the file up to its size (a hole past 1 MiB).
        const std::string list = "programs:\tmaze --root \\n\n! ";
        // Writes the smaller of 1 MiB and the wanted size. The list with the start of the comment
        // takes 27 bytes and the final newline 1, which leaves 1048548 x's for a file of 1048576
        // bytes. The comment lies outside the list, so the entry goes in before it.
        Write(File(), list + std::string(std::min<size_t>(size_t{1} << 20, c.size) - list.size() - 1, 'x') + "\n",
              0600);
        // Brings the file to its full size: one more byte for the third row, a hole up to 2 GiB
        // for the first two, nothing for the last. The added part reads as zeros and needs next to
        // no disk space.
        ASSERT_EQ(truncate(File().c_str(), c.size), 0);
        struct stat before {};
        // Taken after truncate, which itself changes the size and the modification time that are
        // compared below.
        ASSERT_EQ(stat(File().c_str(), &before), 0);
        XscreensaverCommandResult result = EditXscreensaverFile(c.add, home);
        EXPECT_EQ(result.status, c.status) << c.why << ": " << result.line;
        EXPECT_EQ(result.line.find('\n'), std::string::npos) << c.why << ": more than one line";
        struct stat after {};
        ASSERT_EQ(stat(File().c_str(), &after), 0);
        ExpectOnly({".xscreensaver"}, c.why);
        if (c.status == 0) {
            EXPECT_NE(result.line.find("as entry 2"), std::string::npos) << c.why << ": " << result.line;
            // The entry is 40 bytes long, so the file grows by 42, from 1048576 to 1048618. The
            // newline that ended the maze line now ends the new one, which is why it is not
            // counted.
            EXPECT_EQ(after.st_size, c.size + static_cast<off_t>(kEntry.size()) + 2) << c.why;  // "\\\n" and the entry
            continue;
        }
        EXPECT_NE(result.line.find("larger than 1 MiB"), std::string::npos) << c.why << ": " << result.line;
        // A new inode would show that the file was replaced, more blocks that its hole was filled
        // in, and a new time that it was written in place.
        EXPECT_TRUE(after.st_ino == before.st_ino && after.st_size == before.st_size &&
                    after.st_blocks == before.st_blocks && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                    after.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
            << c.why << ": the file changed";
    }
}

// SIGTERM in the middle of writing the new file (the file-size limit makes the write stop
// there, and its signal sends SIGTERM): the process ends by SIGTERM, and beside the list,
// untouched, there is nothing, whether the new file was unnamed or named from the start.
TEST_F(XscreensaverCommandTest, SigtermDuringTheWriteLeavesNoPartialFile) {
    // A list the daemon's settings program would never write this long: a comment of 512 KiB.
    const std::string text = "programs:\tmaze --root \\n\n! " + std::string(size_t{512} << 10, 'x') + "\n";
    for (const bool named : {false, true}) {
        const char* why = named ? "named from the start" : "unnamed";
        // Written anew for each round, so that the second starts from the same text whatever the
        // first one did to the file.
        Write(File(), text, 0600);
        // The size limit, the signal handler and the death by SIGTERM belong to a child process,
        // so the test itself lives on to look at the folder afterwards.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set in the child's own copy of the memory, so unlike in FilesOnTheTable there is
            // nothing to put back afterwards.
            platform_testing::Fail().unnamedFile.remaining = named ? 0 : -1;
            struct sigaction term {};
            // By default SIGXFSZ would end the process by itself. The handler sends SIGTERM in its
            // place, and it keeps to kill and getpid, which may be called from a signal handler.
            term.sa_handler = [](int) { kill(getpid(), SIGTERM); };
            sigaction(SIGXFSZ, &term, nullptr);
            // 65536 bytes, about an eighth of the new text of over 512 KiB. The write therefore
            // has to stop partway, with a part of the new file already written.
            const struct rlimit limit = {64 << 10, 64 << 10};
            setrlimit(RLIMIT_FSIZE, &limit);
            EditXscreensaverFile(true, home);
            // Reached just when the command came back without being ended by the signal, and the
            // parent then sees a normal exit and fails. _exit leaves out the exit handlers and
            // stream buffers inherited from the test program.
            _exit(0);
        }
        int status = 0;
        // The folder may be looked at once the child is gone. Until then its unfinished file could
        // still be there.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The command has to die of the signal itself. Catching SIGTERM to clean up and then
        // exiting with some status would not satisfy WIFSIGNALED.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << why << ": status " << status;
        EXPECT_EQ(Read(File()), text) << why;
        ExpectOnly({".xscreensaver"}, why);
    }
}

TEST_F(XscreensaverCommandTest, NoHome) {
    // The empty string stands for a HOME that is not set, so the folder made by SetUp plays no
    // part here. The command must answer with status 2 and name the variable instead of working on
    // a path made from an empty folder name.
    XscreensaverCommandResult result = EditXscreensaverFile(true, "");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.line.find("HOME"), std::string::npos) << result.line;
}

}  // namespace
