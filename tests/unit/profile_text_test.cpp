// The profile text's pure core on small fixtures: finding values, setting them, reading
// integers, and the names that may be written.
#include "platform/profile/profile_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace profile_text;

// Each row hands FindProfileValue a whole text and compares the optional it returns. The optional
// keeps two results apart that a plain string would merge: "[S]\nk=\n" holds an empty value, while
// "[S]\nk\n" holds no key and gives nullopt. Duplicates are settled by position, for sections
// first and then for keys, so with "[S]\n[T]\n[S]\nk=1\n" the search stays in the first, empty S
// and finds nothing.
TEST(ProfileText, FindsValuesByTheReadingRules) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        // Blanks belong to the value, so " k = 5" expects " 5" with its leading blank. Skipping
        // that blank is left to the integer reader tested further down.
        std::optional<std::string> expected;
        const char* why;
    } cases[] = {
        {"[S]\nk=5\n", "S", "k", "5", "the plain form"},
        {"[s]\nK=5\n", "S", "k", "5", "names match without regard to letter case"},
        {"[screen saver.COSMORIA]\nSPEED=9\n", "Screen Saver.Cosmoria", "Speed", "9", "case over a whole name"},
        {"  [ S ]  \n\t k = 5\n", "S", "k", " 5", "blanks around names are not part of them; the value is raw"},
        {"[S]\r\nk=5\r\n", "S", "k", "5", "a CRLF line end is not part of the value"},
        {"[T]\nk=5\n", "S", "k", std::nullopt, "a key of another section"},
        {"k=5\n[S]\n", "S", "k", std::nullopt, "a key before any header belongs to no section"},
        {"[S]\n;k=5\n#k=6\n", "S", "k", std::nullopt, "comment lines are not keys"},
        {"[S]\nk=1\nk=2\n", "S", "k", "1", "the first of two keys is read"},
        {"[S]\n[T]\n[S]\nk=1\n", "S", "k", std::nullopt, "only the first section of a name is read"},
        {"[S\nk=1", "S", "k", "1", "a header without ']' runs to the line's end"},
        {"[S] ; note\nk=1\n", "S", "k", "1", "text after ']' is ignored"},
        {"[S]\nk=12", "S", "k", "12", "a last line without a line end"},
        {"[S]\nk=a=b\n", "S", "k", "a=b", "the value runs from the first '=' to the line's end"},
        {"[S]\nk\n", "S", "k", std::nullopt, "a line without '=' is no key"},
        {"[S]\nk=\n", "S", "k", "", "an empty value is present"},
        {"", "S", "k", std::nullopt, "an empty text"},
        {"[Screen Saver.Cosmoria2]\nSpeed=1\n", "Screen Saver.Cosmoria", "Speed", std::nullopt,
         "a longer section name is another section"},
        {"[S]\nSpeedy=1\n", "S", "Speed", std::nullopt, "a longer key is another key"},
        {"[S]\n[T]\nk=1\n", "S", "k", std::nullopt, "a section ends at the next header"},
        {"[]\n=4\n", "", "", std::nullopt, "empty names never match"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure. The text is printed
    // because several rows share the same section and key.
    for (const Case& c : cases)
        EXPECT_EQ(FindProfileValue(c.text, c.section, c.key), c.expected) << c.why << "\n  text: " << c.text;
}

// SetProfileValue returns a complete new text, and each row compares all of it, so a moved
// comment, a lost blank line or a changed line end fails just as a wrong value does. Line ends are
// the subtle part: in "[S]\na=1\r\n[T]\n" the header ends in LF, but the new b=2 follows a=1 and
// takes its CRLF. When the text has no final line end, the added line gets none either.
TEST(ProfileText, SetsValuesKeepingEveryOtherByte) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* value;
        const char* expected;
        const char* why;
    } cases[] = {
        {"", "S", "k", "v", "[S]\nk=v\n", "an empty text gets the header, then the key"},
        {"[S]\nk=1\n", "S", "k", "22", "[S]\nk=22\n", "an existing value is replaced"},
        {"[s]\nK =1\n", "S", "k", "2", "[s]\nK =2\n", "the key keeps its spelling and all before its '='"},
        {"[S]\na=1\n\n; c\n[T]\nx=1\n", "S", "b", "2", "[S]\na=1\nb=2\n\n; c\n[T]\nx=1\n",
         "a new key goes after the section's last key line, before blank lines and comments"},
        {"[S]\n; c\n[T]\n", "S", "k", "1", "[S]\nk=1\n; c\n[T]\n", "a section without keys gets it after its header"},
        {"[T]\r\nx=1\r\n", "S", "k", "v", "[T]\r\nx=1\r\n[S]\r\nk=v\r\n", "a CRLF file gets CRLF lines"},
        {"[S]\r\na=1\r\n", "S", "b", "2", "[S]\r\na=1\r\nb=2\r\n", "a new key in a CRLF file"},
        {"[S]\na=1\r\n[T]\n", "S", "b", "2", "[S]\na=1\r\nb=2\r\n[T]\n", "a new line takes the end of the line it follows"},
        {"[T]\nx=1", "S", "k", "v", "[T]\nx=1\n[S]\nk=v", "a file without a final line end still has none"},
        {"[S]\na=1", "S", "b", "2", "[S]\na=1\nb=2", "a new key after a last line without a line end"},
        {"[S]\na=1", "S", "a", "77", "[S]\na=77", "a replaced last value without a line end"},
        {"[S]", "S", "k", "v", "[S]\nk=v", "a header that is the whole file"},
        {"[T]\r\nx=1", "S", "k", "v", "[T]\r\nx=1\r\n[S]\r\nk=v", "CRLF without a final line end"},
        {"x=1", "S", "k", "v", "x=1\n[S]\nk=v", "one line and no line end at all"},
        {"[S]\na=1\n[S]\nb=1\n", "S", "b", "2", "[S]\na=1\nb=2\n[S]\nb=1\n", "only the first section of a name is written"},
        {"[T]\nk=1\n", "S", "k", "2", "[T]\nk=1\n[S]\nk=2\n", "the same key in another section is left alone"},
        {"[S]\n;k=1\n", "S", "k", "2", "[S]\nk=2\n;k=1\n", "a commented-out key is not the key"},
        {"[S]\nk=1\n", "S", "k", "", "[S]\nk=\n", "an empty value"},
        {"[S]\nk=1\n", "S", "k", "1", "[S]\nk=1\n", "the same value changes nothing"},
        {"[S]\nk=1 ; old\n", "S", "k", "3", "[S]\nk=3\n", "the whole value text is replaced"},
    };
    // The result must use the same rules that FindProfileValue reads by: the first section of a
    // name, and keys matched without regard to case. Otherwise a value could be written where the
    // reader doesn't look.
    for (const Case& c : cases)
        EXPECT_EQ(SetProfileValue(c.text, c.section, c.key, c.value), c.expected) << c.why << "\n  text: " << c.text;
}

