/*
 * Checks IniFile's in-memory editing, which keeps every byte of the text except the lines an edit
 * touches, and how it reads keys like the driver manager does. It also checks which sections, keys
 * and values setValue refuses. The loading tests check which files and links IniFile::load and
 * LockedIniFile::open accept, as root and as a user. Saves go through LockedIniFile: open with a
 * deadline, edit document(), then prepare and install, and the result is read back through the
 * installer facade.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/IniFile.h"
#include "platform/LockedIniFile.h"
#include "platform/InstallerFacade.h"
#include "tests/support/OdbcSandbox.h"
#include "tests/support/TrustedTestFolder.h"

namespace {

namespace fs = std::filesystem;

using Edit = std::function<void(IniFile&)>;

Edit set(const char* section, const char* key, const char* value) {
    // The ASSERT inside the lambda returns only from the lambda, so a refused edit is reported and
    // the case's text comparison still runs.
    return [=](IniFile& ini) {
        ASSERT_EQ(ini.setValue(section, key, value), IniSyntax::Problem::None);
    };
}

// Each file keeps every byte but the edited line.
TEST(IniFile, EditsTouchOnlyTheirLine) {
    struct Case {
        const char* name;
        const char* before;
        Edit edit;
        const char* after;
    };
    // These rows show that section and key names match ignoring case ("a", "K" edits "[A] k"). A
    // new key goes after the section's last key, before blank lines and comments that lead into
    // the next section. A value filled in before a comment gets a space, so "k = ;c" becomes "k =
    // v ;c".
    const Case cases[] = {
        {"comments and blank lines", "; top\n[A]\n# note\nk = 1\n\n[B]\nx=2\n", set("a", "K", "9"),
         "; top\n[A]\n# note\nk = 9\n\n[B]\nx=2\n"},
        {"odd spacing and an inline comment", "[A]\n  \t\nkey\t=   old   ; why\n",
         set("A", "key", "new"), "[A]\n  \t\nkey\t=   new   ; why\n"},
        {"a comment right after an empty value", "[A]\nk = ;c\n", set("A", "k", "v"),
         "[A]\nk = v ;c\n"},
        {"a comment that begins the value", "[A]\nk=;c\nj =#note\n",
         [](IniFile& ini) {
             set("A", "k", "v")(ini);
             set("A", "j", "w")(ini);
         },
         "[A]\nk=v ;c\nj =w #note\n"},
        {"quoted values and continuation lines", "[A]\nq = \"a ; b\"\nlong = one\n  two\nz = 1\n",
         set("A", "z", "2"), "[A]\nq = \"a ; b\"\nlong = one\n  two\nz = 2\n"},
        {"CRLF, new key before the next section's comment",
         "[A]\r\nk = 1\r\n\r\n; about B\r\n[B]\r\n", set("A", "n", "v"),
         "[A]\r\nk = 1\r\nn = v\r\n\r\n; about B\r\n[B]\r\n"},
        {"no final newline", "[A]\nk = 1", set("A", "n", ""), "[A]\nk = 1\nn = "},
        {"no final newline, new section", "[A]\nk = 1", set("B", "n", "v"),
         "[A]\nk = 1\n\n[B]\nn = v"},
        {"empty file", "", set("B", "n", "v"), "[B]\nn = v\n"},
        {"a lone CR ends a line but never a new one", "; x\r[A]\nk = 1\n\n[B]\n",
         set("A", "n", "v"), "; x\r[A]\nk = 1\nn = v\n\n[B]\n"},
        {"a key of an indented line is not a key", "[A]\n k = 1\n", set("A", "k", "2"),
         "[A]\n k = 1\nk = 2\n"},
        {"remove a key and its repeat", "[A]\nk = 1\nK = 2\nm = 3\n",
         [](IniFile& ini) { EXPECT_TRUE(ini.removeKey("a", "k")); }, "[A]\nm = 3\n"},
        {"remove a middle section", "[A]\na = 1\n\n[B]\nb = 2\n\n; about C\n[C]\nc = 3\n",
         [](IniFile& ini) { EXPECT_TRUE(ini.removeSection("b")); },
         "[A]\na = 1\n\n; about C\n[C]\nc = 3\n"},
        {"remove the last section and a repeat", "[B]\nx = 0\n[A]\na = 1\n\n[B]\nb = 2\n",
         [](IniFile& ini) { EXPECT_TRUE(ini.removeSection("B")); }, "[A]\na = 1\n"},
        {"removing what is not there", "[A]\na = 1",
         [](IniFile& ini) {
             // Both report false, and the text keeps even its missing final newline.
             EXPECT_FALSE(ini.removeSection("B"));
             EXPECT_FALSE(ini.removeKey("A", "b"));
         },
         "[A]\na = 1"},
    };
    for (const Case& c : cases) {
        IniFile ini = IniFile::parse(c.before);
        c.edit(ini);
        EXPECT_EQ(ini.text(), c.after) << c.name;
        // changed() must be true exactly when the text differs, so removing nothing leaves it
        // false.
        EXPECT_EQ(ini.changed(), std::string(c.before) != c.after) << c.name;
    }
}

TEST(IniFile, ReadsAsTheDriverManagerDoes) {
    // In this file, value gives the 1 of [ODBC], not the 2 of the later [odbc]. A ';' after a
    // space ends a value, but '#' with no space before it stays part of the value. A quoted value
    // keeps its quotes and the ';' inside them. The indented D line and the k before any section
    // read as no key.
    const IniFile ini = IniFile::parse(
        "k = outside\n[ODBC]\nA = 1 ;c\nB= x#y\nC =\t\"q ; r\"  # c\n D = cont\n[odbc]\nA = 2\n");
    const struct {
        const char* key;
        std::optional<std::string> value;
    } rows[] = {
        {"a", "1"}, {"B", "x#y"}, {"C", "\"q ; r\""}, {"D", std::nullopt}, {"k", std::nullopt}};
    for (const auto& row : rows) {
        EXPECT_EQ(ini.value("ODBC", row.key), row.value) << row.key;
    }
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"ODBC", "odbc"}));
    EXPECT_EQ(ini.keys("Odbc"), (std::vector<std::string>{"A", "B", "C"}));
}

// Each row is refused: a newline or NUL in the value, ']' in a section, '=' in a key, a leading
// ';' or space, and an empty key or section. The text and changed() must stay exactly as parsed.
TEST(IniFile, RefusesWhatWouldNotReadBack) {
    const struct {
        const char* section;
        const char* key;
        std::string value;
    } rows[] = {{"A", "k", "two\nlines"}, {"A", "k", std::string("n\0ul", 4)},
                {"A]", "k", "v"},         {"A", "k=", "v"},
                {"A", ";k", "v"},         {" A", "k", "v"},
                {"A", "", "v"},           {"", "k", "v"}};
    for (const auto& row : rows) {
        IniFile ini = IniFile::parse("[A]\nk = 1\n");
        EXPECT_NE(ini.setValue(row.section, row.key, row.value), IniSyntax::Problem::None)
            << row.section << row.key;
        EXPECT_EQ(ini.text(), "[A]\nk = 1\n");
        EXPECT_FALSE(ini.changed());
    }
}

// Only regular files load. The sandbox's link is the runner's own, on a way
// through the temporary folder: a user follows it as the kernel would; root
// refuses a way others could change.
TEST(IniFile, LoadsOnlyRegularFilesAndLinksByTheRunnersRule) {
    using enum IniFile::LoadResult;
    OdbcSandbox sandbox;
    const fs::path real = sandbox.root() / "real.ini";
    OdbcSandbox::writeFile(real, "[A]\nk = 1\n");
    fs::create_symlink(real, sandbox.root() / "link.ini");
    ASSERT_EQ(::mkfifo((sandbox.root() / "fifo.ini").c_str(), 0600), 0);
    // The empty name is the sandbox folder itself, so it is not a regular file. The fifo is
    // refused for root and user alike. An absent file is Missing, not Refused.
    const struct {
        const char* name;
        IniFile::LoadResult asRoot;
        IniFile::LoadResult asUser;
    } rows[] = {{"real.ini", Loaded, Loaded},
                {"link.ini", Refused, Loaded},
                {"fifo.ini", Refused, Refused},
                {"", Refused, Refused},
                {"absent.ini", Missing, Missing}};
    for (const auto& row : rows) {
        const IniFile::LoadResult expected = geteuid() == 0 ? row.asRoot : row.asUser;
        IniFile ini;
        std::string why;
        EXPECT_EQ(IniFile::load(sandbox.root() / row.name, ini, why), expected) << row.name;
        // why is filled exactly when the result is Refused, so a missing file gives an empty why.
        EXPECT_EQ(why.empty(), expected != Refused) << row.name;
        // Only a load that succeeds fills the document. Every other result leaves ini with no keys
        // in A.
        EXPECT_EQ(ini.keys("A").size(), expected == Loaded ? 1u : 0u) << row.name;
    }
}

// Root follows a link only on a way that is root's alone: a user's link, or
// root's link in a user's folder, at any step, reaches nothing.
TEST(IniFile, RootFollowsOnlyItsOwnLinks) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the rule of root's processes";
    }
    TrustedTestFolder root;
    const fs::path etc = root.path() / "etc";
    fs::create_directories(etc);
    OdbcSandbox::writeFile(etc / "odbc.ini", "[A]\nk = 1\n");
    fs::create_directory(root.path() / "users");
    // There are four links. own is root's link to etc in root's folder. users/own is root's link
    // inside a folder later given to uid 65534. user is a link to etc that 65534 will own.
    // user-file is a link straight to the file that 65534 will own.
    for (const char* link : {"own", "users/own", "user", "user-file"}) {
        fs::create_symlink(std::string(link) == "user-file" ? etc / "odbc.ini" : etc,
                           root.path() / link);
    }
    // lchown changes the owner of the link itself, not of the target it points to.
    ASSERT_EQ(lchown((root.path() / "user").c_str(), 65534, 65534), 0);
    ASSERT_EQ(lchown((root.path() / "user-file").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((root.path() / "users").c_str(), 65534, 65534), 0);
    // user/absent.ini is Refused, not Missing, because the link on the way is refused even though
    // the file itself does not exist.
    const std::pair<const char*, IniFile::LoadResult> rows[] = {
        {"own/odbc.ini", IniFile::LoadResult::Loaded},
        {"users/own/odbc.ini", IniFile::LoadResult::Refused},
        {"user/odbc.ini", IniFile::LoadResult::Refused},
        {"user-file", IniFile::LoadResult::Refused},
        {"user/absent.ini", IniFile::LoadResult::Refused},
    };
    for (const auto& [path, result] : rows) {
        IniFile ini;
        std::string why;
        EXPECT_EQ(IniFile::load(root.path() / path, ini, why), result) << path << ": " << why;
        bool missing = false;
        // Open with creation allowed must agree with load and return a file only where load gives
        // Loaded.
        const auto file = LockedIniFile::open(root.path() / path, true,
                                              descriptor_io::deadlineAfter(std::chrono::seconds(5)),
                                              why, missing);
        EXPECT_EQ(file != nullptr, result == IniFile::LoadResult::Loaded) << path << ": " << why;
    }
}

// Opens with a 5-second deadline, sets A.k, then prepares and installs. The && chain stops at the
// first step that fails, which leaves its reason in why.
bool save(const fs::path& path, bool mayCreate, const char* value, std::string& why) {
    bool missing = false;
    const auto file = LockedIniFile::open(
        path, mayCreate, descriptor_io::deadlineAfter(std::chrono::seconds(5)), why, missing);
    return file && file->document().setValue("A", "k", value) == IniSyntax::Problem::None &&
           file->prepare(why) && file->install(why);
}

// The replacement keeps the original's mode, touches no file behind a link,
// and a reader that cached the old file by size and second sees the new
// one at once.
TEST(IniFile, SaveReplacesTheFileVisibly) {
    OdbcSandbox sandbox;
    const fs::path path = sandbox.root() / "data.ini";
    OdbcSandbox::writeFile(path, "[A]\nk = 1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    auto& installer = InstallerFacade::instance();
    char buffer[16] = {};
    // Reading once first means the installer has already read the old file before the saves begin.
    installer.getPrivateProfileString("A", "k", "", buffer, sizeof buffer, path.c_str());
    ASSERT_STREQ(buffer, "1");

    std::string why;
    // Each value has the same length as "1", so the file's size does not change between saves.
    for (const char* value : {"2", "3", "4"}) {  // same size, same second
        ASSERT_TRUE(save(path, false, value, why)) << why;
        installer.getPrivateProfileString("A", "k", "", buffer, sizeof buffer, path.c_str());
        EXPECT_STREQ(buffer, value);
    }
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    // The replacement keeps the original's 0640 mode. It does not take the mode a new file would
    // get.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // No file whose name begins with .data.ini may remain after the saves.
    for (const fs::directory_entry& entry : fs::directory_iterator(sandbox.root())) {
        EXPECT_EQ(entry.path().filename().string().rfind(".data.ini", 0), std::string::npos)
            << "copy left behind: " << entry.path();
    }

    // A file that was missing is created, but never over one that appeared.
    const fs::path fresh = sandbox.root() / "fresh.ini";
    // With creation not allowed, saving to a missing file fails.
    EXPECT_FALSE(save(fresh, false, "v", why));
    bool missing = false;
    auto created = LockedIniFile::open(
        fresh, true, descriptor_io::deadlineAfter(std::chrono::seconds(5)), why, missing);
    ASSERT_TRUE(created) << why;
    ASSERT_EQ(created->document().setValue("A", "k", "v"), IniSyntax::Problem::None);
    // A link appears at fresh after it was opened as missing. prepare or install must then fail,
    // and the file behind the link keeps k = 4.
    fs::create_symlink(path, fresh);
    EXPECT_FALSE(created->prepare(why) && created->install(why));
    // Releases the opened file before fresh is removed and saved again.
    created.reset();
    EXPECT_EQ(OdbcSandbox::readFile(path), "[A]\nk = 4\n");
    fs::remove(fresh);
    ASSERT_TRUE(save(fresh, true, "v", why)) << why;
    ASSERT_EQ(::lstat(fresh.c_str(), &status), 0);
    // A newly created file gets mode 0600.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(OdbcSandbox::readFile(fresh), "[A]\nk = v\n");
}

}  // namespace
