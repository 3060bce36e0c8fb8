#include "VelmoraKit/widgets/NamedFont.h"

#include "VelmoraKit/widgets/BackingFont.h"
#include "VelmoraKit/widgets/ResolvedFont.h"
#include "VelmoraKit/widgets/WidgetTextStyling.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <map>
#include <memory>
#include <string_view>

namespace velmora {

namespace {

enum class FamilyKind { sans, serif, monospace, rounded };

// Platform families scripts name, by their name in lower case without spaces (the
// family part of a PostScript name reads the same: "HelveticaNeue", "Helvetica Neue").
struct PlatformFamily {
    const char* name;
    FamilyKind kind;
};
constexpr PlatformFamily kPlatformFamilies[] = {
    {"menlo", FamilyKind::monospace},
    {"monaco", FamilyKind::monospace},
    {"courier", FamilyKind::monospace},
    {"couriernew", FamilyKind::monospace},
    {"sfmono", FamilyKind::monospace},
    {"andalemono", FamilyKind::monospace},
    // Proportional on the platform, but a script picks it for the typewriter look.
    {"americantypewriter", FamilyKind::monospace},
    {"helvetica", FamilyKind::sans},
    {"helveticaneue", FamilyKind::sans},
    {"arial", FamilyKind::sans},
    {"avenir", FamilyKind::sans},
    {"avenirnext", FamilyKind::sans},
    {"avenirnextcondensed", FamilyKind::sans},
    {"futura", FamilyKind::sans},
    {"gillsans", FamilyKind::sans},
    {"optima", FamilyKind::sans},
    {"verdana", FamilyKind::sans},
    {"trebuchetms", FamilyKind::sans},
    {"sfpro", FamilyKind::sans},
    {"sfprotext", FamilyKind::sans},
    {"sfprodisplay", FamilyKind::sans},
    {"georgia", FamilyKind::serif},
    {"times", FamilyKind::serif},
    {"timesnewroman", FamilyKind::serif},
    {"palatino", FamilyKind::serif},
    {"baskerville", FamilyKind::serif},
    {"didot", FamilyKind::serif},
    {"hoeflertext", FamilyKind::serif},
    {"charter", FamilyKind::serif},
    {"cochin", FamilyKind::serif},
    {"newyork", FamilyKind::serif},
    {"chalkboard", FamilyKind::rounded},
    {"chalkboardse", FamilyKind::rounded},
    {"markerfelt", FamilyKind::rounded},
    {"noteworthy", FamilyKind::rounded},
    {"comicsansms", FamilyKind::rounded},
    {"arialroundedmtbold", FamilyKind::rounded},
    {"sfprorounded", FamilyKind::rounded},
};

// The installed families that stand in for each kind, best first; the generic name
// lets fontconfig choose when none of them is installed. Menlo derives from the same
// design as DejaVu Sans Mono and has its widths, so monospaced layouts keep their columns.
struct KindFamilies {
    FamilyKind kind;
    std::array<const char*, 3> installed;  // unused places stay null
    const char* generic;
};
constexpr KindFamilies kKindFamilies[] = {
    {FamilyKind::sans, {kSystemFontFamily}, "sans-serif"},
    {FamilyKind::serif, {"DejaVu Serif"}, "serif"},
    {FamilyKind::monospace, {"DejaVu Sans Mono", "JetBrains Mono", "Fira Code"}, "monospace"},
    {FamilyKind::rounded, {kRoundedSystemFontFamily, kSystemFontFamily}, "sans-serif"},
};

// Suffix words: the weight comes first, the slant last ("BoldItalic", "LightOblique").
struct WeightWord {
    const char* word;
    double weight;
};
constexpr WeightWord kWeightWords[] = {
    {"ultralight", FontWeight::ultraLight}, {"extralight", FontWeight::ultraLight}, {"thin", FontWeight::thin},
    {"light", FontWeight::light},           {"regular", FontWeight::regular},       {"roman", FontWeight::regular},
    {"book", FontWeight::regular},          {"plain", FontWeight::regular},         {"medium", FontWeight::medium},
    {"semibold", FontWeight::semibold},     {"demibold", FontWeight::semibold},     {"demi", FontWeight::semibold},
    {"bold", FontWeight::bold},             {"extrabold", FontWeight::heavy},       {"heavy", FontWeight::heavy},
    {"black", FontWeight::black},
};
constexpr std::string_view kSlantWords[] = {"italic", "oblique", "it"};

std::string normalized(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '_') continue;
        out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return out;
}

bool dropSuffix(std::string& s, std::string_view suffix) {
    if (s.size() <= suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    s.resize(s.size() - suffix.size());
    return true;
}

struct FcPatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FcObjectSetDeleter {
    void operator()(FcObjectSet* p) const { FcObjectSetDestroy(p); }
};
struct FcFontSetDeleter {
    void operator()(FcFontSet* p) const { FcFontSetDestroy(p); }
};

// Every installed family by its normalized name. Listed once per process: fonts
// installed while a process runs are seen by the next one.
const std::map<std::string, std::string>& installedFamilies() {
    static const std::map<std::string, std::string> families = [] {
        std::map<std::string, std::string> out;
        if (!FcInit()) return out;
        std::unique_ptr<FcPattern, FcPatternDeleter> all(FcPatternCreate());
        std::unique_ptr<FcObjectSet, FcObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
        std::unique_ptr<FcFontSet, FcFontSetDeleter> fonts(FcFontList(nullptr, all.get(), objects.get()));
        if (!fonts) return out;
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
                std::string name(reinterpret_cast<const char*>(family));
                out.emplace(normalized(name), name);
            }
        }
        return out;
    }();
    return families;
}

