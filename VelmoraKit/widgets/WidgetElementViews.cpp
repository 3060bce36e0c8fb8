#include "VelmoraKit/widgets/WidgetElementViews.h"

#include "VelmoraKit/widgets/WidgetDateText.h"
#include "VelmoraKit/core/WidgetFamily.h"
#include "VelmoraKit/widgets/PixbufSurface.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"
#include "VelmoraKit/widgets/ResolvedFont.h"
#include "VelmoraKit/widgets/TextAsWritten.h"

#include "platform/CairoRef.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace velmora::layout {

Color labelColor() { return Color({0, 0, 0, 1}, {1, 1, 1, 1}); }
Color errorRed() { return Color({1, 59 / 255.0, 48 / 255.0, 1}, {1, 69 / 255.0, 58 / 255.0, 1}); }

namespace {

// --- text -------------------------------------------------------------------------

std::string drawnText(std::string text);

class TextView final : public View {
public:
    TextView(std::string text, const WidgetTextStyling& styling, PangoAlignment alignment)
        : text_(drawnText(std::move(text))), styling_(styling), alignment_(alignment), font_(resolveFont(styling.font)) {}

    // Every layout costs time in proportion to the text, and a widget is measured
    // dozens of times; beyond this length, which fills the largest widget even at a
    // size nobody reads, the text is cut with an ellipsis.
    static constexpr size_t kLongestDrawnText = 10000;

    // Stacks also measure a text at a width with no height limit, down to a width of
    // nothing, where every character takes a line of its own. Laying out a line costs
    // time in proportion to the rest of its paragraph, so a long word would take
    // seconds per layout. No widget is nearly this tall, and a stack clips what does
    // not fit anyway: the text is cut with an ellipsis here.
    static constexpr double kTallestLaidOutText = 1000;

    void draw(const Rect& rect, Context& c) override {
        auto layout = fittedLayout(Proposal{rect.width, rect.height}, c);
        pango_layout_set_width(layout.get(), static_cast<int>(std::ceil(saneExtent(rect.width) * PANGO_SCALE)));
        pango_layout_set_alignment(layout.get(), alignment_);
        cairo_t* cr = c.cr;
        double opacity = saneOpacity(styling_.textOpacity);
        if (styling_.shadowRadius > 0) {
            // The shadow is cast by the faded text; a few offset passes stand in for the blur.
            const auto& sc = styling_.shadowColor.resolved(c.appearance);
            int passes = 4;
            for (int i = 0; i < passes; ++i) {
                double angle = 2 * M_PI * i / passes;
                double spread = saneExtent(styling_.shadowRadius) / 2;
                cairo_set_source_rgba(cr, sc.red, sc.green, sc.blue, sc.alpha * opacity / passes);
                cairo_move_to(cr, saneLength(rect.x + styling_.shadowOffset.x + spread * std::cos(angle)),
                              saneLength(rect.y + styling_.shadowOffset.y + spread * std::sin(angle)));
                pango_cairo_show_layout(cr, layout.get());
            }
        }
        c.setColor(styling_.textColor.value_or(labelColor()), opacity);
        cairo_move_to(cr, rect.x, rect.y);
        pango_cairo_show_layout(cr, layout.get());
    }

protected:
    WidgetSize measure(const Proposal& p, Context& c) override {
        auto layout = fittedLayout(p, c);
        PangoRectangle logical;
        pango_layout_get_extents(layout.get(), nullptr, &logical);
        double width = static_cast<double>(logical.width) / PANGO_SCALE;
        double height = static_cast<double>(logical.height) / PANGO_SCALE;
        if (p.width && std::isfinite(*p.width)) width = std::min(width, *p.width);
        return {std::ceil(width), std::ceil(height)};
    }

private:
    GRef<PangoLayout> makeLayout(const Proposal& p, Context& c, double scale) {
        auto layout = adoptGRef(pango_layout_new(c.pango));
        pango_layout_set_text(layout.get(), text_.c_str(), static_cast<int>(text_.size()));
        ResolvedFont scaled = font_;
        scaled.size = std::isfinite(font_.size * scale) ? std::max(1.0, font_.size * scale) : 17;
        setAsWritten(layout.get(), scaled);
        pango_layout_set_alignment(layout.get(), alignment_);
        if (p.width && std::isfinite(*p.width)) {
            pango_layout_set_width(layout.get(), static_cast<int>(saneExtent(*p.width) * PANGO_SCALE));
            pango_layout_set_wrap(layout.get(), wrapMode(c));
        }
        return layout;
    }

