// Contact sheets of the symbol families scripts use most: each family's symbols drawn at
// 40 pixels in a grid, compared with the sheet kept beside these tests (symbol-sheets/),
// which a person looked at. A sheet that drifts from the kept one fails; a labelled copy
// goes to the pictures folder (path in the log) for a person to look at. With
// VELMORA_UPDATE_SYMBOL_SHEETS=1 the kept sheets are written anew instead.

#include "VelmoraKit/bridges/drawing/SFSymbolBridge.h"
#include "platform/CairoRef.h"
#include "support/PictureInk.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Renders a table of symbol names into grid images and checks them against reference PNGs, one
// symbol at a time. For a family, sheetOf looks up and paints its symbols twice: a plain sheet
// that is compared or saved, and a wider one with names under the pictures, meant for reading.
// inkOf then turns the plain sheet and the reference into darkness values, and cell cuts the same
// square out of both. Drawing and cutting share the grid constants and the position of a name in
// its family, so these must stay in step.
struct Family {
    // Also the file name: "arrows" becomes arrows.png among the kept sheets and symbols-arrows.png
    // in the pictures folder, so two families must not share a name.
    const char* name;
    // The position in this list decides the cell, in the kept sheet as well. Inserting or removing
    // a name in the middle shifts those after it and calls for new kept sheets.
    std::vector<const char*> symbols;
};