const std::string* installedFamily(const std::string& normalizedName) {
    const auto& families = installedFamilies();
    auto found = families.find(normalizedName);
    return found == families.end() ? nullptr : &found->second;
}

std::string familyOfKind(FamilyKind kind) {
    for (const auto& k : kKindFamilies) {
        if (k.kind != kind) continue;
        for (const char* family : k.installed)
            if (family && installedFamily(normalized(family))) return family;
        return k.generic;
    }
    return "sans-serif";
}

// The weight and slant a suffix names; one this system does not know draws upright
// at the regular weight, in the family the name asked for.
void applySuffix(std::string suffix, NamedFontFace& face) {
    dropSuffix(suffix, "mt");
    std::string_view rest = suffix;
    size_t longest = 0;
    for (const auto& w : kWeightWords) {
        std::string_view word = w.word;
        if (word.size() > longest && rest.substr(0, word.size()) == word) {
            longest = word.size();
            face.weight = w.weight;
        }
    }
    rest.remove_prefix(longest);
    bool slanted = false;
    for (auto word : kSlantWords) slanted = slanted || rest == word;
    if (slanted) face.italic = true;
    else if (!rest.empty()) face.weight = FontWeight::regular;
}

std::optional<FamilyKind> platformKind(std::string family) {
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& p : kPlatformFamilies)
            if (family == p.name) return p.kind;
        // PostScript names carry a foundry tag: "TimesNewRomanPSMT", "CourierNewPS-BoldMT".
        if (!dropSuffix(family, "psmt") && !dropSuffix(family, "ps") && !dropSuffix(family, "mt")) break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<NamedFontFace> resolveNamedFont(const std::string& name) {
    const std::string whole = normalized(name);
    if (const std::string* family = installedFamily(whole)) return NamedFontFace{*family};

    const size_t dash = whole.rfind('-');
    const std::string familyPart = dash == std::string::npos ? whole : whole.substr(0, dash);
    const std::string suffix = dash == std::string::npos ? std::string() : whole.substr(dash + 1);

    NamedFontFace face;
    if (const std::string* family = installedFamily(familyPart)) face.family = *family;
    else if (auto kind = platformKind(familyPart)) face.family = familyOfKind(*kind);
    else return std::nullopt;
    applySuffix(suffix, face);
    return face;
}

}  // namespace velmora