    // Words are wrapped whole where they can be and broken between characters where
    // one is longer than a line. Pango does the latter by looking for a word break
    // first and, finding none, shaping the rest of the paragraph again before breaking
    // between characters, line after line: a word of thousands of letters took seconds.
    // A text with no place to break but between characters breaks at the same places
    // (and draws the same) when told to break between characters straight away.
    PangoWrapMode wrapMode(Context& c) {
        if (!breaksOnlyBetweenCharacters_)
            breaksOnlyBetweenCharacters_ = !hasWordBreak(text_, pango_context_get_language(c.pango));
        return *breaksOnlyBetweenCharacters_ ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR;
    }

    static bool hasWordBreak(const std::string& text, PangoLanguage* language) {
        std::vector<PangoLogAttr> attributes(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())) + 1);
        pango_get_log_attrs(text.c_str(), static_cast<int>(text.size()), -1, language, attributes.data(),
                            static_cast<int>(attributes.size()));
        // Before the first character and after the last are no places to break inside.
        if (attributes.size() < 3) return false;
        return std::any_of(attributes.begin() + 1, attributes.end() - 1,
                           [](const PangoLogAttr& a) { return a.is_line_break; });
    }

    // The layout at the largest scale down to the minimum scale factor that fits, cut
    // to the line limit (or the height offered) with an ellipsis when even that fails.
    GRef<PangoLayout> fittedLayout(const Proposal& p, Context& c) {
        double scale = fittedScale(p, c);
        auto layout = makeLayout(p, c, scale);
        if (styling_.lineLimit > 0) {
            pango_layout_set_height(layout.get(), -static_cast<int>(std::min<int64_t>(styling_.lineLimit, 10000)));
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        } else if (p.height && std::isfinite(*p.height) && p.width && std::isfinite(*p.width)) {
            pango_layout_set_height(layout.get(), static_cast<int>(saneExtent(*p.height) * PANGO_SCALE));
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        } else {
            boundHeight(layout.get(), p);
        }
        return layout;
    }

    // Only a layout that wraps, at a width, has lines to bound.
    static void boundHeight(PangoLayout* layout, const Proposal& p) {
        if (!p.width || !std::isfinite(*p.width)) return;
        pango_layout_set_height(layout, static_cast<int>(kTallestLaidOutText * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }

    // Laying out the text is what costs: a long text takes a noticeable time per layout,
    // and stacks measure with a dozen proposals. So the scale is found by bisection in a
    // bounded number of layouts and kept per proposal, and what a layout measured is
    // kept per width and scale, since proposals differing only in height share it.
    double fittedScale(const Proposal& p, Context& c) {
        auto same = [](const std::optional<double>& a, const std::optional<double>& b) {
            return a.has_value() == b.has_value() && (!a || *a == *b || (std::isnan(*a) && std::isnan(*b)));
        };
        for (const auto& [proposal, scale] : fittedScales_)
            if (same(proposal.width, p.width) && same(proposal.height, p.height)) return scale;
        double scale = computeFittedScale(p, c);
        fittedScales_.emplace_back(p, scale);
        return scale;
    }

    struct Measured {
        std::optional<double> width;
        double scale;
        int lines;
        double height, logicalWidth;
        bool cut;  // lines were left out: see fitsAt
    };

    bool fitsAt(double scale, const Proposal& p, Context& c) {
        const Measured* m = nullptr;
        for (const auto& known : measuredLayouts_)
            if (known.scale == scale && known.width == p.width) m = &known;
        if (!m) {
            auto layout = makeLayout(p, c, scale);
            // Bounded as for drawing, but by one line more than the limit: a layout that
            // is not cut is the whole text, and one that is cut does not fit.
            if (styling_.lineLimit > 0) {
                pango_layout_set_height(layout.get(), -static_cast<int>(std::min<int64_t>(styling_.lineLimit, 10000) + 1));
                pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
            } else {
                boundHeight(layout.get(), p);
            }
            PangoRectangle ink, logical;
            pango_layout_get_extents(layout.get(), &ink, &logical);
            measuredLayouts_.push_back({p.width, scale, pango_layout_get_line_count(layout.get()),
                                        static_cast<double>(logical.height) / PANGO_SCALE,
                                        static_cast<double>(logical.width) / PANGO_SCALE,
                                        bool(pango_layout_is_ellipsized(layout.get()))});
            m = &measuredLayouts_.back();
        }
        if (styling_.lineLimit > 0 && (m->cut || m->lines > styling_.lineLimit)) return false;
        // A text cut at the tallest height laid out is taller than a widget could show.
        if (p.height && std::isfinite(*p.height) && ((m->height > *p.height && m->lines > 1) || m->cut)) return false;
        // A single word wider than the space is broken inside; shrinking avoids that.
        if (p.width && std::isfinite(*p.width) && m->logicalWidth > *p.width + 0.5) return false;
        return true;
    }

    double computeFittedScale(const Proposal& p, Context& c) {
        double minimum = std::clamp(styling_.minimumScaleFactor, 0.05, 1.0);
        if (!std::isfinite(styling_.minimumScaleFactor)) minimum = 1;
        if (minimum >= 1 || text_.empty()) return 1;
        // No width leaves room for no text at any scale.
        if (p.width && *p.width <= 0) return minimum;
        if (fitsAt(1, p, c)) return 1;
        if (!fitsAt(minimum, p, c)) return minimum;
        // `fitting` always fits and `tooLarge` never does; a hundredth of the size is
        // closer than the eye tells apart.
        double fitting = minimum, tooLarge = 1;
        for (int step = 0; step < kMaxFittingSteps && tooLarge - fitting > 0.01; ++step) {
            double middle = (fitting + tooLarge) / 2;
            if (fitsAt(middle, p, c)) fitting = middle;
            else tooLarge = middle;
        }
        return fitting;
    }

    static constexpr int kMaxFittingSteps = 7;

    std::string text_;
    WidgetTextStyling styling_;
    PangoAlignment alignment_;
    ResolvedFont font_;
    std::optional<bool> breaksOnlyBetweenCharacters_;
    std::vector<std::pair<Proposal, double>> fittedScales_;
    std::vector<Measured> measuredLayouts_;
};

std::string drawnText(std::string text) {
    if (text.size() > TextView::kLongestDrawnText) {
        size_t end = TextView::kLongestDrawnText;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // whole characters only
        text.resize(end);
        text += "\u2026";
    }
    // Pango ends a text at its first NUL character, which would hide all that follows one
    // (in a script's text read from binary data, say); it is drawn as the replacement
    // character instead, as the engine gives the characters it cannot convert.
    for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at))
        text.replace(at, 1, "\uFFFD");
    return text;
}