// Starts from an empty text and feeds each result into the next call. The first call makes the
// header and Speed, and each later key goes after the last key line, so the order of the calls
// becomes the order of the lines.
TEST(ProfileText, EightKeysInWritingOrderMakeTheDocumentedSection) {
    const char* keys[] = {"Speed", "Random", "NumGalaxy", "StarSize", "Wrap", "Erase", "Cls"};
    const char* values[] = {"20", "1", "3", "1", "0", "0", "1"};
    std::string text;
    // The returned text has to be assigned back, since it is the input of the next call; without
    // that, each call would start from the empty text and the result would hold Cls alone.
    for (int i = 0; i < 7; ++i) text = SetProfileValue(text, "Screen Saver.Cosmoria", keys[i], values[i]);
    EXPECT_EQ(text, "[Screen Saver.Cosmoria]\nSpeed=20\nRandom=1\nNumGalaxy=3\nStarSize=1\nWrap=0\nErase=0\nCls=1\n");
    // Written again in another order, every key keeps its line.
    for (int i = 6; i >= 0; --i) text = SetProfileValue(text, "Screen Saver.Cosmoria", keys[i], "7");
    // The second pass goes from Cls back to Speed. Had a set removed the old line and added a new
    // one at the end, the order would come out reversed; had it only added, keys would appear
    // twice.
    EXPECT_EQ(text, "[Screen Saver.Cosmoria]\nSpeed=7\nRandom=7\nNumGalaxy=7\nStarSize=7\nWrap=7\nErase=7\nCls=7\n");
}

