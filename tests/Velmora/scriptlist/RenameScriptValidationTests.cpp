/*
 * Checks the rules for renaming a script. `allowsEdit` judges each change while the user types, by
 * the length the text would have; `decide` then turns the confirmed text and the current name into
 * an outcome with the new name and file name; `failureAlert` and `slashAlert` supply the texts
 * shown when a rename cannot go ahead. All of it works on values alone, so no file is moved.
 */
#include "Velmora/scriptlist/model/RenameScriptValidation.h"
#include "VelmoraKit/localization/Localizable.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Outcome = RenameScriptValidation::Outcome;

TEST(RenameScriptValidation, ConfirmingANameDecidesWhatHappens)
{
    struct Case {
        const char* entered;
        Outcome outcome;
        // Filled only when the outcome is `rename`; the rows with any other outcome expect both
        // names to be empty.
        const char* newName;
        // Steps run in a set order, which "..js" shows: dropping the suffix leaves ".", and the
        // leading dot then becomes "_". Replacing dots first would give "__js" instead. The suffix
        // is added at the end only if the name does not already finish with it.
        const char* fileName;
    };
    // The script is currently named "Tools".
    const Case cases[] = {
        {"Weather", Outcome::rename, "Weather", "Weather.js"},
        {"Tools.js", Outcome::nothing, "", ""},          // unchanged once the suffix is dropped
        {"Tools", Outcome::nothing, "", ""},
        {"Helpers.js", Outcome::rename, "Helpers", "Helpers.js"},
        {"Tools.JS", Outcome::rename, "Tools.JS", "Tools.JS.js"},   // the suffix is matched exactly
        {"Weather.js.js", Outcome::rename, "Weather.js", "Weather.js"}, // one suffix dropped, none added
        {"Tools.js.js", Outcome::nothing, "", ""},       // that names the script's own file
        {"a/b", Outcome::containsSlash, "", ""},
        {"a/b.js", Outcome::containsSlash, "", ""},
        {"/", Outcome::containsSlash, "", ""},
        {"", Outcome::nothing, "", ""},
        {".js", Outcome::nothing, "", ""},               // nothing left to name the file by
        {"tools", Outcome::rename, "tools", "tools.js"},         // letter case makes another name
        // A hidden file would vanish from the list: leading dots become "_".
        {".config", Outcome::rename, "_config", "_config.js"},
        {"..Tools", Outcome::rename, "__Tools", "__Tools.js"},
        {"..js", Outcome::rename, "_", "_.js"},
        {".Tools.js", Outcome::rename, "_Tools", "_Tools.js"},
        {"Tools.v2", Outcome::rename, "Tools.v2", "Tools.v2.js"},  // a dot later in the name stays
        // A direction control lets a name read as another: "Invoice\u202Efdp.js" reads
        // "Invoicesj.pdf". Refused, whichever control it is.
        {"Invoice\u202Efdp", Outcome::containsDirectionControl, "", ""},
        {"\u2067Tools\u2069", Outcome::containsDirectionControl, "", ""},
        {"Tools\u200F", Outcome::containsDirectionControl, "", ""},
        {"\u05E9\u05DC\u05D5\u05DD", Outcome::rename, "\u05E9\u05DC\u05D5\u05DD", "\u05E9\u05DC\u05D5\u05DD.js"},  // right-to-left letters are fine
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entered);
        // The current name is passed without its extension, so the entered text is comparable with
        // it only after its own suffix has been dropped.
        const auto decision = RenameScriptValidation::decide(c.entered, "Tools");
        EXPECT_EQ(decision.outcome, c.outcome);
        EXPECT_EQ(decision.newName, c.newName);
        EXPECT_EQ(decision.fileName, c.fileName);
    }
}

TEST(RenameScriptValidation, TypingCannotPassThirtyCharacters)
{
    const std::string thirty(30, 'a');
    const std::string twentyNine(29, 'a');
    struct Case {
        const char* name;
        std::string current;
        // How many characters the edit replaces, not where it happens. The resulting length is
        // current minus range plus replacement: 30 - 1 + 1 = 30 is allowed, 29 - 0 + 2 = 31 is
        // not.
        std::size_t range;
        std::string replacement;
        bool allowed;
    };
    // Two rows guard against easy slips. "é" takes two bytes in UTF-8, so 29 of them are 58 bytes
    // and a byte count would refuse them. In the last row 2 - 10 would wrap round to a huge
    // unsigned number, so the range has to be limited to the text's length.
    const Case cases[] = {
        {"one more at the limit", thirty, 0, "b", false},
        {"deleting at the limit", thirty, 1, "", true},
        {"replacing one with one", thirty, 1, "b", true},
        {"reaching the limit", twentyNine, 0, "b", true},
        {"a paste past the limit is refused whole", twentyNine, 0, "bc", false},
        {"a line feed is always allowed", thirty, 0, std::string(40, 'x') + "\n", true},
        {"characters, not bytes", std::string(), 0, "ééééééééééééééééééééééééééééé" /* 29 */, true},
        {"thirty-one accented letters", std::string(), 0, std::string("é") + "éééééééééééééééééééééééééééééé", false},
        {"a range longer than the text", "ab", 10, "c", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenameScriptValidation::allowsEdit(c.current, c.range, c.replacement), c.allowed);
    }
}

TEST(RenameScriptValidation, OnlyATakenNameHasItsOwnAlert)
{
    using Kind = RenameScriptValidation::FailureKind;
    const auto taken = RenameScriptValidation::failureAlert(Kind::fileExists);
    // Expected texts are looked up through the same localization keys, so the test holds in
    // whichever language it runs.
    EXPECT_EQ(taken.title, localized(Localizable::renameScriptFileAlreadyExistsAlertTitle()));
    EXPECT_EQ(taken.message, localized(Localizable::renameScriptFileAlreadyExistsAlertMessage()));
    // These three kinds share the general alert; a kind that gets its own texts has to leave this
    // list.
    for (Kind kind : {Kind::failedMovingFile, Kind::failedCoordinating, Kind::uninitialized}) {
        const auto texts = RenameScriptValidation::failureAlert(kind);
        EXPECT_EQ(texts.title, localized(Localizable::renameScriptUnknownErrorAlertTitle()));
        EXPECT_EQ(texts.message, localized(Localizable::renameScriptUnknownErrorAlertMessage()));
    }
    EXPECT_EQ(RenameScriptValidation::slashAlert().title,
              localized(Localizable::renameScriptInvalidFilenameContainsSlashAlertTitle()));
}

}  // namespace
}  // namespace velmora
