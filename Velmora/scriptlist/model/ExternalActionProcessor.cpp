/*
 * Decides what becomes of a request from outside by looking only at the request and the list's
 * state, and returns the decision without carrying it out. A share-extension run takes two rounds:
 * decideExternalAction asks for its items to be decoded, then decideDecodedShareItems picks the
 * script. Both look the script up in the full list, but running in place also needs a tile among
 * those shown.
 */
#include "Velmora/scriptlist/model/ExternalActionProcessor.h"

#include "Velmora/scriptlist/model/ScriptListItems.h"

namespace velmora {

namespace {

using Decision = ExternalActionDecision;

FileRepresentationPtr byIdentifier(const FileRepresentationList& scripts, std::int64_t identifier) {
    for (const auto& script : scripts)
        if (script && script->documentIdentifier() == identifier) return script;
    return nullptr;
}

// Names are compared exactly, letter case included: "weather" never runs "Weather".
FileRepresentationPtr byName(const FileRepresentationList& scripts, const std::string& name) {
    for (const auto& script : scripts)
        if (script && script->fileName() == name) return script;
    return nullptr;
}

// A script in the full list can still have no tile, for instance when a search is on and its
// results leave it out.
std::optional<std::size_t> tileOf(const FileRepresentation& script, const ExternalActionState& state) {
    return ScriptListItems(state.scripts, state.searchResults, false).index(script);
}

// Dereferences `script`, so callers must rule out null first.
Decision runAtTile(const FileRepresentationPtr& script, const ExternalActionState& state) {
    auto tile = tileOf(*script, state);
    if (!tile || state.isRunningScript) return {Decision::Kind::drop, script, tile};
    return {Decision::Kind::run, script, tile};
}

}  // namespace

ExternalActionDecision decideExternalAction(const ExternalAction& action, const ExternalActionState& state) {
    // An empty decision has the default kind, wait, so the request is kept; this check comes
    // before any case that could drop it.
    if (!state.canLeaveScriptScreen) return {};
    using Kind = ExternalAction::Kind;
    switch (action.kind) {
        case Kind::runScriptFromActionExtension:
            if (state.isRunningScript) return {Decision::Kind::drop};
            return {Decision::Kind::decodeShareItems};
        case Kind::runScriptWithDocumentIdentifier: {
            auto script = byIdentifier(state.scripts, action.documentIdentifier);
            if (!script) return {};
            return runAtTile(script, state);
        }
        case Kind::runScriptWithFileName: {
            auto script = byName(state.scripts, action.fileName);
            if (!script) return {};
            // Running in the editor needs no tile, so a script that the search hides is still
            // opened and run here, where runAtTile would drop it.
            if (action.openEditor) {
                if (state.isRunningScript) return {Decision::Kind::drop, script};
                Decision open{Decision::Kind::open, script};
                open.runsInEditor = true;
                return open;
            }
            return runAtTile(script, state);
        }
        case Kind::openScriptWithDocumentIdentifier:
        case Kind::openScriptWithFileName: {
            auto script = action.kind == Kind::openScriptWithFileName ? byName(state.scripts, action.fileName)
                                                                       : byIdentifier(state.scripts, action.documentIdentifier);
            if (!script) return {};
            Decision open{Decision::Kind::open, script};
            open.openSettings = action.openSettings;
            return open;
        }
    }
    return {Decision::Kind::drop};
}

ExternalActionDecision decideDecodedShareItems(const std::optional<ExternalAction>& pending,
                                               const ExternalActionState& state) {
    using Kind = ExternalAction::Kind;
    // Only the kinds looked up by document identifier go on; a request by file name that is
    // pending by now is dropped.
    if (!pending || (pending->kind != Kind::runScriptFromActionExtension &&
                     pending->kind != Kind::runScriptWithDocumentIdentifier &&
                     pending->kind != Kind::openScriptWithDocumentIdentifier))
        return {Decision::Kind::drop};
    auto script = byIdentifier(state.scripts, pending->documentIdentifier);
    if (!script) return {};
    return runAtTile(script, state);
}

}  // namespace velmora