// A symbol may stand in several families, as "shuffle" does in arrows and media; it is then drawn
// and compared in both.
const Family kFamilies[] = {
    {"arrows",
     {"arrow.up", "arrow.down", "arrow.left", "arrow.right", "arrow.up.right", "arrow.down.left", "arrow.forward",
      "arrow.backward", "arrow.up.circle", "arrow.up.circle.fill", "arrow.down.square", "arrow.down.square.fill",
      "arrow.left.circle.fill", "arrow.right.square", "arrow.clockwise", "arrow.counterclockwise",
      "arrow.triangle.2.circlepath", "arrow.2.circlepath", "arrow.uturn.backward", "arrow.up.arrow.down",
      "arrow.left.arrow.right", "arrow.up.to.line", "arrow.down.to.line", "arrow.up.and.down", "arrowshape.turn.up.left",
      "arrowshape.right.fill", "arrowtriangle.up.fill", "arrowtriangle.down", "chevron.up", "chevron.down",
      "chevron.left", "chevron.right", "chevron.right.circle.fill", "chevron.up.chevron.down", "square.and.arrow.up",
      "square.and.arrow.down", "arrow.up.right.square", "arrow.down.circle.dotted", "return", "shuffle"}},
    {"weather",
     {"sun.max", "sun.max.fill", "sun.min", "sunrise", "sunset", "moon", "moon.fill", "moon.stars", "cloud",
      "cloud.fill", "cloud.sun", "cloud.sun.fill", "cloud.moon", "cloud.drizzle", "cloud.rain", "cloud.rain.fill",
      "cloud.heavyrain", "cloud.sun.rain", "cloud.snow", "cloud.sleet", "cloud.hail", "cloud.bolt", "cloud.bolt.rain",
      "cloud.fog", "smoke", "wind", "wind.snow", "tornado", "hurricane", "tropicalstorm", "snowflake", "thermometer",
      "thermometer.sun", "thermometer.snowflake", "humidity", "drop", "drop.fill", "umbrella", "umbrella.fill",
      "aqi.medium", "sun.haze", "moon.zzz", "rainbow", "flame", "snow", "sun.haze.fill", "moon.stars.fill",
      "cloud.drizzle.fill", "cloud.sun.rain.fill", "cloud.snow.fill", "cloud.bolt.rain.fill", "cloud.fog.fill",
      "smoke.fill", "cloud.moon.rain"}},
    {"media",
     {"play", "play.fill", "pause", "pause.fill", "playpause", "playpause.fill", "stop", "stop.fill", "forward",
      "forward.fill", "backward", "backward.fill", "forward.end", "forward.end.fill", "backward.end",
      "backward.end.fill", "play.circle", "play.circle.fill", "pause.circle.fill", "shuffle", "repeat", "repeat.1",
      "speaker", "speaker.fill", "speaker.wave.1", "speaker.wave.1.fill", "speaker.wave.2", "speaker.wave.2.fill",
      "speaker.wave.3", "speaker.wave.3.fill", "speaker.slash", "speaker.slash.fill", "music.note", "music.note.list",
      "airplayaudio", "radio", "film", "tv", "headphones", "record.circle"}},
    {"sharing",
     {"square.and.arrow.up", "square.and.arrow.up.fill", "square.and.arrow.down", "square.and.arrow.down.fill",
      "square.and.arrow.up.on.square", "arrow.up.doc", "square.and.arrow.up.circle", "square.and.arrow.up.circle.fill",
      "link", "link.circle.fill", "paperplane", "paperplane.fill", "envelope", "doc.on.doc", "doc.on.clipboard",
      "printer", "arrow.2.squarepath", "arrow.triangle.2.circlepath", "tray.and.arrow.down", "tray.and.arrow.up"}},
    {"status",
     {"wifi", "wifi.slash", "wifi.exclamationmark", "wifi.circle.fill", "antenna.radiowaves.left.and.right",
      "cellularbars", "battery.0", "battery.25", "battery.100", "battery.100.bolt", "bell", "bell.fill",
      "bell.badge", "bell.badge.fill", "bell.slash", "bell.slash.fill", "app.badge", "envelope.badge",
      "bolt.horizontal", "bolt.horizontal.fill", "bolt.horizontal.circle.fill", "lock.fill", "exclamationmark.triangle.fill",
      "checkmark.seal.fill", "star", "star.fill", "star.leadinghalf.filled", "quote.opening", "quote.closing",
      "quote.bubble", "quote.bubble.fill", "square.grid.2x2", "square.grid.3x3", "square.grid.3x3.fill",
      "square.grid.3x3.topleft.filled", "square.grid.3x3.middle.filled", "square.grid.3x3.bottomright.filled",
      "rectangle.split.2x2", "rectangle.split.3x3", "rectangle.split.3x3.fill", "rectangle.split.2x1"}},
    {"controls",
     {"l1.circle", "r2.circle.fill", "lb.rectangle.roundedbottom", "zr.button.roundedtop.horizontal",
      "lsb.button.angledbottom.horizontal.left.fill", "button.horizontal", "l.joystick.tilt.left", "arcade.stick.and.arrow.up",
      "inset.filled.topleft.rectangle", "inset.filled.bottomhalf.rectangle", "inset.filled.center.rectangle.portrait",
      "inset.filled.lefthalf.righthalf.rectangle", "inset.filled.topthird.square", "inset.filled.leftthird.middlethird.rightthird.rectangle",
      "distribute.vertical.center", "distribute.horizontal.left.fill", "beats.studiobuds", "beats.studiobuds.chargingcase",
      "earbud.left", "windshield.front.and.wiper.intermittent", "pedal.brake", "mirror.side.left", "degreesign.celsius",
      "increase.indent", "quotelevel", "123.rectangle", "alternatingcurrent", "airplaneseat", "ac", "view.3d"}},
    {"battery",
     {"battery.0", "battery.25", "battery.50", "battery.75", "battery.100", "battery.100.bolt", "battery.0percent",
      "battery.25percent", "battery.50percent", "battery.75percent", "battery.100percent", "battery.100percent.bolt",
      "bolt", "bolt.fill", "bolt.circle", "bolt.circle.fill", "bolt.slash", "powerplug", "power", "power.circle.fill",
      "bolt.batteryblock", "batteryblock", "ev.charger", "poweroutlet.type.b"}},
    {"people",
     {"person", "person.fill", "person.circle", "person.circle.fill", "person.crop.circle", "person.crop.circle.fill",
      "person.crop.square", "person.2", "person.2.fill", "person.3", "person.3.fill", "person.badge.plus",
      "person.badge.minus", "person.crop.circle.badge.checkmark", "person.crop.circle.badge.xmark", "person.slash",
      "person.fill.questionmark", "figure.walk", "figure.run", "figure.stand", "figure.wave", "figure.pool.swim",
      "figure.outdoor.cycle", "figure.yoga", "figure.hiking", "figure.skiing.downhill", "hand.raised",
      "hand.thumbsup", "hand.thumbsdown", "hand.wave", "face.smiling", "brain.head.profile", "eye", "ear",
      "accessibility", "figure.roll"}},
    {"devices",
     {"iphone", "iphone.gen3", "ipad", "ipad.landscape", "applewatch", "laptopcomputer", "desktopcomputer", "display",
      "tv", "homepod", "hifispeaker", "headphones", "airpods", "airpods.chargingcase", "keyboard", "computermouse",
      "printer", "printer.fill", "camera", "camera.fill", "gamecontroller", "externaldrive", "cpu", "simcard",
      "wifi", "wifi.slash", "antenna.radiowaves.left.and.right", "cellularbars", "car", "car.fill", "bus", "tram",
      "bicycle", "airplane", "lightbulb", "lightbulb.fill", "house", "house.fill", "lock", "lock.open"}},
    {"communication",
     {"envelope", "envelope.fill", "envelope.open", "envelope.circle.fill", "envelope.badge", "paperplane",
      "paperplane.fill", "phone", "phone.fill", "phone.down", "phone.arrow.up.right", "phone.circle.fill", "message",
      "message.fill", "bubble.left", "bubble.left.fill", "bubble.right", "bubble.left.and.bubble.right",
      "text.bubble", "quote.bubble", "quote.bubble.fill", "quote.opening", "quote.closing", "ellipsis.bubble",
      "video", "video.fill", "video.slash", "mic", "mic.fill", "mic.slash", "bell", "bell.fill", "bell.slash",
      "bell.badge", "megaphone", "at", "link", "paperclip", "tray", "square.and.pencil"}},
    {"numbers",
     {"0.circle", "1.circle", "2.circle.fill", "3.square", "4.square.fill", "5.circle", "07.circle", "10.circle.fill",
      "12.square", "21.circle", "42.square.fill", "50.circle", "a.circle", "b.circle.fill", "c.square",
      "z.square.fill", "number", "number.circle", "number.square.fill", "textformat.123", "plus", "minus",
      "plus.circle", "plus.circle.fill", "minus.circle.fill", "multiply", "divide", "equal", "percent",
      "plusminus", "x.squareroot", "sum", "function", "lessthan", "greaterthan", "infinity"}},
    {"currency",
     {"dollarsign", "dollarsign.circle", "dollarsign.circle.fill", "dollarsign.square", "eurosign",
      "eurosign.circle.fill", "sterlingsign.circle", "yensign.square.fill", "indianrupeesign.circle", "rublesign",
      "wonsign.circle", "bitcoinsign.circle", "bitcoinsign.circle.fill", "francsign.circle", "pesosign.square",
      "turkishlirasign.circle.fill", "shekelsign.circle", "chineseyuanrenminbisign.circle", "brazilianrealsign",
      "swedishkronasign.square", "centsign.circle", "creditcard", "creditcard.fill", "banknote", "cart",
      "cart.fill", "bag", "bag.fill", "giftcard", "wallet.pass", "dollarsign.bank.building", "chart.line.uptrend.xyaxis",
      "chart.bar", "chart.pie", "coins", "tag"}},
    {"stacked",
     {"rectangle.on.rectangle", "rectangle.fill.on.rectangle.fill", "h.square.on.square", "j.square.on.square.fill",
      "r.square.fill.on.square.fill", "plus.square.on.square", "rectangle.on.rectangle.circle",
      "rectangle.on.rectangle.circle.fill", "rectangle.on.rectangle.square.fill", "rectangle.on.rectangle.slash.circle",
      "circle.on.square", "photo.on.rectangle", "lightswitch.on.square", "location.fill.viewfinder", "doc.viewfinder.fill",
      "vial.viewfinder", "slider.horizontal.below.rectangle", "slider.horizontal.below.square.and.square.filled",
      "ring.dashed"}},
};

