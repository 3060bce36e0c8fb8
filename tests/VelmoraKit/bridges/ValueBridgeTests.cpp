// Images and date formatters as scripts use them.

#include "VelmoraKit/bridges/WidgetBridges.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Each test gets a context of its own. Within a test, globals declared with var outlive a call of
// run, so later scripts build on earlier ones.
class ScriptValueBridges : public testing::Test {
protected:
    void SetUp() override {
        // jsc_context_new hands over a reference, which is adopted rather than added to, so the
        // context is freed with the fixture.
        ctx_ = adoptGRef(jsc_context_new());
        BridgeInstaller::installAll(ctx_.get());
    }
    // Returns the exception's message if the script threw, otherwise its last value as text. Both
    // outcomes can so be compared with a plain string, and setup scripts end in 'ok' to show they
    // ran through.
    std::string run(const std::string& source) {
        OwnedValue result = js::adopt(jsc_context_evaluate(ctx_.get(), source.c_str(), -1));
        JSCException* e = jsc_context_get_exception(ctx_.get());
        // The message belongs to the exception, so it is copied into the string before the
        // exception is cleared.
        std::string message = e ? jsc_exception_get_message(e) : js::toString(result.get());
        // Without this a later call of run would find the old exception and report it as its own.
        jsc_context_clear_exception(ctx_.get());
        return message;
    }
    GRef<JSCContext> ctx_;
};

TEST_F(ScriptValueBridges, ImagesLoadFromFilesAndBecomeWidgetImages) {
    auto dir = test::makeTempDir("images");
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 30, 20));
    // The pixel is given as red, green, blue and alpha, so this is opaque green.
    gdk_pixbuf_fill(pixbuf.get(), 0x00FF00FF);
    std::string path = (dir / "green.png").string();
    // The first null asks for no error details, the second ends the list of save options.
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", nullptr, nullptr));
    test::writeFile(dir / "not-an-image.png", "text");

    // A file that is missing or can't be decoded gives null, whereas an argument of the wrong type
    // raises an error.
    EXPECT_EQ(run("Image.fromFile('" + (dir / "missing.png").string() + "')"), "null");
    EXPECT_EQ(run("Image.fromFile('" + (dir / "not-an-image.png").string() + "')"), "null");
    EXPECT_EQ(run("Image.fromFile(5)"), "Expected value of type string but got value of type number.");
    EXPECT_EQ(run("var img = Image.fromFile('" + path + "'); img.size.width + 'x' + img.size.height"), "30x20");

    // The tint is set and then cleared, which the JSON check below relies on. The image size of 10
    // by 10 is a display size and leaves the picture's own width at 30.
    EXPECT_EQ(run("var w = new ListWidget(); var wi = w.addImage(img); wi.tintColor = Color.red(); wi.tintColor = null;"
                  "wi.imageSize = new Size(10, 10); wi.image.size.width"),
              "30");
    EXPECT_EQ(run("w.addImage('x')"), "Expected value of type Image but got value of type string.");
    // Evaluating the global's name gives its script value, from which the native object is taken.
    // The cast gives null if it is no list widget.
    auto widget = std::dynamic_pointer_cast<ListWidgetBridge>(
        js::nativeObject(js::adopt(jsc_context_evaluate(ctx_.get(), "w", -1)).get()));
    ASSERT_TRUE(widget);
    auto json = widget->snapshot().toJSON();
    // One element: the refused addImage('x') must not leave a second one behind.
    ASSERT_EQ(json["elements"].size(), 1u);
    EXPECT_FALSE(json["elements"][0].contains("tintColor"));
    EXPECT_EQ(json["elements"][0]["imageSize"], nlohmann::json({10.0, 10.0}));
    // Going through JSON and back shows that the picture itself travels with the widget, as its
    // width of 30 can be read again.
    auto back = WidgetData::fromJSON(json);
    const auto* image = back.list()->elements[0].as<WidgetImageElement>();
    ASSERT_TRUE(image && image->codableImage);
    EXPECT_EQ(image->codableImage->width(), 30);
}

TEST_F(ScriptValueBridges, DateFormattersWriteAndReadByPatternOrStyle) {
    // The locale is fixed so that the expected texts don't depend on the machine's settings.
    ASSERT_EQ(run("var f = new DateFormatter(); f.locale = 'en_US'; f.dateFormat = 'yyyy-MM-dd HH:mm'; 'ok'"), "ok");
    EXPECT_EQ(run("f.dateFormat"), "yyyy-MM-dd HH:mm");
    EXPECT_EQ(run("f.locale"), "en_US");
    // Written in the process's time zone, read back the same way.
    EXPECT_EQ(run("f.string(f.date('2024-02-29 13:45'))"), "2024-02-29 13:45");
    // A text that doesn't fit the pattern gives null and raises nothing.
    EXPECT_EQ(run("f.date('29.02.2024')"), "null");
    EXPECT_EQ(run("f.dateFormat = 5"), "Expected value of type string but got value of type number.");
    // A refused assignment leaves the earlier pattern in place, and the same holds for the locale
    // below.
    EXPECT_EQ(run("f.dateFormat"), "yyyy-MM-dd HH:mm");
    EXPECT_EQ(run("f.locale = null"), "Expected value of type string but got value of type null.");
    EXPECT_EQ(run("f.locale"), "en_US");

    // Choosing styles takes over from the pattern set before, as the short date below shows.
    ASSERT_EQ(run("f.useShortDateStyle(); f.useNoTimeStyle(); 'ok'"), "ok");
    // Script months count from zero, so month 1 is February and the text is 2/29/24.
    std::string shortDate = run("f.string(new Date(2024, 1, 29, 13, 45))");
    EXPECT_EQ(shortDate, "2/29/24");
    EXPECT_EQ(run("f.string('today')"), "Expected value of type Date but got value of type string.");
    // An Invalid Date has no text, by pattern or by style.
    EXPECT_EQ(run("f.string(new Date('today'))"), "null");
    // Setting a pattern again ends the use of styles, so the Invalid Date is now tried by pattern.
    ASSERT_EQ(run("f.dateFormat = 'yyyy-MM-dd HH:mm'"), "yyyy-MM-dd HH:mm");
    EXPECT_EQ(run("f.string(new Date(NaN))"), "null");
}

