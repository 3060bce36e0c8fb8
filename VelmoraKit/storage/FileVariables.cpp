/*
 * Holds a script's header options behind a per-object mutex and turns their stored names into a
 * colour or glyph. Names are stored unchecked; only `iconColor` and `iconGlyph` resolve them,
 * falling back when a name is unknown. Each accessor locks for itself, so two getter calls in a
 * row may straddle a change, while a copy is one consistent snapshot. Assignment and comparison
 * build on such a copy and so hold one object's lock at a time.
 */
#include "VelmoraKit/storage/FileVariables.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <utility>

namespace velmora {
namespace {

// The name is what gets stored in a script's header, so renaming an entry makes scripts that carry
// the old name show the first colour.
struct NamedColor {
    const char* name;
    const char* hex;
};

// Picker order; the first is the fallback of unknown names.
constexpr NamedColor iconColors[] = {
    {"yellow", "FFD158"},      {"orange", "FFAA44"},      {"red", "F35744"},         {"pink", "F24877"},
    {"purple", "AD3DCD"},      {"deep-purple", "7950D3"}, {"deep-blue", "5A69D6"},   {"blue", "56A1F9"},
    {"cyan", "62CAE2"},        {"teal", "5DB7AA"},        {"deep-green", "75CD66"},  {"green", "ACD86D"},
    {"light-brown", "B77B54"}, {"brown", "9E5B3B"},       {"deep-brown", "774D2A"},  {"light-gray", "92959D"},
    {"gray", "737882"},        {"deep-gray", "4C545A"},
};

std::string randomIconColorName() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    // The generator is shared by all threads and changes state on each draw, hence the lock.
    std::lock_guard lock(mutex);
    auto& names = allIconColorNames();
    // Both bounds are inclusive: 18 names give indices 0 to 17.
    std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
    return names[pick(generator)];
}

// The shifts of the running seed make the result depend on order, and equal values do not cancel
// out as under a plain XOR.
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

// The colour is drawn per object, so two default-constructed objects can compare unequal.
FileVariables::FileVariables() : iconGlyphName_("magic"), iconColorName_(randomIconColorName()) {}

FileVariables::FileVariables(std::string iconGlyphName, std::string iconColorHex, bool alwaysRunInApp,
                             std::vector<ActionExtensionInput> actionExtensionInputs)
    : iconGlyphName_(std::move(iconGlyphName)),
      iconColorName_(std::move(iconColorHex)),
      alwaysRunInApp_(alwaysRunInApp),
      actionExtensionInputs_(std::move(actionExtensionInputs)) {}

// Assigns in the body rather than in an initialiser list, because the other object's lock must be
// held before its fields are read. The mutex is not copied; the new object has its own.
FileVariables::FileVariables(const FileVariables& other) {
    std::lock_guard lock(other.mutex_);
    iconGlyphName_ = other.iconGlyphName_;
    iconColorName_ = other.iconColorName_;
    alwaysRunInApp_ = other.alwaysRunInApp_;
    actionExtensionInputs_ = other.actionExtensionInputs_;
    hasUnsavedChanges_ = other.hasUnsavedChanges_;
}

FileVariables& FileVariables::operator=(const FileVariables& other) {
    if (this == &other) return *this;
    // The copy takes and releases the other object's lock before this one is locked. Holding both
    // would let `a = b` and `b = a` on two threads deadlock.
    FileVariables copy(other);
    std::lock_guard lock(mutex_);
    iconGlyphName_ = std::move(copy.iconGlyphName_);
    iconColorName_ = std::move(copy.iconColorName_);
    alwaysRunInApp_ = copy.alwaysRunInApp_;
    actionExtensionInputs_ = std::move(copy.actionExtensionInputs_);
    hasUnsavedChanges_ = copy.hasUnsavedChanges_;
    return *this;
}

std::string FileVariables::iconGlyphName() const {
    std::lock_guard lock(mutex_);
    return iconGlyphName_;
}
// Leaves `hasUnsavedChanges_` alone, as the other option setters do; a caller that wants the
// change marked sets it separately.
void FileVariables::setIconGlyphName(std::string name) {
    std::lock_guard lock(mutex_);
    iconGlyphName_ = std::move(name);
}
std::string FileVariables::iconColorName() const {
    std::lock_guard lock(mutex_);
    return iconColorName_;
}
void FileVariables::setIconColorName(std::string name) {
    std::lock_guard lock(mutex_);
    iconColorName_ = std::move(name);
}
bool FileVariables::alwaysRunInApp() const {
    std::lock_guard lock(mutex_);
    return alwaysRunInApp_;
}
void FileVariables::setAlwaysRunInApp(bool value) {
    std::lock_guard lock(mutex_);
    alwaysRunInApp_ = value;
}
// Returns a copy, so the caller can iterate without the lock while another thread replaces the
// list.
std::vector<ActionExtensionInput> FileVariables::actionExtensionInputs() const {
    std::lock_guard lock(mutex_);
    return actionExtensionInputs_;
}
void FileVariables::setActionExtensionInputs(std::vector<ActionExtensionInput> inputs) {
    std::lock_guard lock(mutex_);
    actionExtensionInputs_ = std::move(inputs);
}
bool FileVariables::hasUnsavedChanges() const {
    std::lock_guard lock(mutex_);
    return hasUnsavedChanges_;
}
void FileVariables::setHasUnsavedChanges(bool value) {
    std::lock_guard lock(mutex_);
    hasUnsavedChanges_ = value;
}

// Reads through the locking getter and must not hold `mutex_` itself: the mutex is not recursive.
Color FileVariables::iconColor() const {
    return iconColorNamed(iconColorName());
}

ScriptIconGlyph FileVariables::iconGlyph() const {
    if (auto glyph = ScriptIconGlyph::fromRawValue(iconGlyphName())) return *glyph;
    return ScriptIconGlyph::magic();
}

bool FileVariables::operator==(const FileVariables& other) const {
    if (this == &other) return true;
    // A snapshot of this object, so that only the other one's lock is held during the comparison.
    // The order of the inputs counts.
    FileVariables mine(*this);
    std::lock_guard lock(other.mutex_);
    return mine.iconGlyphName_ == other.iconGlyphName_ && mine.iconColorName_ == other.iconColorName_ &&
           mine.alwaysRunInApp_ == other.alwaysRunInApp_ &&
           mine.actionExtensionInputs_ == other.actionExtensionInputs_;
}

// Covers the same fields as `operator==`. The unsaved marker stays out of both, since equal
// objects must hash alike.
std::size_t FileVariables::hash() const {
    std::lock_guard lock(mutex_);
    std::size_t seed = 0;
    combine(seed, std::hash<std::string>{}(iconGlyphName_));
    combine(seed, std::hash<std::string>{}(iconColorName_));
    combine(seed, std::hash<bool>{}(alwaysRunInApp_));
    for (auto input : actionExtensionInputs_) combine(seed, static_cast<std::size_t>(input));
    return seed;
}

const std::vector<std::string>& allIconColorNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (auto& color : iconColors) result.emplace_back(color.name);
        return result;
    }();
    return names;
}

