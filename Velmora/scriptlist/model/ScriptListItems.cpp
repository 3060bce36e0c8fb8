/*
 * Answers what the script list shows at each index, which tile looks active, which scripts match a
 * search and which keyboard commands exist. A held search result replaces the full list and hides
 * the gallery hint, even when it is empty. For a search, searchCandidates picks the list to look
 * through and filterScripts narrows it; the result then comes back in as searchResults. The key
 * commands number the scripts from 1, and scriptIndex turns such a number back into an index.
 */
#include "Velmora/scriptlist/model/ScriptListItems.h"

#include "VelmoraKit/localization/Localizable.h"
#include "platform/GRef.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace velmora {

ScriptListItems::ScriptListItems(const FileRepresentationList& scripts,
                                 const std::optional<FileRepresentationList>& searchResults, bool showsGalleryHint)
    : scripts_(scripts), searchResults_(searchResults), showsGalleryHint_(showsGalleryHint)
{
}

const FileRepresentationList& ScriptListItems::shown() const
{
    return searchResults_ ? *searchResults_ : scripts_;
}

std::size_t ScriptListItems::count() const
{
    if (searchResults_)
        return searchResults_->size();
    return scripts_.size() + (showsGalleryHint_ ? 1 : 0);
}

ScriptListEmptyState ScriptListItems::emptyState() const
{
    if (count() > 0)
        return ScriptListEmptyState::none;
    return searchResults_ ? ScriptListEmptyState::noResults : ScriptListEmptyState::noScripts;
}

ScriptListItemKind ScriptListItems::kind(std::size_t item) const
{
    // The hint sits directly after the last script, so with 4 scripts it is item 4. Any other
    // index is reported as a script, even one past the end.
    if (!searchResults_ && showsGalleryHint_ && item == scripts_.size())
        return ScriptListItemKind::galleryHint;
    return ScriptListItemKind::script;
}

FileRepresentationPtr ScriptListItems::fileRepresentation(std::size_t item) const
{
    const auto& list = shown();
    // The hint's index equals the list's size, so it yields null like any index past the end.
    return item < list.size() ? list[item] : nullptr;
}

std::optional<std::size_t> ScriptListItems::index(const FileRepresentation& script) const
{
    const auto& list = shown();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Matched by document identifier rather than by pointer, so another object for the same
        // document is found too. The index refers to the shown list, which during a search differs
        // from the full one.
        if (list[i] && list[i]->documentIdentifier() == script.documentIdentifier())
            return i;
    }
    return std::nullopt;
}

ScriptTileState ScriptListItems::tileState(std::size_t item, bool isRunning,
                                           std::optional<std::size_t> runningItem) const
{
    ScriptTileState state;
    // The hint and indices past the end have no script and keep the default title, glyph and
    // colour.
    if (auto script = fileRepresentation(item)) {
        state.title = script->shownName();
        auto variables = script->fileVariables();
        if (variables) {
            state.glyphUnicode = std::string(variables->iconGlyph().unicode());
            state.glyphName = std::string(variables->iconGlyph().rawValue());
            state.colorName = variables->iconColorName();
        }
    }
    // An empty runningItem equals no index, so if something runs that is not in the list, no tile
    // is marked and all are dimmed to 0.5.
    const bool isRunningTile = isRunning && runningItem == item;
    state.editButtonHidden = isRunningTile;
    state.activityIndicatorAnimating = isRunningTile;
    state.alpha = (!isRunning || isRunningTile) ? 1.0 : 0.5;
    return state;
}

namespace {

std::string lowered(const std::string& text)
{
    // Invalid bytes in a name must not make the match fail or crash: validate first.
    GCharPtr valid(g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size())));
    // g_utf8_strdown expects valid UTF-8, which is why it gets the repaired copy.
    GCharPtr down(g_utf8_strdown(valid.get(), -1));
    return down.get();
}

}  // namespace