// Covers how overflow is held at the largest value instead of wrapping. The 21-digit row is ten
// times 2^64 plus 1, so a 64-bit sum left to wrap would end at 1, and 99999999999 cut to 32 bits
// would give 1215752191. Both must read as 4294967295.
TEST(ProfileText, ReadsIntegersByOneRule) {
    struct Case {
        const char* value;
        uint32_t expected;
        const char* why;
    } cases[] = {
        {"12abc", 12, "digits up to the first other character"},
        {"", 0, "no digit reads as 0"},
        {"abc", 0, "no digit reads as 0"},
        {" 7", 7, "leading blanks are skipped"},
        {"\t 7", 7, "tabs are blanks too"},
        {"7 8", 7, "a blank ends the number"},
        {"-1", 0, "a sign is not a digit"},
        {"+3", 0, "a sign is not a digit"},
        {"0007", 7, "leading zeros are digits"},
        {"65636", 65636, "a value above 16 bits stays whole here"},
        {"4294967295", 4294967295u, "the largest 32-bit value"},
        {"4294967296", 4294967295u, "one past 32 bits reads as the largest value"},
        {"99999999999", 4294967295u, "far past 32 bits reads as the largest value, not a wrapped one"},
        {"184467440737095516161", 4294967295u, "past 64 bits too"},
        {"  ", 0, "blanks only"},
    };
    // The value is printed in quotes so that rows differing only in blanks can be told apart in a
    // failure.
    for (const Case& c : cases) EXPECT_EQ(ReadProfileUnsigned(c.value), c.expected) << c.why << ": \"" << c.value << '"';
}

// The three checks follow from how a line is read. A ']' ends a header, so section "a]b" would
// read back as "a"; an '=' ends a key, so "a=b" would read back as key "a". A leading '[', ';' or
// '#' turns a key line into a header or comment, but does no harm between brackets or after '='.
// Blanks at the ends are trimmed from names and kept in values, and a line break would split any
// of the three.
TEST(ProfileText, WritesOnlyNamesThatReadBack) {
    struct Case {
        const char* text;
        bool section;
        bool key;
        bool value;
    } cases[] = {
        {"Screen Saver.Cosmoria", true, true, true},
        {"Speed", true, true, true},
        {"", false, false, true},
        {"a]b", false, true, true},
        {"a=b", true, false, true},
        {"a\nb", false, false, false},
        {"a\rb", false, false, false},
        {" a", false, false, true},
        {"a\t", false, false, true},
        {"[a", true, false, true},
        {";a", true, false, true},
        {"#a", true, false, true},
    };
    for (const Case& c : cases) {
        // One text goes through all three checks, because the same characters can be fine in one
        // place and not in another; the row for "a]b" is refused as a section alone.
        EXPECT_EQ(IsWritableSection(c.text), c.section) << "section \"" << c.text << '"';
        EXPECT_EQ(IsWritableKey(c.text), c.key) << "key \"" << c.text << '"';
        EXPECT_EQ(IsWritableValue(c.text), c.value) << "value \"" << c.text << '"';
    }
}

// The length limit comes from the temporary file's name, which puts a dot before the profile's
// name and a dot and six characters after it, as in ".control.ini.AbC123". That adds 8 characters:
// 247 + 8 = 255, the usual limit for one file name on Linux, while 248 + 8 = 256 is past it.
TEST(ProfileText, FileNamesStayInTheProfileFolder) {
    struct Case {
        // A std::string, unlike the tables above, because the last two rows build their names at
        // run time and the row has to own them.
        std::string name;
        bool safe;
        const char* why;
    } cases[] = {
        {"control.ini", true, "the program's own profile"},
        {"a", true, "any plain name"},
        {"", false, "no name"},
        {"../control.ini", false, "a parent folder"},
        {"..", false, "the parent folder itself"},
        {".", false, "the folder itself"},
        {"x..ini", false, "any \"..\" is refused, to keep the rule simple"},
        {"sub/control.ini", false, "a subfolder"},
        {"/etc/passwd", false, "an absolute path"},
        {".control.ini.AbC123", false, "a temporary file's name"},
        {"control.ini.lock", false, "a lock file's name"},
        {"a\nb", false, "a control character"},
        {std::string(247, 'n'), true, "the longest name, leaving room for the temporary file's affixes"},
        {std::string(248, 'n'), false, "too long for its temporary file's name"},
    };
    for (const Case& c : cases) EXPECT_EQ(IsProfileFileNameSafe(c.name), c.safe) << c.why << ": " << c.name;
}