// A text that names a year without its era (a year of the sixty-year cycle, or an era
// year) is read in the era of today, as a date written today reads back as itself.
TEST_F(ScriptValueBridges, DateFormattersReadAYearWithoutItsEraInTodaysEra) {
    struct Case {
        const char* locale;
        const char* setUp;  // script statements choosing the pattern or styles
    };
    const Case cases[] = {
        {"zh_CN@calendar=chinese", "f.useLongDateStyle()"},
        {"zh_CN@calendar=chinese", "f.useFullDateStyle()"},
        {"en@calendar=chinese", "f.useLongDateStyle()"},
        {"en@calendar=chinese", "f.dateFormat = 'U MMM d'"},
        {"zh_CN@calendar=chinese", "f.dateFormat = 'y-MM-dd'"},
        {"ko@calendar=dangi", "f.useShortDateStyle()"},
        {"ko@calendar=dangi", "f.useFullDateStyle()"},
        // Calendars whose default era was already today's keep reading as before.
        {"ja_JP@calendar=japanese", "f.dateFormat = 'y-MM-dd'"},
        {"en_US", "f.dateFormat = 'y-MM-dd'"},
        {"th_TH@calendar=buddhist", "f.useLongDateStyle()"},
    };
    // Set to midnight because no pattern or style here writes a time, so a date read back can
    // match only the start of its day.
    ASSERT_EQ(run("var today = new Date(); today.setHours(0, 0, 0, 0); 'ok'"), "ok");
    for (const auto& c : cases) {
        // Every case starts with a new formatter, so no pattern or style is left from the one
        // before.
        ASSERT_EQ(run(std::string("var f = new DateFormatter(); f.locale = '") + c.locale + "'; " + c.setUp + "; 'ok'"), "ok");
        // A mismatch gives the date that was read, or null, so the failure shows which year was
        // chosen.
        EXPECT_EQ(run("var d = f.date(f.string(today)); d === null ? 'null' : d.getTime() === today.getTime() ? 'same' : String(d)"),
                  "same")
            << c.locale << " " << c.setUp << ": " << run("f.string(today)");
    }
    // A year the text does give is read as given: 2023 of the Gregorian calendar, the
    // Chinese year that began in January 2023.
    ASSERT_EQ(run("var f = new DateFormatter(); f.locale = 'en@calendar=chinese'; f.dateFormat = 'r-MM-dd'; 'ok'"), "ok");
    // The fifth day of the twelfth month of that Chinese year is 15 January 2024; month 0 is
    // January in the script's Date.
    EXPECT_EQ(run("f.date('2023-12-05').getTime() === new Date(2024, 0, 15).getTime()"), "true");
}

TEST_F(ScriptValueBridges, DateFormattersReadNoMoreDigitsThanTheFieldsHold) {
    struct Case {
        const char* name;
        std::string pattern;
        std::string text;  // a script expression
        const char* read;  // the date written back with the pattern, or "null"
    };
    // A script expression that yields forty digits, joined into the texts below.
    const std::string forty = "'1'.repeat(40)";
    // Nine fraction digits are read, but a script date holds milliseconds, so .123456789 comes
    // back as .123000000. Longer runs give null instead of an overflowed number, and digits of
    // other scripts count the same. The year 4294969320 is 2024 more than 2 to the power of 32, so
    // a value cut to 32 bits would pass as 2024.
    const Case cases[] = {
        {"nanoseconds", "ss.SSSSSSSSS", "'07.123456789'", "07.123000000"},
        {"abutting fields", "yyyyMMddHHmmss", "'20240229134500'", "20240229134500"},
        {"long fraction", "ss.SSSS", "'00.' + " + forty, "null"},
        {"Arabic-Indic fraction", "ss.SSSS", "'\u0660\u0660.' + '\u0661'.repeat(40)", "null"},
        {"fullwidth fraction", "ss.SSSS", "'00.' + '\uFF11'.repeat(40)", "null"},
        {"abutting long fraction", "HHmm" + std::string(40, 'S'), "'1234' + " + forty, "null"},
        {"ten fraction digits", "SSSSSSSSSS", "'9999999999'", "null"},
        {"year past 32 bits", "y", "'4294969320'", "null"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run("var f = new DateFormatter(); f.locale = 'en_US'; f.dateFormat = '" + c.pattern + "'"), c.pattern);
        // Writing the date back with the same pattern shows which fields were really read.
        EXPECT_EQ(run("var d = f.date(" + c.text + "); d === null ? 'null' : f.string(d)"), c.read) << c.name;
    }
}

}  // namespace
}  // namespace velmora
