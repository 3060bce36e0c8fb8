/*
 * Builds the script's font factories out of a few templates. Each factory asks BackingFont for a
 * description and passes it to FontBridge::make(), which wraps it in a new shared object; the
 * script's constructor takes the same route. Styles and weights are template arguments, because
 * the class builder takes each function as a template argument itself and so needs a separate
 * function for every script name. declare() then pairs those functions with their names.
 */
#include "VelmoraKit/bridges/FontBridge.h"

#include "VelmoraKit/runtime/Bridge.h"

namespace velmora {

namespace {
// Takes the address of a pointer constant because a pointer to a string literal is not allowed as
// a template argument, whereas the address of a namespace-scope constant is. Each style thus gets
// its own function without parameters.
template <const char* const* Style>
std::shared_ptr<FontBridge> textStyle() {
    return FontBridge::make(BackingFont::textStyle(*Style));
}

// The weight is fixed at compile time, which leaves the size as the one argument a script passes.
// The monospaced and rounded templates follow the same pattern.
template <int Weight>
std::shared_ptr<FontBridge> system(double size) {
    return FontBridge::make(BackingFont::systemWithWeight(size, Weight));
}
template <int Weight>
std::shared_ptr<FontBridge> monospaced(double size) {
    return FontBridge::make(BackingFont::monospacedSystemWithWeight(size, Weight));
}
template <int Weight>
std::shared_ptr<FontBridge> rounded(double size) {
    return FontBridge::make(BackingFont::roundedSystem(size, Weight));
}
std::shared_ptr<FontBridge> systemFont(double size) { return FontBridge::make(BackingFont::system(size)); }
std::shared_ptr<FontBridge> italicSystemFont(double size) { return FontBridge::make(BackingFont::italicSystem(size)); }

// These exist to have an address for textStyle<>; a new style needs a constant here and an entry
// in declare().
constexpr const char* kLargeTitle = FontTextStyle::largeTitle;
constexpr const char* kTitle1 = FontTextStyle::title1;
constexpr const char* kTitle2 = FontTextStyle::title2;
constexpr const char* kTitle3 = FontTextStyle::title3;
constexpr const char* kHeadline = FontTextStyle::headline;
constexpr const char* kSubheadline = FontTextStyle::subheadline;
constexpr const char* kBody = FontTextStyle::body;
constexpr const char* kCallout = FontTextStyle::callout;
constexpr const char* kFootnote = FontTextStyle::footnote;
constexpr const char* kCaption1 = FontTextStyle::caption1;
constexpr const char* kCaption2 = FontTextStyle::caption2;

constexpr int W100 = 100, W200 = 200, W300 = 300, W400 = 400, W500 = 500, W600 = 600, W700 = 700, W800 = 800,
              W900 = 900;

}  // namespace

std::shared_ptr<FontBridge> FontBridge::make(BackingFont font) {
    // Starts from a default font and replaces it, so every call returns an object of its own and
    // no two scripts' fonts share state through here.
    auto f = std::make_shared<FontBridge>();
    f->backingFont_ = std::move(font);
    return f;
}

std::shared_ptr<FontBridge> FontBridge::construct(std::string name, double size) {
    return make(BackingFont::font(name, size));
}

// Registers one family in all nine weights. Kind is the name of a template above, and Suffix must
// be a string literal, since it is joined to the weight's name by literal concatenation: with
// system and "SystemFont", the W700 line registers system<700> as "boldSystemFont".
#define VELMORA_WEIGHTED(c, Kind, Suffix)                                     \
    c.staticMethod<&Kind<W100>>("ultraLight" Suffix, {"size"})                \
        .staticMethod<&Kind<W200>>("thin" Suffix, {"size"})                   \
        .staticMethod<&Kind<W300>>("light" Suffix, {"size"})                  \
        .staticMethod<&Kind<W400>>("regular" Suffix, {"size"})                \
        .staticMethod<&Kind<W500>>("medium" Suffix, {"size"})                 \
        .staticMethod<&Kind<W600>>("semibold" Suffix, {"size"})               \
        .staticMethod<&Kind<W700>>("bold" Suffix, {"size"})                   \
        .staticMethod<&Kind<W800>>("heavy" Suffix, {"size"})                  \
        .staticMethod<&Kind<W900>>("black" Suffix, {"size"})

void FontBridge::declare(ClassBuilder<FontBridge>& c) {
    // The text styles are declared without parameter names because their functions take none; the
    // size comes from the style.
    c.constructor<&FontBridge::construct>({"name", "size"})
        .staticMethod<&textStyle<&kLargeTitle>>("largeTitle")
        .staticMethod<&textStyle<&kTitle1>>("title1")
        .staticMethod<&textStyle<&kTitle2>>("title2")
        .staticMethod<&textStyle<&kTitle3>>("title3")
        .staticMethod<&textStyle<&kHeadline>>("headline")
        .staticMethod<&textStyle<&kSubheadline>>("subheadline")
        .staticMethod<&textStyle<&kBody>>("body")
        .staticMethod<&textStyle<&kCallout>>("callout")
        .staticMethod<&textStyle<&kFootnote>>("footnote")
        .staticMethod<&textStyle<&kCaption1>>("caption1")
        .staticMethod<&textStyle<&kCaption2>>("caption2")
        .staticMethod<&systemFont>("systemFont", {"size"})
        .staticMethod<&italicSystemFont>("italicSystemFont", {"size"});
    // Three families of nine weights add 27 methods. Each suffix has to differ, or the families
    // would register the same script names.
    VELMORA_WEIGHTED(c, system, "SystemFont");
    VELMORA_WEIGHTED(c, monospaced, "MonospacedSystemFont");
    VELMORA_WEIGHTED(c, rounded, "RoundedSystemFont");
}

#undef VELMORA_WEIGHTED

VELMORA_INSTALL_BRIDGE(FontBridge)

}  // namespace velmora