PangoAlignment pangoAlignment(HorizontalAlignment a) {
    switch (a) {
    case HorizontalAlignment::left: return PANGO_ALIGN_LEFT;
    case HorizontalAlignment::center: return PANGO_ALIGN_CENTER;
    case HorizontalAlignment::right: return PANGO_ALIGN_RIGHT;
    }
    return PANGO_ALIGN_LEFT;
}

ViewPtr optionalLink(ViewPtr content, const std::optional<std::string>& url, bool isEnabled) {
    if (isEnabled && url) return link(std::move(content), *url);
    return content;
}

// A full-width row that places `view` at the left, the centre or the right. The spacers
// only push the view to its side: they shrink to nothing and keep no gap to it, so the
// view has the whole width of its column (a text that fits its column is drawn whole).
ViewPtr spacedRow(ViewPtr view, HorizontalAlignment alignment) {
    std::vector<ViewPtr> row;
    if (alignment != HorizontalAlignment::left) row.push_back(spacer(Axis::horizontal, 0));
    row.push_back(std::move(view));
    if (alignment != HorizontalAlignment::right) row.push_back(spacer(Axis::horizontal, 0));
    return stack(Axis::horizontal, Align::center, 0, std::move(row));
}

// --- images -----------------------------------------------------------------------

WidgetSize scaledToFit(WidgetSize intrinsic, const Proposal& p, ContentMode mode) {
    bool hasWidth = p.width && std::isfinite(*p.width);
    bool hasHeight = p.height && std::isfinite(*p.height);
    if (intrinsic.width <= 0 || intrinsic.height <= 0) return {0, 0};
    double scale;
    if (hasWidth && hasHeight) {
        double sx = std::max(0.0, *p.width) / intrinsic.width, sy = std::max(0.0, *p.height) / intrinsic.height;
        scale = mode == ContentMode::fit ? std::min(sx, sy) : std::max(sx, sy);
    } else if (hasWidth) {
        scale = std::max(0.0, *p.width) / intrinsic.width;
    } else if (hasHeight) {
        scale = std::max(0.0, *p.height) / intrinsic.height;
    } else {
        return intrinsic;
    }
    return {intrinsic.width * scale, intrinsic.height * scale};
}

