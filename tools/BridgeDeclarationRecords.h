#pragma once
// The declarations of every bridge class, as the classes themselves report them: a
// run reads every bridge global (which declares its class and loads its bridge
// library) while a recorder listens. The build's generators (the completion
// definitions, the documentation) start from these records.

#include "VelmoraKit/runtime/BridgeDeclarations.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tools {

struct BridgeClassRecord {
    std::string jsName;
    std::optional<BridgeMemberDeclaration> constructor;
    std::map<std::string, BridgeMemberDeclaration> statics, instance;
};

// By the classes' C++ names.
using BridgeClassRecords = std::map<std::string, BridgeClassRecord, std::less<>>;

// Records every bridge class; the error message of the run when it failed.
std::optional<std::string> recordBridgeDeclarations(BridgeClassRecords& records);

// The script-facing class name of a declared type "@CppName", or empty.
std::string bridgeJSName(const BridgeClassRecords& records, std::string_view cppName);

// Names for a member's parameters after what they take ("text", "number", "flag",
// "date", "items", "values", a bridge class's name, else "value"), numbered when one
// repeats ("text", "text2").
std::vector<std::string> bridgeParameterNames(const BridgeClassRecords& records, const BridgeMemberDeclaration& member);

}  // namespace velmora::tools