// The longer side of a drawn symbol in pixels; the other side follows from the symbol's
// proportions.
constexpr int kSide = 40;
// The side of an unlabelled cell: 48 leaves a margin of 4 pixels on either side of a symbol 40
// pixels long.
constexpr int kCell = 48;
// Both the drawing and the cutting of cells divide by this, so a new value makes the kept sheets
// outdated.
constexpr int kColumns = 10;

// The family's symbols, black on white, in rows of ten; names that answered null are
// left blank (and fail the test).
GRef<cairo_surface_t> sheetOf(const Family& family, bool labelled, std::vector<std::string>& missing) {
    // Rounds up, so a last row that is partly filled still gets its space: 40 symbols give 49 / 10
    // = 4 rows, 41 give 50 / 10 = 5.
    const int rows = int(family.symbols.size() + kColumns - 1) / kColumns;
    // Labelled cells are 120 by 62: wider for the names, with a strip of 14 pixels under the
    // picture. That sheet therefore doesn't fit the arithmetic of cell(), which counts in kCell.
    const int cellWidth = labelled ? 120 : kCell, cellHeight = labelled ? kCell + 14 : kCell;
    GRef<cairo_surface_t> surface =
        adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kColumns * cellWidth, rows * cellHeight));
    GRef<cairo_t> cr = adoptGRef(cairo_create(surface.get()));
    // A new image surface starts out zeroed, which is black in this format; without the white
    // ground the black symbols would not show.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    for (size_t i = 0; i < family.symbols.size(); ++i) {
        // Column from the remainder, row from the quotient: symbol 23 of an unlabelled sheet goes
        // to column 3, row 2, so x = 144 and y = 96.
        const double x = double(i % kColumns) * cellWidth, y = double(i / kColumns) * cellHeight;
        auto symbol = SFSymbolBridge::named(family.symbols[i]);
        // Stays null when the name isn't found, the image can't be redrawn or the redraw gives
        // nothing, so the one check below covers all three.
        GRef<GdkPixbuf> pixels;
        // At the symbol's own proportions, its longer side kSide.
        int width = kSide, height = kSide;
        // The symbol is redrawn at the target size through its redraw function, not scaled up from
        // a finished bitmap, which would blur the strokes being compared.
        if (symbol && (*symbol)->backingImage().redraw()) {
            const auto& image = (*symbol)->backingImage();
            const double longer = std::max(image.width(), image.height());
            // An image of 17 by 10 has 17 as its longer side and becomes 40 by 24, as 400 / 17 =
            // 23.5 rounds up. The lower limit of 1 keeps a very thin symbol from rounding to a
            // side of zero.
            width = std::max(1, int(std::lround(kSide * image.width() / longer)));
            height = std::max(1, int(std::lround(kSide * image.height() / longer)));
            pixels = (*image.redraw())(width, height);
        }
        if (!pixels) {
            // Skipping leaves the cell white but moves nothing, since places come from i; the
            // symbols after it still line up with the kept sheet.
            missing.push_back(family.symbols[i]);
            continue;
        }
        // One byte of coverage per pixel, so that the symbol's shape can serve as a mask whatever
        // colour its pixels have.
        GRef<cairo_surface_t> ink = adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
        // Cairo wants pending drawing finished before a surface's bytes are written directly, and
        // to be told afterwards with mark_dirty; otherwise it may go on using older contents.
        cairo_surface_flush(ink.get());
        // Rows can be padded, so both pictures are stepped through by their own stride: an A8
        // surface 30 pixels wide has rows of 32 bytes.
        const int n = gdk_pixbuf_get_n_channels(pixels.get()), stride = gdk_pixbuf_get_rowstride(pixels.get());
        // Copies the fourth byte of a pixel, its alpha. This relies on the redrawn pixbuf having
        // an alpha channel and being at least width by height.
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                cairo_image_surface_get_data(ink.get())[py * cairo_image_surface_get_stride(ink.get()) + px] =
                    gdk_pixbuf_read_pixels(pixels.get())[py * stride + px * n + 3];
        cairo_surface_mark_dirty(ink.get());
        // The mask lets the current source through, which is still the white of the background at
        // the first symbol. The label below is written in this black too.
        cairo_set_source_rgb(cr.get(), 0, 0, 0);
        // Centres the symbol: 40 by 24 in a cell of 48 starts at 4, 12. The integer division keeps
        // the offset on whole pixels, so the mask isn't smeared between neighbours. The height is
        // taken from kCell, not cellHeight, which leaves the label strip free.
        cairo_mask_surface(cr.get(), ink.get(), x + (cellWidth - width) / 2, y + (kCell - height) / 2);
        if (labelled) {
            GRef<PangoLayout> layout = adoptGRef(pango_cairo_create_layout(cr.get()));
            PangoFontDescriptionPtr font(pango_font_description_from_string("Sans 7"));
            pango_layout_set_font_description(layout.get(), font.get());
            pango_layout_set_text(layout.get(), family.symbols[i], -1);
            // Pango counts in units of 1/PANGO_SCALE of a pixel. The 4 pixels taken off are a
            // margin of 2 on either side, matched by the x + 2 below.
            pango_layout_set_width(layout.get(), (cellWidth - 4) * PANGO_SCALE);
            // Long names lose their beginning, because the endings, such as ".fill" or ".circle",
            // tell neighbouring variants apart.
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_START);
            pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
            cairo_move_to(cr.get(), x + 2, y + kCell);
            pango_cairo_show_layout(cr.get(), layout.get());
        }
    }
    // Finishes the drawing before inkOf reads the surface's bytes directly.
    cairo_surface_flush(surface.get());
    return surface;
}