void paintImage(cairo_t* cr, const CodableImage& image, const Rect& dest, const std::optional<Color>& tint,
                WidgetAppearance appearance) {
    // A surface in an error state would put the whole drawing into one, blanking
    // everything drawn after it; so would a scale too small to invert. A picture under a
    // thousandth of a point shows nothing anyway.
    cairo_surface_t* surface = image.surface();
    constexpr double kSmallestDrawn = 1e-3;
    if (!surface || !std::isfinite(dest.x) || !std::isfinite(dest.y) || !std::isfinite(dest.width) ||
        !std::isfinite(dest.height) || !(dest.width >= kSmallestDrawn) || !(dest.height >= kSmallestDrawn))
        return;
    // Only the part within sane lengths is drawn, but at the picture's own place and
    // scale: a picture filling a place far longer than it (a thin strip as a background)
    // shows its centre there instead of being squeezed into those lengths and off the widget.
    Rect shown = intersection(dest, Rect{-kLargestLength, -kLargestLength, 2 * kLargestLength, 2 * kLargestLength});
    if (shown.width <= 0 || shown.height <= 0) return;
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    cairo_save(cr);
    cairo_rectangle(cr, shown.x, shown.y, shown.width, shown.height);
    cairo_clip(cr);
    std::optional<Color::Components> tintColor;
    if (tint) tintColor = tint->resolved(appearance);
    // A symbol is a template: without a tint it is drawn in the label colour of the
    // appearance it is shown in, as text is, so it reads on a dark widget as on a light one.
    else if (image.redraw()) tintColor = labelColor().resolved(appearance);
    // A symbol is drawn anew at the pixels it covers, sharp at any size and scale.
    if (image.redraw()) {
        if (tintColor) cairo_set_source_rgba(cr, tintColor->red, tintColor->green, tintColor->blue, tintColor->alpha);
        if (paintRedrawn(cr, *image.redraw(), dest.x, dest.y, dest.width, dest.height, bool(tintColor))) {
            cairo_restore(cr);
            return;
        }
    }
    cairo_translate(cr, dest.x, dest.y);
    cairo_scale(cr, dest.width / width, dest.height / height);
    auto patternRef = adoptGRef(cairo_pattern_create_for_surface(surface));
    cairo_pattern_t* pattern = patternRef.get();
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    if (tintColor) {
        // A tinted picture keeps only its shape: its alpha masks the tint colour.
        const auto& c = *tintColor;
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        cairo_mask(cr, pattern);
    } else {
        // Painted through the clip: no path as long as the whole picture is needed.
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

// Radius of the widget's container shape, inset to a view's place in the widget.
double containerRelativeRadius(const Rect& r, const Rect& widget) {
    double inset = std::min({r.x - widget.x, r.y - widget.y, widget.x + widget.width - (r.x + r.width),
                             widget.y + widget.height - (r.y + r.height)});
    return std::max(0.0, kWidgetCornerRadius - std::max(0.0, inset));
}

class ImageView final : public View {
public:
    explicit ImageView(const WidgetImageElement& element) : e_(element) {}

    void draw(const Rect& frame, Context& c) override {
        cairo_t* cr = c.cr;
        const auto& image = *e_.codableImage;
        WidgetSize intrinsic{static_cast<double>(image.width()), static_cast<double>(image.height())};
        WidgetSize picture = e_.resizable ? scaledToFit(intrinsic, Proposal{frame.width, frame.height}, e_.contentMode)
                                          : intrinsic;
        Rect pictureRect{frame.x + (frame.width - picture.width) / 2, frame.y + (frame.height - picture.height) / 2,
                         picture.width, picture.height};
        // Borders follow the fixed frame when there is one, else the picture.
        Rect bounds = e_.imageSize ? frame : pictureRect;

        cairo_save(cr);
        cairo_push_group(cr);
        if (e_.containerRelativeShape) {
            roundedRectPath(cr, bounds, containerRelativeRadius(bounds, c.widgetBounds));
            cairo_clip(cr);
        } else if (e_.cornerRadius > 0) {
            roundedRectPath(cr, bounds, e_.cornerRadius);
            cairo_clip(cr);
        }
        paintImage(cr, image, pictureRect, e_.tintColor, c.appearance);
        if (e_.borderWidth > 0 && e_.cornerRadius <= 0) {
            double width = saneExtent(e_.borderWidth), half = width / 2;
            Rect b = saneRect(bounds);
            cairo_rectangle(cr, b.x + half, b.y + half, b.width - width, b.height - width);
            stroke(c);
        }
        if (e_.borderWidth > 0 && e_.cornerRadius > 0) {
            roundedRectPath(cr, bounds, e_.cornerRadius);
            stroke(c);
        }
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, saneOpacity(e_.imageOpacity));
        cairo_restore(cr);
    }

protected:
    WidgetSize measure(const Proposal& p, Context&) override {
        WidgetSize intrinsic{static_cast<double>(e_.codableImage->width()),
                             static_cast<double>(e_.codableImage->height())};
        if (e_.imageSize) {
            return {e_.imageSize->width, e_.imageSize->height};
        }
        return e_.resizable ? scaledToFit(intrinsic, p, e_.contentMode) : intrinsic;
    }

private:
    void stroke(Context& c) const {
        cairo_set_line_width(c.cr, saneExtent(e_.borderWidth));
        cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(c.cr, CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(c.cr, 10);
        c.setColor(e_.borderColor);
        cairo_stroke(c.cr);
    }

    const WidgetImageElement& e_;
};

ViewPtr imageView(const WidgetImageElement& element, bool isLinksEnabled) {
    if (!element.codableImage) return emptyView();
    return optionalLink(std::make_unique<ImageView>(element), element.openURL(), isLinksEnabled);
}

// --- backgrounds ------------------------------------------------------------------

void paintBackground(const Rect& r, Context& c, const std::optional<Color>& color, const CodableImagePtr& image,
                     const std::optional<LinearGradient>& gradient) {
    cairo_t* cr = c.cr;
    if (color) {
        c.setColor(*color);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_fill(cr);
    }
    if (image) {
        // Fills the area keeping its proportions, centred.
        WidgetSize intrinsic{static_cast<double>(image->width()), static_cast<double>(image->height())};
        WidgetSize filled = scaledToFit(intrinsic, Proposal{r.width, r.height}, ContentMode::fill);
        paintImage(cr, *image,
                   Rect{r.x + (r.width - filled.width) / 2, r.y + (r.height - filled.height) / 2, filled.width,
                        filled.height},
                   std::nullopt, c.appearance);
    }
    if (gradient) paintGradient(cr, r, gradient->zippedGradient(), gradient->startPoint, gradient->endPoint, c.appearance);
}

// --- stacks -----------------------------------------------------------------------

class StackElementView final : public View {
public:
    StackElementView(const WidgetStackElement& element, bool isLinksEnabled, int depth) : e_(element) {
        bool vertical = element.contentDirection == WidgetContentDirection::vertical;
        Align cross = Align::start;
        if (!vertical)
            cross = element.alignment == VerticalAlignment::top      ? Align::start
                    : element.alignment == VerticalAlignment::bottom ? Align::end
                                                                     : Align::center;
        std::vector<ViewPtr> children;
        for (const auto& child : element.elements)
            children.push_back(elementView(child, element.contentDirection, true, isLinksEnabled, depth + 1));
        ViewPtr content = stack(vertical ? Axis::vertical : Axis::horizontal, cross, element.spacing, std::move(children));
        content = optionalLink(std::move(content), element.openURL(), isLinksEnabled);
        if (element.padding) content = padding(std::move(content), *element.padding);
        std::optional<double> width, height;
        if (element.size.width > 0) width = element.size.width;
        if (element.size.height > 0) height = element.size.height;
        if (width || height) {
            Align h = vertical ? Align::start : Align::center;
            Align v = vertical ? Align::center : cross;
            content = fixedFrame(std::move(content), width, height, h, v);
        }
        inner_ = std::move(content);
    }

    void draw(const Rect& r, Context& c) override {
        cairo_t* cr = c.cr;
        cairo_save(cr);
        if (e_.cornerRadius > 0) {
            roundedRectPath(cr, r, e_.cornerRadius);
            cairo_clip(cr);
        }
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        paintBackground(r, c, e_.backgroundColor, e_.backgroundImage, e_.backgroundGradient);
        Rect outerVisible = c.visible;
        c.visible = intersection(outerVisible, r);
        inner_->draw(r, c);
        c.visible = outerVisible;
        cairo_restore(cr);
        if (e_.borderWidth > 0) {
            if (e_.cornerRadius <= 0) {
                double width = saneExtent(e_.borderWidth), half = width / 2;
                Rect b = saneRect(r);
                cairo_rectangle(cr, b.x + half, b.y + half, b.width - width, b.height - width);
            } else {
                roundedRectPath(cr, r, e_.cornerRadius);
            }
            cairo_set_line_width(cr, saneExtent(e_.borderWidth));
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(cr, 10);
            c.setColor(e_.borderColor);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    }

protected:
    WidgetSize measure(const Proposal& p, Context& c) override { return inner_->sizeThatFits(p, c); }

private:
    const WidgetStackElement& e_;
    ViewPtr inner_;
};

}  // namespace

ViewPtr textView(std::string text, const WidgetTextStyling& styling, HorizontalAlignment alignment,
                 std::optional<std::string> url, bool isLinksEnabled) {
    return optionalLink(std::make_unique<TextView>(std::move(text), styling, pangoAlignment(alignment)), url,
                        isLinksEnabled);
}

ViewPtr plainText(std::string text, std::optional<Color> color, bool headline) {
    WidgetTextStyling styling;
    if (color) styling.textColor = *color;
    if (headline) styling.font = BackingFont::textStyle(FontTextStyle::headline);
    return std::make_unique<TextView>(std::move(text), styling, PANGO_ALIGN_CENTER);
}

namespace {
// A date's text depends on the moment of drawing, so it is made when the view draws.
class DateView final : public View {
public:
    DateView(const WidgetDateElement& element, WidgetInstant now)
        : view_(textView(widgetDateText(*element.date, element.dateStyle, now), element.styling,
                         element.horizontalTextAlignment, std::nullopt, false)) {}
    void draw(const Rect& r, Context& c) override { view_->draw(r, c); }

protected:
    WidgetSize measure(const Proposal& p, Context& c) override { return view_->sizeThatFits(p, c); }

private:
    ViewPtr view_;
};

ViewPtr dateView(const WidgetDateElement& element, bool isLinksEnabled, WidgetInstant now) {
    if (!element.date) return emptyView();
    return optionalLink(std::make_unique<DateView>(element, now), element.openURL(), isLinksEnabled);
}

// The current drawing moment, set by the renderer for the views it builds.
thread_local WidgetInstant tCurrentNow;
}  // namespace

void setDrawingMoment(WidgetInstant now) { tCurrentNow = now; }

ViewPtr elementView(const ListWidgetElement& element, WidgetContentDirection parentDirection,
                    bool isInStackCreatedByUser, bool isLinksEnabled, int depth) {
    // Script-built trees are not limited like decoded ones; past the nesting limit
    // nothing more is drawn rather than exhausting the stack.
    if (depth > kMaxWidgetNesting) return emptyView();
    bool spaced = parentDirection == WidgetContentDirection::vertical && !isInStackCreatedByUser;
    if (const auto* text = element.as<WidgetTextElement>()) {
        if (!text->text) return emptyView();
        auto view = textView(*text->text, text->styling, text->horizontalTextAlignment, text->openURL(), isLinksEnabled);
        return spaced ? spacedRow(std::move(view), text->horizontalTextAlignment) : std::move(view);
    }
    if (const auto* date = element.as<WidgetDateElement>()) {
        if (!date->date) return emptyView();
        auto view = dateView(*date, isLinksEnabled, tCurrentNow);
        return spaced ? spacedRow(std::move(view), date->horizontalTextAlignment) : std::move(view);
    }
    if (const auto* image = element.as<WidgetImageElement>()) {
        if (!image->codableImage) return emptyView();
        auto view = imageView(*image, isLinksEnabled);
        return spaced ? spacedRow(std::move(view), image->imageAlignment) : std::move(view);
    }
    if (const auto* spacerElement = element.as<WidgetSpacerElement>()) {
        Axis axis = parentDirection == WidgetContentDirection::horizontal ? Axis::horizontal : Axis::vertical;
        if (!spacerElement->length) return spacer(axis);
        double length = *spacerElement->length;
        // A fixed length applies along the stack's axis; the other extent stays free.
        return axis == Axis::horizontal ? fixedFrame(spacer(axis, 0), length, std::nullopt, Align::center, Align::center)
                                        : fixedFrame(spacer(axis, 0), std::nullopt, length, Align::center, Align::center);
    }
    if (const auto* stackElement = element.as<WidgetStackElement>())
        return std::make_unique<StackElementView>(*stackElement, isLinksEnabled, depth);
    return emptyView();
}

ViewPtr listWidgetView(const ListWidgetData& data, bool isLinksEnabled) {
    std::vector<ViewPtr> children;
    for (const auto& element : data.elements)
        children.push_back(elementView(element, WidgetContentDirection::vertical, false, isLinksEnabled));
    ViewPtr content = fillingFrame(stack(Axis::vertical, Align::start, data.spacing, std::move(children)));
    // An absent padding is the default padding; explicit zeros are none at all.
    content = padding(std::move(content), data.padding.value_or(EdgeInsets{16, 16, 16, 16}));
    auto color = data.backgroundColor;
    auto image = data.backgroundImage;
    auto gradient = data.backgroundGradient;
    return background(std::move(content), [color, image, gradient](const Rect& r, Context& c) {
        paintBackground(r, c, color.value_or(widgetBackgroundColor()), image, gradient);
    });
}

}  // namespace velmora::layout
