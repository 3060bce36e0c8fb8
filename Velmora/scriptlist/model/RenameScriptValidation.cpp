/*
 * Counts characters to hold the name field to its limit, turns a confirmed name into a decision,
 * and picks the alert texts. Nothing here touches a file: decide returns the new script name and
 * file name, and the caller acts on them. The checks in decide run in a fixed order, on the name
 * after one ".js" is dropped, so an earlier refusal hides a later one.
 */
#include "Velmora/scriptlist/model/RenameScriptValidation.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "VelmoraKit/storage/ScriptFileNames.h"

#include <glib.h>

namespace velmora {

namespace {

std::size_t characterCount(const std::string& text)
{
    // Invalid bytes count one each, so a broken paste is never shorter than it looks.
    std::size_t count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        // -1 marks an invalid sequence and -2 one cut short by the end of the text. Stepping a
        // single byte in both cases keeps p from passing end.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            ++p;
        } else {
            p = g_utf8_next_char(p);
        }
        ++count;
    }
    return count;
}

}  // namespace

bool RenameScriptValidation::allowsEdit(const std::string& currentText, std::size_t rangeLength,
                                        const std::string& replacement)
{
    if (replacement.find('\n') != std::string::npos)
        return true;
    const std::size_t current = characterCount(currentText);
    // A range longer than the text removes only what is there; without the clamp the unsigned
    // subtraction would wrap. With 28 characters, 3 of them replaced by 5, the result is 30 and
    // allowed; replaced by 6 it is 31 and refused.
    const std::size_t removed = std::min(rangeLength, current);
    return current - removed + characterCount(replacement) <= maximumLength;
}

std::string RenameScriptValidation::tooLongNotice(const std::string& currentText, std::size_t rangeLength,
                                                  const std::string& replacement)
{
    const std::size_t current = characterCount(currentText);
    const std::size_t entered = current - std::min(rangeLength, current) + characterCount(replacement);
    return localizedFormat(Localizable::renameScriptNameTooLongMessageFormat(),
                           {static_cast<std::int64_t>(maximumLength), static_cast<std::int64_t>(entered)});
}

RenameScriptValidation::Decision RenameScriptValidation::decide(const std::string& entered,
                                                                const std::string& currentName)
{
    if (entered.empty())
        return {Outcome::nothing, {}};
    std::string name = entered;
    // The comparison is case-sensitive, so "Tools.JS" keeps its ending.
    if (name.size() >= 3 && name.compare(name.size() - 3, 3, ".js") == 0)
        name.erase(name.size() - 3);
    if (name.find('/') != std::string::npos)
        return {Outcome::containsSlash, {}};
    // g_utf8_next_char relies on well-formed text, so the walk starts only after validation.
    if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        for (const char* p = name.c_str(); *p; p = g_utf8_next_char(p))
            if (isBidiControl(g_utf8_get_char(p)))
                return {Outcome::containsDirectionControl, {}};
    // A name that is only ".js" leaves nothing to name the file by.
    if (name.empty())
        return {Outcome::nothing, {}};
    // The renamed script would vanish from the list as a hidden file.
    name = visibleFileName(std::move(name));
    // Compared after the suffix and leading dots are dealt with, so typing "Tools.js" for "Tools"
    // counts as unchanged.
    if (name == currentName)
        return {Outcome::nothing, {}};
    // Like a new script's file, the name gets ".js" only when it does not already end in
    // it: "Tools.js.js" drops one suffix and names the file "Tools.js".
    std::string fileName = ScriptDocumentLocator::fileNameForScriptDocument(name);
    // Entering "Tools.js.js" for "Tools" passes the check above, since the name is then
    // "Tools.js", but the file would still be "Tools.js".
    if (fileName == currentName + ".js")
        return {Outcome::nothing, {}};
    return {Outcome::rename, name, fileName};
}

RenameScriptValidation::AlertTexts RenameScriptValidation::failureAlert(FailureKind kind)
{
    // The other three kinds share the unknown-error texts.
    if (kind == FailureKind::fileExists)
        return {localized(Localizable::renameScriptFileAlreadyExistsAlertTitle()),
                localized(Localizable::renameScriptFileAlreadyExistsAlertMessage())};
    return {localized(Localizable::renameScriptUnknownErrorAlertTitle()),
            localized(Localizable::renameScriptUnknownErrorAlertMessage())};
}

RenameScriptValidation::AlertTexts RenameScriptValidation::directionControlAlert()
{
    // The title is the one slashAlert uses; only the message differs.
    return {localized(Localizable::renameScriptInvalidFilenameContainsSlashAlertTitle()),
            localized(Localizable::renameScriptInvalidFilenameContainsDirectionControlAlertMessage())};
}

RenameScriptValidation::AlertTexts RenameScriptValidation::slashAlert()
{
    return {localized(Localizable::renameScriptInvalidFilenameContainsSlashAlertTitle()),
            localized(Localizable::renameScriptInvalidFilenameContainsSlashAlertMessage())};
}

}  // namespace velmora