FileRepresentationList filterScripts(const FileRepresentationList& candidates, const std::string& query)
{
    // Lowered once for the whole search. An empty needle is found in any name, so an empty query
    // keeps every script that is not null.
    const std::string needle = lowered(query);
    FileRepresentationList result;
    // Most names are ASCII: their lower case is A-Z to a-z, the same as the Unicode rule
    // gives, made in one reused buffer instead of three allocations per name. A keystroke
    // searches up to every script, so this is most of its time.
    std::string name, down;
    for (const auto& script : candidates) {
        if (!script)
            continue;
        name = script->fileName();
        // A single byte with the high bit set sends the name through the Unicode path.
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
        if (ascii) {
            // transform writes into existing elements, so the buffer needs its full length first.
            down.resize(name.size());
            std::transform(name.begin(), name.end(), down.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        }
        if ((ascii ? down : lowered(name)).find(needle) != std::string::npos)
            result.push_back(script);
    }
    return result;
}

// Returns one of the arguments by reference, without copying, so the chosen list must outlive the
// use of the result. This is also why the empty list comes from the caller: a local one would be
// gone on return.
const FileRepresentationList& searchCandidates(const FileRepresentationList& scripts,
                                               const std::optional<FileRepresentationList>& searchResults,
                                               bool isRefinement, const FileRepresentationList& empty)
{
    if (!isRefinement)
        return scripts;
    return searchResults ? *searchResults : empty;
}

// Builds a GTK accelerator string: control with "N" gives "<Control>n", control and alt with "3"
// give "<Control><Alt>3".
std::string ScriptListKeyCommand::accelerator() const
{
    std::string result;
    if (control)
        result += "<Control>";
    if (alt)
        result += "<Alt>";
    // Accelerator strings use key names, and the comma key's is "comma".
    if (input == ",")
        return result + "comma";
    // Letters are given in capitals; the key itself is the lower-case one.
    if (input.size() == 1 && input[0] >= 'A' && input[0] <= 'Z')
        return result + static_cast<char>(input[0] - 'A' + 'a');
    return result + input;
}

std::vector<ScriptListKeyCommand> scriptListKeyCommands(const FileRepresentationList& scripts)
{
    std::vector<ScriptListKeyCommand> commands{
        {localized(Localizable::scriptListOpenSettingsKeyCommandTitle()), ",", true, false,
         ScriptListKeyAction::presentSettings},
        {localized(Localizable::scriptListAddScriptKeyCommandTitle()), "N", true, false, ScriptListKeyAction::addScript},
        {localized(Localizable::scriptListSearchKeyCommandTitle()), "F", true, false,
         ScriptListKeyAction::activateSearch},
    };
    // Only the digits 1 to 9 are single keys, so later scripts get no command.
    const std::size_t n = std::min<std::size_t>(scripts.size(), 9);
    // All open commands come first, then the run commands, which use the same digits with Alt
    // added. Twelve scripts give 3 + 9 + 9 = 21 commands.
    for (const bool run : {false, true}) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto& format = run ? Localizable::scriptListRunScriptKeyCommandTitleFormat()
                                     : Localizable::scriptListOpenScriptKeyCommandTitleFormat();
            // A null entry keeps its number under an empty name, so the digits stay in step with
            // the list.
            const std::string name = scripts[i] ? scripts[i]->shownName() : std::string();
            commands.push_back({localizedFormat(format, {name}), std::to_string(i + 1), true, run,
                                run ? ScriptListKeyAction::runScript : ScriptListKeyAction::presentScript});
        }
    }
    return commands;
}

std::optional<std::size_t> scriptIndex(const std::string& input)
{
    if (input.empty())
        return std::nullopt;
    long long number = 0;
    const auto* end = input.data() + input.size();
    auto [ptr, error] = std::from_chars(input.data(), end, number);
    // The whole input has to be a number from 1 up: "3" gives index 2, while "0", "-1" and "3x"
    // give none. Ruling out values below 1 also keeps the subtraction from wrapping when cast to
    // unsigned.
    if (error != std::errc() || ptr != end || number < 1)
        return std::nullopt;
    return static_cast<std::size_t>(number - 1);
}

}  // namespace velmora
