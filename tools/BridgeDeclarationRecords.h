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
#include <variant>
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

// What a run holds under each name of `names`, a global ("args") or a global's member
// ("config.runsInApp"): its `typeof` ("function", "boolean", …), "undefined" for null or
// a name the run lacks, or "@Name" for an object of the class whose constructor is
// named so ("@Arguments"). The error of the run when it failed.
std::variant<std::map<std::string, std::string>, std::string> describeGlobalValues(const std::vector<std::string>& names);

// The script-facing class name of a declared type "@CppName", or empty.
std::string bridgeJSName(const BridgeClassRecords& records, std::string_view cppName);

// One parameter of a member as scripts see it: its declared name, its type in the
// notation of BridgeDeclarations.h (without the leading "?") and whether a script may
// leave it out. A raw value the member checks itself is "any" unless its name gives the
// type it accepts ("html: string").
struct BridgeParameter {
    std::string name, type;
    bool optional = false;
    // The default its declaration gives, as a script literal ("false").
    std::optional<std::string> defaultValue;
};

// A member's parameters from its declaration's names and types. Fails with the reason
// when the declaration names fewer or more parameters than the member takes, gives a
// name that is no identifier, names one twice, or gives a type to a parameter whose
// type the bound member already declares (other than "any").
std::variant<std::vector<BridgeParameter>, std::string> bridgeParameters(const BridgeMemberDeclaration& member);

// How the documentation and the completions show a property's declared default
// (BridgeMemberDeclaration::defaultValue): "Default: 60".
std::string defaultText(const std::string& defaultValue);

}  // namespace velmora::tools