// A sheet's ink: how dark each pixel is.
test::Ink inkOf(cairo_surface_t* sheet) {
    // The values are appended row by row from the top, the order in which at() finds them again.
    test::Ink ink{cairo_image_surface_get_width(sheet), cairo_image_surface_get_height(sheet), {}};
    const unsigned char* data = cairo_image_surface_get_data(sheet);
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) {
            // A pixel is a 32-bit word with red in bits 16 to 23. The stride counts bytes, so it
            // is added before the cast to words.
            const uint32_t rgb = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(sheet))[x];
            // Black on white gives greys, where red equals green and blue, so one channel is
            // enough. It is turned round so that ink is high: white 255 becomes 0, black 0 becomes
            // 255.
            ink.value.push_back(255 - int((rgb >> 16) & 0xff));
        }
    return ink;
}

// The `index`th cell of an unlabelled sheet.
test::Ink cell(const test::Ink& sheet, size_t index) {
    // The inverse of the placing in sheetOf: index 23 starts at 144, 96. A cell of the unlabelled
    // sheet is kCell both ways, so one constant serves for left and top.
    const int left = int(index % kColumns) * kCell, top = int(index / kColumns) * kCell;
    test::Ink part{kCell, kCell, {}};
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) part.value.push_back(sheet.at(left + x, top + y));
    return part;
}

