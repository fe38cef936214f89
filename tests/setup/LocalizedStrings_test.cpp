/*
 * Exercises the setup code's choice of dialog language, the parsing of strings tables, the filling
 * of message placeholders, localized lookups and the opening of help pages. Language numbers 0 to
 * 7 index kLanguageFolders and the strings_xx table names in the same order, and anything outside
 * that range means English. Languages installs a preferred-languages override for its own
 * lifetime, so each case sees only its own list. BuiltBundle points MORVANEX_BUNDLE_PATH at the
 * directory of the built bundle. HelpPages adds a sandboxed PATH script that records the file it
 * is asked to open, which waitForOpened polls for.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/setup/LocalizedStrings.h"
#include "platform/PrivilegedRequestContract.h"
#include "driver/setup/MessageFormat.h"
#include "driver/setup/StringsTable.h"
#include "platform/PreferredLanguages.h"
#include "platform/SystemLog.h"
#include "tests/setup/TestBundle.h"
#include "tests/support/OdbcSandbox.h"
#include "tests/support/ScopedEnv.h"

namespace fs = std::filesystem;

namespace {

// Built from the MORVANEX_BINARY_DIR definition the build passes to the compiler, so it names the
// bundle of this very build.
const fs::path kBuiltBundle = fs::path(MORVANEX_BINARY_DIR) / "bundles" / "morvanex.bundle";
const std::vector<std::string> kLanguageFolders = {"English", "de", "es", "fr",
                                                   "it",      "ja", "nl", "sv"};

class Languages {
  public:
    // Takes effect for every later getDialogLanguage call until the destructor clears the override
    // with nullopt, so a case cannot leak its list into the next one.
    explicit Languages(std::vector<std::string> list) { setPreferredLanguagesOverride(list); }
    ~Languages() { setPreferredLanguagesOverride(std::nullopt); }
};

// The driver bundle as built, found by identifier.
class BuiltBundle : public ::testing::Test {
  protected:
    // The bundle is looked up by identifier inside this directory, so the variable names the
    // folder holding the bundle and not the bundle itself.
    ScopedEnv bundlePath_{"MORVANEX_BUNDLE_PATH", kBuiltBundle.parent_path().string()};
};

// The first preference that maps to a known language decides. {"pt-BR", "fr-FR", "de"} skips pt
// and gives 3 (fr), and {"d", "x", "it-CH"} skips two unknown codes and gives 4. Case does not
// matter ("EN-gb"), English names such as "Dutch" and some other short forms also map, and a list
// with nothing known, or an empty one, gives 0.
TEST(DialogLanguage, FirstKnownPreferenceWins) {
    struct Case {
        std::vector<std::string> preferences;
        int language;
    };
    const Case cases[] = {
        {{"pt-BR", "fr-FR", "de"}, 3},
        {{"EN-gb"}, 0},
        {{"ja"}, 5},
        {{"Dutch"}, 6},
        {{"sw"}, 7},
        {{"German"}, 1},
        {{"sp"}, 2},
        {{"d", "x", "it-CH"}, 4},
        {{"en", "de"}, 0},
        {{"pt", "zh-Hans"}, 0},
        {{}, 0},
    };
    // A fresh Languages on each pass is destroyed at the end of that pass, so every case starts
    // from its own override.
    for (const Case& c : cases) {
        Languages languages(c.preferences);
        EXPECT_EQ(getDialogLanguage(), c.language) << ::testing::PrintToString(c.preferences);
    }
}

// LC_ALL and LC_MESSAGES are unset and LANG carries no language, so only LANGUAGE decides. In
// "pt_BR:sv_SE.UTF-8" pt is unknown and sv gives 7. Once LANGUAGE is gone the same call gives 0,
// showing that nothing is cached between calls.
TEST(DialogLanguage, ReadFromTheLocaleEnvironmentOnEveryCall) {
    ScopedEnv lcAll("LC_ALL", std::nullopt);
    ScopedEnv lcMessages("LC_MESSAGES", std::nullopt);
    ScopedEnv lang("LANG", "C.UTF-8");
    {
        ScopedEnv language("LANGUAGE", "pt_BR:sv_SE.UTF-8");
        EXPECT_EQ(getDialogLanguage(), 7);
    }
    ScopedEnv language("LANGUAGE", std::nullopt);
    EXPECT_EQ(getDialogLanguage(), 0);
}

TEST(DialogLanguage, TableNamesOutsideOneToSevenAreEnglish) {
    const std::pair<int, const char*> cases[] = {
        {-1, "strings_en"}, {0, "strings_en"}, {1, "strings_de"},    {2, "strings_es"},
        {3, "strings_fr"},  {4, "strings_it"}, {5, "strings_ja"},    {6, "strings_nl"},
        {7, "strings_sv"},  {8, "strings_en"}, {1000, "strings_en"},
    };
    for (const auto& [language, name] : cases) {
        EXPECT_EQ(stringsTableName(language), name) << language;
    }
}

// The input covers a leading byte order mark, block and line comments, escaped quotes, \t and \n,
// \U escapes, unquoted words with dots and slashes, and a key with no value, which maps to itself.
TEST(StringsTable, ParsesTheTextForm) {
    const auto table = StringsTable::parse(
        "\xEF\xBB\xBF/* header */\n"
        "\"Yes\" = \"Ja\"; // trailing\n"
        "\"say \\\"%s\\\"\" = \"sag\\t\\\"%s\\\"\\n\";\n"
        "\"caf\\U00e9\" = \"\\Ud83d\\Ude00\";\n"
        "bare_word.1 = other/word;\n"
        "\"alone\";\n");
    ASSERT_TRUE(table);
    const std::pair<const char*, const char*> expected[] = {
        {"Yes", "Ja"},
        {"say \"%s\"", "sag\t\"%s\"\n"},
        {"caf\xC3\xA9", "\xF0\x9F\x98\x80"},
        {"bare_word.1", "other/word"},
        {"alone", "alone"},
    };
    // Exactly five entries, so the byte order mark and the comments add none.
    EXPECT_EQ(table->size(), std::size(expected));
    for (const auto& [key, value] : expected) {
        const std::string* found = table->find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value) << key;
    }
}