// The match is exact and case-sensitive: "Blue" is unknown and gives FFD158.
Color iconColorNamed(const std::string& name) {
    for (auto& color : iconColors)
        if (name == color.name) return colorFromHex(color.hex);
    return colorFromHex(iconColors[0].hex);
}

Color colorFromHex(const std::string& hex) {
    std::string digits = hex;
    // Takes `unsigned char` because `std::isspace` is undefined for negative values, which plain
    // `char` can yield for non-ASCII bytes.
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    digits.erase(digits.begin(), std::find_if(digits.begin(), digits.end(), notSpace));
    digits.erase(std::find_if(digits.rbegin(), digits.rend(), notSpace).base(), digits.end());
    std::transform(digits.begin(), digits.end(), digits.begin(), [](unsigned char c) { return std::toupper(c); });
    if (!digits.empty() && digits.front() == '#') digits.erase(0, 1);
    // Short forms are widened step by step: "80" becomes "808080" here and "808080FF" below, an
    // opaque grey.
    if (digits.size() == 2) digits = digits + digits + digits;
    if (digits.size() == 3) digits = digits + digits;
    if (digits.size() == 6) digits += "FF";
    // Must come before the conversion: `std::stoi` throws on a pair that does not start with a
    // number. Empty text ends here too.
    if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return Color(0, 0, 0, 1);
    // Scales a pair of digits to 0...1: for "FFD158FF", index 1 reads "D1", 209 / 255, about 0.82.
    auto byte = [&](int index) { return std::stoi(digits.substr(index * 2, 2), nullptr, 16) / 255.0; };
    return Color(byte(0), byte(1), byte(2), byte(3));
}

}  // namespace velmora