TEST(SymbolContactSheets, EachFamilyDrawsAsItsKeptSheet) {
    const char* update = std::getenv("VELMORA_UPDATE_SYMBOL_SHEETS");
    // Exactly "1" is asked for; unset, empty, "0" or "true" all leave the test comparing.
    const bool updating = update && std::string(update) == "1";
    for (const auto& family : kFamilies) {
        SCOPED_TRACE(family.name);
        // The labelled drawing meets the same unresolved names again; they go into `ignored` so
        // that they aren't counted twice.
        std::vector<std::string> missing, ignored;
        GRef<cairo_surface_t> sheet = sheetOf(family, false, missing);
        // Doesn't end the test, so the remaining symbols are still compared. The message is built
        // only on failure, when the list has a first entry to show.
        EXPECT_TRUE(missing.empty()) << missing.size() << " answered null, the first: " << missing.front();
        const auto labelled = test::pictureFolder() / (std::string("symbols-") + family.name + ".png");
        // Written before the comparison and whether or not it will fail, so the picture is there
        // to look at when a cell is reported.
        cairo_surface_write_to_png(sheetOf(family, true, ignored).get(), labelled.c_str());
        std::printf("contact sheet: %s\n", labelled.c_str());
        const auto kept = std::filesystem::path(VELMORA_SYMBOL_SHEETS) / (std::string(family.name) + ".png");
        if (updating) {
            std::filesystem::create_directories(kept.parent_path());
            // An ASSERT leaves the whole test, so a sheet that can't be written also stops the
            // families after it.
            ASSERT_EQ(cairo_surface_write_to_png(sheet.get(), kept.c_str()), CAIRO_STATUS_SUCCESS);
            // Comparing now would set the sheet against the file just made from it.
            continue;
        }
        // Cairo answers a missing or unreadable file with a surface in an error state, not with
        // null, hence the check of its status.
        GRef<cairo_surface_t> reference = adoptGRef(cairo_image_surface_create_from_png(kept.c_str()));
        ASSERT_EQ(cairo_surface_status(reference.get()), CAIRO_STATUS_SUCCESS)
            << kept << " is missing: run with VELMORA_UPDATE_SYMBOL_SHEETS=1 and look at it";
        // Equal sizes are needed before cells are cut by position. A 41st name in a family of 40
        // raises the height from 192 to 240 and stops here; a 40th added to 39 keeps the size and
        // shows up as a differing cell instead.
        ASSERT_EQ(cairo_image_surface_get_width(reference.get()), cairo_image_surface_get_width(sheet.get()));
        ASSERT_EQ(cairo_image_surface_get_height(reference.get()), cairo_image_surface_get_height(sheet.get()));
        // Cell by cell: font and library versions move edges by a shade; a symbol drawn
        // otherwise moves whole strokes.
        const auto drawnInk = inkOf(sheet.get()), keptInk = inkOf(reference.get());
        // Judged per symbol, so that one wrong picture isn't averaged away by the many right ones
        // in its sheet, and every symbol over the limit is reported by name. A mismatch of exactly
        // 6.0 already fails.
        for (size_t i = 0; i < family.symbols.size(); ++i)
            EXPECT_LT(test::mismatch(cell(drawnInk, i), cell(keptInk, i)), 6.0) << family.symbols[i];
    }
}

}  // namespace
}  // namespace velmora