// In order: no closing semicolon, an unterminated string, a missing value, an unclosed comment, a
// missing '=', a missing key, and a \U escape with too few digits. Each must make parse return
// nothing, not a partial table.
TEST(StringsTable, RefusesBrokenText) {
    const char* broken[] = {
        "\"a\" = \"b\"", "\"a\" = \"b;", "\"a\" = ;",          "/* open",
        "\"a\" \"b\";",  "= \"b\";",     "\"a\" = \"\\U12\";",
    };
    for (const char* text : broken) {
        EXPECT_FALSE(StringsTable::parse(text)) << text;
    }
}

// %s and %@ are filled from the arguments in order. A placeholder with no argument left becomes
// empty ("%s and %s" with one argument gives "a and "). %% becomes %, inserted argument text is
// not scanned again, other conversions stay verbatim, and a lone trailing % is kept.
TEST(MessageFormat, FillsOnlyStringPlaceholdersFromTheArguments) {
    struct Case {
        const char* format;
        std::initializer_list<std::string_view> args;
        const char* expected;
    };
    const Case cases[] = {
        {"%s is already a data source name.", {"Sales"}, "Sales is already a data source name."},
        {"DSN %@ ...", {"pg"}, "DSN pg ..."},
        {"%s and %s", {"a"}, "a and "},
        {"100%% of %s", {"%s%d"}, "100% of %s%d"},
        {"%d %n %5.2f stay", {"x"}, "%d %n %5.2f stay"},
        {"ends with %", {}, "ends with %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatMessage(c.format, c.args), c.expected) << c.format;
    }
    // Every conversion is listed except %%, including a positional %1$s, a flagged %-5d and a bare
    // % at the end. The list is in order of appearance and is what translations are compared by.
    EXPECT_EQ(messagePlaceholders("%s, %%, %1$s %@ %-5d%"),
              (std::vector<std::string>{"%s", "%1$s", "%@", "%-5d", "%"}));
}

// Only the German table (language 1) is written. A translation is used only when its placeholders
// equal the key's. "verloren" drops %s, "%n" replaces it, and "%s zu viel" adds one to a key that
// has none, so all three fall back to the key, as does a missing key.
TEST(LocalizedStrings, TranslationWithOtherPlaceholdersFallsBackToTheKey) {
    OdbcSandbox sandbox;
    const fs::path bundle = writeTestBundle(sandbox.root() / "t.bundle", {});
    OdbcSandbox::writeFile(bundle / "Contents/Resources/strings_de.strings",
                           "\"%s is here\" = \"%s ist da\";\n"
                           "\"%s lost\" = \"verloren\";\n"
                           "\"%s changed\" = \"%n geändert\";\n"
                           "\"none\" = \"%s zu viel\";\n");
    // Opens the bundle from the path of its Info.plist.
    const auto opened = Bundle::containing(bundle / "Contents/Info.plist");
    ASSERT_TRUE(opened);
    const std::pair<const char*, const char*> cases[] = {
        {"%s is here", "%s ist da"},  {"%s lost", "%s lost"},
        {"%s changed", "%s changed"}, {"none", "none"},
        {"missing %s", "missing %s"},
    };
    for (const auto& [key, text] : cases) {
        EXPECT_EQ(copyLocalizedStringFromBundle(*opened, key, 1), text) << key;
    }
    // A language without a table.
    EXPECT_EQ(copyLocalizedStringFromBundle(*opened, "%s is here", 3), "%s is here");
}

// Every shipped table holds the English keys, each translated with the
// key's own placeholders.
TEST_F(BuiltBundle, ShippedTablesCoverEveryKeyWithItsPlaceholders) {
    const fs::path resources = kBuiltBundle / "Contents/Resources";
    // Two English references, one for the numbered strings tables and one for the folders'
    // Localizable.strings. Their keys decide what every other table must hold.
    const auto english = StringsTable::load(resources / "strings_en.strings");
    const auto englishDefault = StringsTable::load(resources / "English.lproj/Localizable.strings");
    ASSERT_TRUE(english && englishDefault);
    std::vector<std::pair<fs::path, const StringsTable*>> tables;
    std::vector<StringsTable> loaded;
    // Two files per language, 16 in all.
    loaded.reserve(2 * kLanguageFolders.size());
    // For each language the loop checks its strings_xx table and its folder's Localizable.strings.
    // For language 0 those are the reference files themselves, so they are checked against
    // themselves.
    for (int language = 0; language < 8; ++language) {
        for (const fs::path& file :
             {resources / (stringsTableName(language) + ".strings"),
              resources / (kLanguageFolders[language] + ".lproj") / "Localizable.strings"}) {
            auto table = StringsTable::load(file);
            ASSERT_TRUE(table) << file;
            loaded.push_back(std::move(*table));
            // Folder files are compared with the English default table and numbered tables with
            // strings_en, because the two sets hold different keys.
            const StringsTable& reference =
                file.filename() == "Localizable.strings" ? *englishDefault : *english;
            // The same size plus every reference key found means a table holds no extra keys
            // either.
            EXPECT_EQ(loaded.back().size(), reference.size()) << file;
            for (const auto& [key, value] : reference.entries()) {
                // English tables map each key to itself, which is why a lookup that falls back to
                // the key still shows English.
                EXPECT_EQ(key, value) << "English text differs from its key";
                const std::string* translation = loaded.back().find(key);
                ASSERT_NE(translation, nullptr) << file << ": " << key;
                // The placeholder sequences must match exactly, in the same order, the same rule
                // that copyLocalizedStringFromBundle uses to accept a translation.
                EXPECT_EQ(messagePlaceholders(*translation), messagePlaceholders(key))
                    << file << ": " << key;
            }
        }
    }
}

// The two lookups use different tables: copyLocalizedString reads the language's strings table,
// and copyDefaultLocalizedString reads its folder's default table. "pt" has neither, so both give
// English. helperExplanation receives copyLocalizedString as its translator, so its text follows
// the same language.
TEST_F(BuiltBundle, LookupsFollowTheDialogLanguage) {
    struct Case {
        const char* preference;
        const char* saveFailed;  // from the language's strings table
        const char* yes;         // from its default table
        const char* refused;     // the helper's refusal, explained
    };
    const Case cases[] = {
        {"sv-SE", "Det gick inte att spara DSN-informationen.", "Ja", "Den privilegierade"},
        {"fr", "Impossible d’enregistrer les informations du DSN.", "Oui", "Le programme d’aide"},
        {"pt", "Could not save DSN information.", "Yes", "The privileged helper refused"},
    };
    for (const Case& c : cases) {
        Languages languages({c.preference});
        EXPECT_EQ(copyLocalizedString("Could not save DSN information."), c.saveFailed);
        EXPECT_TRUE(privileged_request::helperExplanation("ERROR 5370", true, copyLocalizedString)
                        .starts_with(c.refused))
            << c.preference;
        EXPECT_EQ(copyDefaultLocalizedString("Yes"), c.yes);
        // A key absent from every table comes back unchanged, placeholder included.
        EXPECT_EQ(copyLocalizedString("No such message %s"), "No such message %s");
    }
}

// A stand-in for xdg-open that records the file it was asked to open.
class HelpPages : public BuiltBundle {
  protected:
    // The script writes its first argument to opened_.part and renames it, so waitForOpened never
    // reads a half-written file.
    HelpPages() {
        fs::create_directories(sandbox_.root() / "bin");
        // Written aside and renamed, so the file is whole once it exists.
        OdbcSandbox::writeFile(xdgOpen_, "#!/bin/sh\necho \"$1\" > '" + opened_.string() +
                                             ".part' && /bin/mv '" + opened_.string() + ".part' '" +
                                             opened_.string() + "'\n");
        // The script must be executable to be found on PATH.
        chmod(xdgOpen_.c_str(), 0755);
    }

    // The opener may finish after openHelpPage returns. This polls up to 500 times at 10 ms, about
    // 5 s, and gives "" if the file never appears.
    std::string waitForOpened() {
        for (int i = 0; i < 500 && !fs::exists(opened_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fs::exists(opened_) ? OdbcSandbox::readFile(opened_) : "";
    }

    // Declared before the two paths, which are built from sandbox_.root(); members are initialized
    // in declaration order, so this must stay first.
    OdbcSandbox sandbox_;
    fs::path xdgOpen_ = sandbox_.root() / "bin" / "xdg-open";
    fs::path opened_ = sandbox_.root() / "opened";
};

TEST_F(HelpPages, PagesOpenFromTheLanguageFolder) {
    // PATH holds only the sandbox bin directory, so the recording script is the opener found.
    ScopedEnv path("PATH", (sandbox_.root() / "bin").string());
    // Only de and ja have their own help folder in these cases; sv (7), it (4) and the
    // out-of-range 42 all open the English page.
    const std::pair<int, const char*> cases[] = {
        {0, "English.lproj"}, {1, "de.lproj"},      {5, "ja.lproj"},
        {7, "English.lproj"}, {4, "English.lproj"}, {42, "English.lproj"},
    };
    for (const auto& [language, folder] : cases) {
        // The record is removed before each call so that waitForOpened sees only the file of this
        // call.
        fs::remove(opened_);
        EXPECT_EQ(openHelpPage(language, "login"), 0) << language;
        // The script echoes its argument, hence the trailing newline after the full page path.
        EXPECT_EQ(waitForOpened(),
                  (kBuiltBundle / "Contents/Resources" / folder / "login.htm").string() + "\n")
            << language;
    }
    fs::remove(opened_);
    // An unknown page, an empty name and a name that climbs out of the folder with ".." all give
    // ENOENT, and nothing is launched.
    for (const char* missing : {"absent", "", "../English.lproj/login"}) {
        EXPECT_EQ(openHelpPage(0, missing), ENOENT) << missing;
    }
    EXPECT_FALSE(fs::exists(opened_));
}

TEST_F(HelpPages, MissingOpenerIsLoggedNotFatal) {
    // This directory is never created, so no opener can be found on PATH.
    ScopedEnv path("PATH", (sandbox_.root() / "empty").string());
    SystemLog::Capture log;

    EXPECT_EQ(openHelpPage(1, "login"), ENOENT);

    // The failure shows as exactly one log line naming the opener, and openHelpPage still returns
    // an error code rather than stopping.
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_NE(log.texts()[0].find("xdg-open"), std::string::npos);
}

// Root with a user's PATH: root's own xdg-open, never the user's.
TEST_F(HelpPages, RootRunsNoOpenerTheEnvironmentNames) {
    // Root's handling of PATH applies only when the effective user is root, so other runs skip
    // this test.
    if (geteuid() != 0) {
        GTEST_SKIP() << "root's rules hold in a process running as root";
    }
    ScopedEnv rules("MORVANEX_TEST_ROOT_ANYWHERE", nullptr);
    ScopedEnv path("PATH", (sandbox_.root() / "bin").string());
    // The expected outcome depends on whether the system opener exists. Either way the sandbox
    // script must not have run, so no record appears.
    EXPECT_EQ(openHelpPage(0, "login"), fs::exists("/usr/bin/xdg-open") ? 0 : ENOENT);
    EXPECT_FALSE(fs::exists(opened_));
}

}  // namespace
