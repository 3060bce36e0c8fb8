#pragma once
// The installed face a script's font name draws in. Scripts name fonts the way the
// platform they were written for does ("Menlo-Bold", "HelveticaNeue-Light",
// "Georgia-BoldItalic"); none of those families is installed here, so the family part
// is mapped to an installed family of the same kind (monospace, sans, serif, rounded)
// and the suffix to a weight and a slant. Installed families are taken by their own
// name, with or without spaces and with the same suffixes ("DejaVu Serif",
// "JetBrainsMono-Bold").

#include <optional>
#include <string>

namespace velmora {

struct NamedFontFace {
    std::string family;  // an installed family, or a fontconfig generic name when none of the kind is
    double weight = 400;  // on the serialized scale of FontWeight
    bool italic = false;

    bool operator==(const NamedFontFace&) const = default;
};

// The face for `name`, or nothing when the name neither names an installed family nor a
// platform family this system knows. Safe from any thread.
std::optional<NamedFontFace> resolveNamedFont(const std::string& name);

}  // namespace velmora
