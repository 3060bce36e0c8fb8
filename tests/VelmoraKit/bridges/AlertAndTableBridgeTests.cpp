// Alert, UITable, UITableRow and UITableCell through the Executor, against a run
// context that records what it is asked to present and lets the test answer as the
// user would.

#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/core/WidgetDataError.h"
#include "VelmoraKit/runcontexts/AlertBuilderModel.h"
#include "VelmoraKit/runcontexts/WidgetExecutorHooks.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

namespace {

class RecordingAlert : public AlertBuilderModel {
public:
    RecordingAlert() : AlertBuilderModel("Cancel") {}
    std::vector<Presentation> shown;
    int dismissedByReplacement = 0;
    // When set, the next presentation throws instead of being recorded.
    bool refuse = false;

protected:
    void show(const Presentation& presentation) override {
        // Thrown before anything is stored, so a refused presentation never appears in the list.
        if (refuse) throw LocalizedError("There is no screen to present on.");
        shown.push_back(presentation);
    }
    // Counts the presentations taken down because another one replaced them, as opposed to those
    // that were answered.
    void dismissShown() override { ++dismissedByReplacement; }
};

// The run context handed to the scripts. It keeps every alert and table so that a test can reach
// them while the script waits for its answer.
class PresenterHooks : public RunContextBase {
public:
    // The callback is stored, not called, so the table stays presented until the test decides to
    // dismiss it.
    struct TablePresentation {
        std::shared_ptr<UITableBridge> table;
        bool fullscreen;
        Dismissed didDismiss;
    };
    std::vector<std::shared_ptr<RecordingAlert>> alerts;
    std::vector<TablePresentation> tables;
    bool refuseTables = false;
    bool refuseAlerts = false;

    ExternalExecutorSource source() const override { return ExternalExecutorSource::hostApp; }
    std::shared_ptr<ExecutorHooksAlertBuilder> createAlertBuilder() override {
        alerts.push_back(std::make_shared<RecordingAlert>());
        // The flag is copied when the alert is created. Changing refuseAlerts later affects only
        // alerts made after that, so a test sets it before it runs the script.
        alerts.back()->refuse = refuseAlerts;
        return alerts.back();
    }
    using RunContextBase::presentPreview;
    void presentPreview(const std::shared_ptr<UITableBridge>& table, bool fullscreen, Dismissed didDismiss) override {
        // Refused before the table is recorded, so the list holds only tables that were really
        // shown.
        if (refuseTables) throw LocalizedError("Tables are not shown here.");
        tables.push_back({table, fullscreen, std::move(didDismiss)});
    }

protected:
    // Requests that the tests do not provide for end in an error and cannot return, which makes an
    // unexpected request visible in the script.
    [[noreturn]] void refuse(RunContextRequest) override { throw LocalizedError("Not available in tests."); }
};

// Shares one script run and one set of hooks among the helpers. start() must come before finish(),
// because it notes how many runs had ended and finish() waits for one more.
class PresentingRun : public ::testing::Test {
protected:
    // The run is given the hooks before any script starts. A test that wants another context
    // replaces them in the request before it starts its script.
    void SetUp() override { run.request.hooks = hooks; }

    // Starts `source` and runs the main loop until `ready` holds or the run ended.
    void start(const std::string& source, const std::function<bool()>& ready) {
        // A test may run several scripts, so the end of this one is recognised by the count rising
        // above its value here, not by a fixed number.
        ends = run.delegate.ends;
        run.start(source, ScriptRun::inlineInfo());
        // A script that fails early ends without ever becoming ready. Stopping on that too avoids
        // waiting for the time limit, and the test's own assertion then reports it.
        runMainLoopUntil([&] { return ready() || run.delegate.ends > ends; });
    }
    // Runs until the run has ended; the delegate's events.
    std::vector<std::string> finish() {
        EXPECT_TRUE(runMainLoopUntil([&] { return run.delegate.ends > ends; })) << "the run never ended";
        // Lets work still queued after the end finish, so that late events are in the list that is
        // returned.
        ScriptRun::settle();
        // The events of earlier runs stay in this list, so a test that runs a second script clears
        // it first.
        return run.delegate.events;
    }
    std::vector<std::string> runToEnd(const std::string& source) {
        // Never ready, so start() returns only when the run ends or the wait runs out.
        start(source, [] { return false; });
        return finish();
    }
    // at() throws for an index without an alert, where a plain subscript would read outside the
    // vector.
    RecordingAlert& alert(size_t i = 0) { return *hooks->alerts.at(i); }
    // Also false once the alert has been answered, because nothing is pending any more.
    bool alertShown(size_t i = 0) const { return hooks->alerts.size() > i && hooks->alerts[i]->pending(); }

    ScriptRun run;
    std::shared_ptr<PresenterHooks> hooks = std::make_shared<PresenterHooks>();
    int ends = 0;
};

// --- Alert -------------------------------------------------------------------------

TEST_F(PresentingRun, AlertAnswersTheChosenActionAndTheTypedText) {
    // One field is added but field 3 is read as well: an index without a field gives null, not an
    // error.
    start("let a = new Alert(); a.title = 'Name?'; a.message = 'Say it'\n"
          "a.addTextField('first', 'Ann'); a.addAction('OK'); a.addCancelAction('No')\n"
          "let i = await a.presentAlert(); log(i + ' ' + a.textFieldValue(0) + ' ' + a.textFieldValue(3))",
          [&] { return alertShown(); });
    ASSERT_TRUE(alertShown());
    const auto& shown = *alert().pending();
    EXPECT_EQ(shown.title, "Name?");
    EXPECT_EQ(shown.message, "Say it");
    EXPECT_EQ(shown.fields, (std::vector<AlertBuilderModel::TextField>{{"first", "Ann", false}}));
    ASSERT_EQ(shown.buttons.size(), 2u);  // no cancel button added: the script has one
    // The argument is the position of the button, and the list carries what the fields held at
    // that moment. It replaces the preset "Ann", so the script reads "Bob".
    alert().answer(0, {"Bob"});
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:0 Bob null", "end:nil"}));
}

TEST_F(PresentingRun, AlertIndicesCountOrdinaryAndDestructiveActionsTogether) {
    // Buttons A (ordinary), B (cancel), C (destructive), D (ordinary).
    const std::vector<std::pair<size_t, std::string>> taps = {{0, "0"}, {1, "-1"}, {2, "1"}, {3, "2"}};
    // The cancel button always answers -1 and is skipped in the count, so C, the third button,
    // answers 1 and D, the fourth, answers 2.
    for (const auto& [button, expected] : taps) {
        // alert() looks at the first entry, so the alert of the previous round must be gone before
        // the next script runs.
        hooks->alerts.clear();
        run.delegate.events.clear();
        start("let a = new Alert(); a.addAction('A'); a.addCancelAction('B'); a.addDestructiveAction('C'); a.addAction('D')\n"
              "log(await a.present())",
              [&] { return alertShown(); });
        ASSERT_TRUE(alertShown());
        alert().answer(button);
        EXPECT_EQ(finish(), (std::vector<std::string>{"log:" + expected, "end:nil"})) << "button " << button;
    }
}

TEST_F(PresentingRun, AlertWithoutActionsGetsACancelButtonAndEscapeAnswersMinusOne) {
    start("let a = new Alert(); a.addTextField(); log(await a.presentAlert()); log(a.textFieldValue(0))",
          [&] { return alertShown(); });
    ASSERT_TRUE(alertShown());
    // The title of the added button is the one the recording alert passes to its base class.
    EXPECT_EQ(alert().pending()->buttons,
              (std::vector<AlertBuilderModel::Action>{{"Cancel", AlertBuilderModel::ActionStyle::cancel}}));
    // Cancelling still hands over the typed text, so the script can read the field after an answer
    // of -1.
    alert().cancel({"typed before Escape"});
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:-1", "log:typed before Escape", "end:nil"}));
    alert().cancel();  // a late second report settles nothing
    EXPECT_EQ(run.delegate.ends, 1);
}

TEST_F(PresentingRun, SheetsShowNoTextFields) {
    start("let a = new Alert(); a.addTextField('p', 't'); a.addAction('Go')\n"
          "log(await a.presentSheet()); log(a.textFieldValue(0))",
          [&] { return alertShown(); });
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alert().pending()->style, AlertBuilderModel::Style::sheet);
    EXPECT_TRUE(alert().pending()->fields.empty());
    // The sheet had no fields to type into, so the text handed over here is dropped and the script
    // reads null even for the field it added.
    alert().answer(0, {"ignored"});
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:0", "log:null", "end:nil"}));
}

TEST_F(PresentingRun, AlertMembersCheckTheirArguments) {
    // Each refused call is caught within the script, so one run can show both the error and the
    // state left behind. The title is read again after the refused number, since the assignment
    // does leave a trace.
    auto events = runToEnd(
        "let a = new Alert()\n"
        "a.title = null; log(a.title)\n"
        "try { a.title = 5 } catch (e) { log(e.message) } log(JSON.stringify(a.title))\n"
        "try { a.addAction(5) } catch (e) { log(e.message) }\n"
        "try { a.addAction(null) } catch (e) { log('null title refused') }\n"
        "try { a.addTextField(5, 'x') } catch (e) { log('field refused') }\n"
        "try { a.addSecureTextField(5, 'secret') } catch (e) { log('secure refused') }\n"
        "a.addSecureTextField('undefined')\n"
        "a.addSecureTextField(undefined, 'stored password')\n"
        "a.addTextField('undefined')\n");
    // The refused 5 leaves the title as an empty string and not the null it held before, which is
    // why the third line logs two quotes.
    EXPECT_EQ(events, (std::vector<std::string>{"log:null", "log:Expected value of type string but got value of type number.",
                                                "log:\"\"", "log:Expected value of type string but got value of type number.",
                                                "log:null title refused", "log:field refused", "log:secure refused", "end:nil"}));
    // No action and no refused plain field were added; every secure field was, with the text it
    // was given (masked when shown), and "undefined" is a placeholder text like any other.
    ASSERT_EQ(hooks->alerts.size(), 1u);
    // The script never presented its alert, so the test does it directly, only to see which fields
    // and buttons had been collected. The answer is of no interest.
    alert().presentAlert([](platform::Result<int64_t>) {});
    ASSERT_TRUE(alert().pending());
    // The secure field whose placeholder was refused is there with an empty placeholder and its
    // text, although the call threw. The plain field refused in the same way is missing.
    EXPECT_EQ(alert().pending()->fields, (std::vector<AlertBuilderModel::TextField>{{"", "secret", true},
                                                                                   {"undefined", std::nullopt, true},
                                                                                   {std::nullopt, "stored password", true},
                                                                                   {"undefined", std::nullopt, false}}));
    EXPECT_EQ(alert().pending()->buttons.size(), 1u);  // only the added cancel button
}

TEST_F(PresentingRun, AlertRefusalsAndMissingContext) {
    // The widget context does not support alerts, and the error already comes from the
    // constructor, before a script can set anything.
    run.request.hooks = std::make_shared<WidgetExecutorHooks>();
    EXPECT_EQ(runToEnd("try { new Alert() } catch (e) { log(e.message) }"),
              (std::vector<std::string>{"log:Alerts are not supported in a widget.", "end:nil"}));

    // Without a run context the alert does nothing and its promise never settles.
    run.delegate.events.clear();
    run.request.hooks = nullptr;
    // The await gives a settled promise the chance to run its handler first, so the logged false
    // shows that it is still open. The title that was set reads back as null, because there is no
    // alert behind it to hold it.
    EXPECT_EQ(runToEnd("let a = new Alert(); a.title = 'x'; a.addAction('A')\n"
                       "let settled = false; a.present().then(() => settled = true)\n"
                       "await null; log(a.title + ' ' + settled + ' ' + a.textFieldValue(0))"),
              (std::vector<std::string>{"log:null false null", "end:nil"}));
}

TEST_F(PresentingRun, AFailedOrReplacedPresentationStillAnswersOnce) {
    // The same alert is presented twice before anything is answered. The second presentation takes
    // the first one's place, so the first promise must settle with -1 rather than be left waiting.
    start("let a = new Alert(); a.addAction('A')\n"
          "let first = a.present(); let second = a.present()\n"
          "log('first ' + await first); log('second ' + await second)",
          [&] { return alertShown() && alert().shown.size() == 2; });
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alert().dismissedByReplacement, 1);
    // This answer belongs to the second presentation, the only one still pending.
    alert().answer(0);
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:first -1", "log:second 0", "end:nil"}));

    // A screen that cannot show the alert rejects the promise; the alert can be presented again.
    run.delegate.events.clear();
    // Set before the script creates its alert, because the alert takes over the flag at creation.
    hooks->refuseAlerts = true;
    // Failing twice shows that a refused presentation does not leave the alert marked as shown:
    // the second attempt reaches the screen again and fails for the same reason.
    EXPECT_EQ(runToEnd("let a = new Alert(); a.addAction('A')\n"
                       "try { await a.present() } catch (e) { log(e.message) }\n"
                       "a.addAction('B'); try { await a.present() } catch (e) { log('again: ' + e.message) }"),
              (std::vector<std::string>{"log:There is no screen to present on.", "log:again: There is no screen to present on.",
                                        "end:nil"}));
    // A refusal leaves nothing pending, so no later answer can settle a promise that was already
    // rejected.
    EXPECT_FALSE(hooks->alerts.back()->pending());
}

// --- UITable ------------------------------------------------------------------------

TEST_F(PresentingRun, CellsAndRowsHoldWhatTheScriptSet) {
    // The cell c is added twice and the refused values add nothing, so the row ends up with six
    // cells: the returned text cell, c twice, an empty image, an address and a button.
    auto events = runToEnd(
        "let c = UITableCell.text(); log(c.widthWeight + ' ' + c.dismissOnTap + ' ' + c.titleColor + ' ' + c.titleFont)\n"
        "c.widthWeight = 'wide'; log(c.widthWeight); c.widthWeight = 2.5; log(c.widthWeight)\n"
        "try { UITableCell.text(5) } catch (e) { log(e.message) }\n"
        "c.titleColor = Color.red(); try { c.titleColor = 5 } catch (e) { log('colour refused') }\n"
        "log((c.titleColor.hex == Color.red().hex) + ' ' + (c.titleColor !== c.titleColor)); c.titleColor = null; log(c.titleColor)\n"
        "let r = new UITableRow(); log([r.cellSpacing, r.height, r.isHeader, r.dismissOnSelect, r.backgroundColor].join(' '))\n"
        "r.height = '60'; let bad = {valueOf() { throw new Error('no number') }}\n"
        "for (const key of ['height', 'cellSpacing']) try { r[key] = bad } catch (e) { log(e.message + ' ' + r[key]) }\n"
        "let t = r.addText('a', 'b'); t.widthWeight = 3\n"
        "r.addCell(c); r.addCell(c)\n"
        "try { r.addCell(5) } catch (e) { log(e.message) }\n"
        "try { r.addImage(5) } catch (e) { log('image refused') }\n"
        "r.addImage(null); r.addImageAtURL('not a url'); r.addButton('Go')\n"
        "try { new UITableCell() } catch (e) { log('no constructor') }\n"
        "let shown = new UITable(); shown.addRow(r); shown.present()\n");
    // A weight that is no number becomes 0. The colour reads back equal in value but as a new
    // object each time. The row's defaults line ends in a space because join() writes a null
    // background as nothing. A conversion that throws passes its error on and keeps the old
    // values, 60 and 2.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "log:0 false null null", "log:0", "log:2.5",
                          "log:Expected value of type string but got value of type number.", "log:colour refused",
                          "log:true true", "log:null", "log:2 44 false true ", "log:no number 60", "log:no number 2",
                          "log:Expected value of type UITableCell but got value of type number.", "log:image refused",
                          "log:no constructor", "end:nil"}));
    ASSERT_EQ(hooks->tables.size(), 1u);
    const auto& cells = hooks->tables[0].table->rows().at(0)->cells();
    ASSERT_EQ(cells.size(), 6u);
    // The weight was set after addText() had already put the cell into the row, so the script must
    // have been given the row's own cell and not a copy.
    EXPECT_FLOAT_EQ(cells[0]->rawWidthWeight(), 3) << "the returned cell is the one the row holds";
    EXPECT_EQ(cells[1], cells[2]) << "one cell added twice";
    // Setting null after red clears the colour rather than being refused.
    EXPECT_FALSE(cells[1]->rawTitleColor());
    auto* image = std::get_if<UITableCellBridge::Image>(&cells[3]->cellItem());
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->image);
    auto* url = std::get_if<UITableCellBridge::ImageAtURL>(&cells[4]->cellItem());
    ASSERT_TRUE(url);
    // The text is kept just as the script gave it; adding the cell does not check that it is an
    // address.
    EXPECT_EQ(url->url, "not a url");
    auto* button = std::get_if<UITableCellBridge::Button>(&cells[5]->cellItem());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->title, "Go");
}

// The table, rows and cells a script built, as the presenter sees them.
TEST_F(PresentingRun, ThePresenterSeesEveryCellKindAndTheTappedHandlersRun) {
    // The script waits on present(), so the test can examine the table and call its handlers while
    // it is still up.
    start("let t = new UITable(); t.showSeparators = true\n"
          "let r = new UITableRow(); r.isHeader = true\n"
          "r.addText('Title', 'Sub').centerAligned(); r.addImageAtURL('http://localhost/x.png')\n"
          "let b = r.addButton('Tap'); b.onTap = () => log('tapped'); b.widthWeight = 2\n"
          "let plain = r.addText('no button'); plain.onTap = () => log('text cells call nothing')\n"
          "r.onSelect = (i) => log('selected ' + i)\n"
          "let quiet = new UITableRow(); quiet.onSelect = () => log('x'); quiet.onSelect = null\n"
          "t.addRow(r); t.addRow(quiet)\n"
          "let value = await t.present(true); log(typeof value + ' ' + (value !== null))",
          [&] { return !hooks->tables.empty(); });
    ASSERT_EQ(hooks->tables.size(), 1u);
    auto& shown = hooks->tables[0];
    EXPECT_TRUE(shown.fullscreen);
    EXPECT_TRUE(shown.table->isPresented());
    EXPECT_TRUE(shown.table->showsSeparators());
    ASSERT_EQ(shown.table->rows().size(), 2u);
    const auto& row = *shown.table->rows()[0];
    EXPECT_TRUE(row.isHeader());
    EXPECT_TRUE(row.isSelectable());
    // A row can be selected only while it has a select function, so clearing the function takes
    // that away again.
    EXPECT_FALSE(shown.table->rows()[1]->isSelectable()) << "null clears the select function";
    ASSERT_EQ(row.cells().size(), 4u);
    auto* text = std::get_if<UITableCellBridge::Text>(&row.cells()[0]->cellItem());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->title, "Title");
    EXPECT_EQ(text->subtitle, "Sub");
    EXPECT_EQ(row.cells()[0]->alignment(), UITableCellBridge::Alignment::center);
    auto* url = std::get_if<UITableCellBridge::ImageAtURL>(&row.cells()[1]->cellItem());
    ASSERT_TRUE(url);
    EXPECT_EQ(url->url, "http://localhost/x.png");
    ASSERT_TRUE(std::holds_alternative<UITableCellBridge::Button>(row.cells()[2]->cellItem()));
    EXPECT_FLOAT_EQ(row.cells()[2]->rawWidthWeight(), 2);

    // Called directly in place of a tap. The handlers log before the dismissal lets the script go
    // on, which fixes the order of the events below.
    row.cells()[2]->invokeOnTap();
    // The argument is the row number, passed through to the script's function.
    row.invokeOnSelect(0);
    // Dismissing settles the promise, and its value is an object that is not null.
    shown.didDismiss();
    shown.didDismiss();  // a second report settles nothing more
    EXPECT_FALSE(shown.table->isPresented());
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:tapped", "log:selected 0", "log:object true", "end:nil"}));
}

TEST_F(PresentingRun, RowChangesWhilePresentedWaitForReloadOrDismissal) {
    // The heights 1 and 2 serve as names, so that the test can tell row a from row b. Changes made
    // before presenting apply at once, changes made while presented are queued, and changes made
    // after the dismissal apply at once again.
    start("let t = new UITable(); let a = new UITableRow(); let b = new UITableRow(); a.height = 1; b.height = 2\n"
          "t.addRow(a); t.addRow(a); t.removeRow(b); t.removeRow(a); t.addRow(a)\n"
          "let done = t.present()\n"
          "t.addRow(b); t.removeRow(a); log('queued ' + 'x')\n"
          "try { t.present() } catch (e) { log(e.message) }\n"
          "await null\n"
          "log('before reload')\n"
          "await done\n"
          "t.addRow(a); t.removeRow(a); t.addRow(b)\n"
          "log('after')",
          [&] { return !hooks->tables.empty(); });
    ASSERT_EQ(hooks->tables.size(), 1u);
    auto table = hooks->tables[0].table;
    // Before presenting: add a twice, remove b (absent), remove a (both entries), add a.
    ASSERT_EQ(table->rows().size(), 1u);
    // The queued changes have not been applied yet, so row a is still the only one.
    EXPECT_DOUBLE_EQ(table->rows()[0]->height(), 1);
    int redraws = 0;
    table->didReload = [&] { ++redraws; };
    // Applies the queue in the order the script made it: a, then a and b, then only b. The two
    // changes cause a single redraw.
    table->reload();
    EXPECT_EQ(redraws, 1);
    ASSERT_EQ(table->rows().size(), 1u) << "add b, remove a applied in order";
    EXPECT_DOUBLE_EQ(table->rows()[0]->height(), 2);
    // Lets the script go on past its await. It adds a, removes it and adds b, so b is in the table
    // twice at the end.
    hooks->tables[0].didDismiss();
    auto events = finish();
    // The second present() throws at once, without a promise, so the script catches it without
    // awaiting.
    EXPECT_EQ(events, (std::vector<std::string>{"log:queued x", "log:The table is already presented.", "log:before reload",
                                                "log:after", "end:nil"}));
    ASSERT_EQ(table->rows().size(), 2u) << "not presented any more: changes apply at once";
}

TEST_F(PresentingRun, AFailedTablePresentationLeavesTheTablePresentable) {
    hooks->refuseTables = true;
    // The wrong argument type is reported before the context is asked, and only the second call
    // reaches the hook and its refusal. Had the first left the table marked as presented, the
    // second would give another message.
    start("let t = new UITable()\n"
          "try { t.present(5) } catch (e) { log(e.message) }\n"
          "try { t.present() } catch (e) { log(e.message) }\n"
          "globalThis.t = t",
          [] { return false; });
    finish();
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:Expected value of type boolean but got value of type number.",
                                                             "log:Tables are not shown here.", "end:nil"}));
    run.delegate.events.clear();
    hooks->refuseTables = false;
    // A widget answers at once: the table can be shown again straight away.
    run.request.hooks = std::make_shared<WidgetExecutorHooks>();
    EXPECT_EQ(runToEnd("let t = new UITable(); await t.present(); await t.present(); log('twice')"),
              (std::vector<std::string>{"log:twice", "end:nil"}));
}

// A table leaves a Siri run in its serialized form; the window that shows it decodes it.
TEST_F(PresentingRun, ATableReadsBackFromItsSerializedForm) {
    // Covers the cell kinds along with values that the serialized form changes or leaves out: a
    // height that is no number, the dismiss flags and the handler functions.
    start("let t = new UITable(); t.showSeparators = true\n"
          "let r = new UITableRow(); r.isHeader = true; r.cellSpacing = 6; r.height = NaN; r.dismissOnSelect = false\n"
          "r.backgroundColor = Color.blue(); r.onSelect = () => log('never serialized')\n"
          "let c = r.addText('Title', 'Sub'); c.rightAligned(); c.widthWeight = 2.5; c.titleColor = Color.red()\n"
          "c.subtitleFont = Font.boldSystemFont(13); c.dismissOnTap = true\n"
          "r.addText(); r.addImage(null); r.addImageAtURL('not a url'); r.addButton('Go').onTap = () => log('tap')\n"
          "let ctx = new DrawContext(); ctx.size = new Size(3, 2); ctx.setFillColor(Color.green()); ctx.fillRect(new Rect(0, 0, 3, 2))\n"
          "r.addImage(ctx.getImage())\n"
          "t.addRow(r); t.addRow(new UITableRow()); t.present()",
          [&] { return !hooks->tables.empty(); });
    ASSERT_EQ(hooks->tables.size(), 1u);
    // Taken while the table is presented, before the dismissal lets the run end.
    const nlohmann::json json = hooks->tables[0].table->toJSON();
    hooks->tables[0].didDismiss();
    finish();

    EXPECT_EQ(json["_showsSeparators"], true);
    ASSERT_EQ(json["rows"].size(), 2u);
    // A row with nothing set writes its spacing, height and header flag even at their defaults,
    // while the background colour is simply left out.
    EXPECT_EQ(json["rows"][1], nlohmann::json::parse(R"({"cellSpacing": 2, "height": 44, "isHeader": false, "cells": []})"));
    const auto& row = json["rows"][0];
    EXPECT_EQ(row["height"], 44) << "NaN has no JSON form: the height the screen draws instead";
    EXPECT_EQ(row["cellSpacing"], 6);
    // The script set this to false, but the form has no place for it, so the value is lost on the
    // way.
    EXPECT_FALSE(row.contains("dismissOnSelect"));
    EXPECT_TRUE(row.contains("rawBackgroundColor"));
    const auto& cells = row["cells"];
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[0]["cellItem"], nlohmann::json::parse(R"({"type": "text", "title": "Title", "subtitle": "Sub"})"));
    EXPECT_EQ(cells[0]["alignment"], "right");
    EXPECT_EQ(cells[0]["_widthWeight"], 2.5);
    EXPECT_TRUE(cells[0].contains("rawTitleColor") && cells[0].contains("rawSubtitleFont"));
    // Colours and fonts that were never set have no key. The tap flag was set to true and is still
    // not written.
    EXPECT_FALSE(cells[0].contains("rawSubtitleColor") || cells[0].contains("rawTitleFont") || cells[0].contains("dismissOnTap"));
    // Missing texts are written as explicit nulls, unlike a missing image, whose key is left out.
    EXPECT_EQ(cells[1]["cellItem"], nlohmann::json::parse(R"({"type": "text", "title": null, "subtitle": null})"));
    EXPECT_EQ(cells[1]["alignment"], "left");
    EXPECT_EQ(cells[2]["cellItem"], nlohmann::json::parse(R"({"type": "image"})")) << "no image, no image key";
    EXPECT_EQ(cells[3]["cellItem"], nlohmann::json::parse(R"({"type": "imageAtURL", "url": "not a url"})"));
    EXPECT_EQ(cells[4]["cellItem"], nlohmann::json::parse(R"({"type": "button", "title": "Go"})"));
    EXPECT_TRUE(cells[5]["cellItem"]["image"]["data"].is_string());

    auto decoded = UITableBridge::fromJSON(json);
    // Checks the round trip as a whole, so a value that is written but not read back would show up
    // as a difference.
    EXPECT_EQ(decoded->toJSON(), json) << "what is read back writes the same form";
    EXPECT_FALSE(decoded->isPresented());
    const auto& decodedRow = *decoded->rows()[0];
    EXPECT_TRUE(decodedRow.dismissOnSelect()) << "a decoded row always dismisses";
    EXPECT_FALSE(decodedRow.isSelectable());
    // The script had set this to true. It is not in the form, so the decoded cell has the default.
    EXPECT_FALSE(decodedRow.cells()[0]->dismissOnTap());
    // Script functions cannot be serialized, so the decoded button has its title and no handler.
    EXPECT_FALSE(decodedRow.cells()[4]->hasTapHandler());
    EXPECT_EQ(decodedRow.cells()[0]->rawTitleColor(), hooks->tables[0].table->rows()[0]->cells()[0]->rawTitleColor());
    auto* image = std::get_if<UITableCellBridge::Image>(&decodedRow.cells()[5]->cellItem());
    ASSERT_TRUE(image && image->image);
    // The size of the image the script drew, 3 by 2, survives being encoded and decoded.
    EXPECT_EQ(gdk_pixbuf_get_width(image->image->pixbuf()), 3);
    EXPECT_EQ(gdk_pixbuf_get_height(image->image->pixbuf()), 2);
}

TEST(UITableBridge, DecodingFailsAtTheFirstBadValueAndSaysWhere) {
    // A valid cell, with two helpers that wrap cells into a row and rows into a table. A case then
    // contains only the part that is wrong.
    const std::string cell = R"({"cellItem": {"type": "text", "title": "a", "subtitle": null}, "_widthWeight": 0, "alignment": "left"})";
    auto table = [](const std::string& row) { return R"({"_showsSeparators": false, "rows": [)" + row + "]}"; };
    auto row = [](const std::string& cells) { return R"({"cellSpacing": 2, "height": 44, "isHeader": false, "cells": [)" + cells + "]}"; };
    // An empty message means that the text is not checked, only the path. The path counts from 0:
    // after one valid cell, a fault in the second is reported under cells[1]. Buttons with a null
    // or missing title are not the fault in these cases, since the path names a later key.
    struct Case {
        std::string json, message, path;
    } cases[] = {
        {table(row(R"({"cellItem": {"type": "video"}, "_widthWeight": 0, "alignment": "left"})")),
         "Cannot decode cell item of type 'video'.", "rows[0].cells[0].cellItem"},
        {table(row(cell + R"(, {"cellItem": {"type": "button", "title": null}, "alignment": "left"})")), "", "rows[0].cells[1]._widthWeight"},
        {table(row(R"({"cellItem": {"type": "button"}, "_widthWeight": 0, "alignment": "middle"})")), "", "rows[0].cells[0].alignment"},
        {table(R"({"cellSpacing": 2, "height": 44, "cells": []})"), "", "rows[0].isHeader"},
        {table(R"({"cellSpacing": 2, "height": "tall", "isHeader": false, "cells": []})"), "", "rows[0].height"},
        {R"({"rows": []})", "", "_showsSeparators"},
        {R"({"rows": {}, "_showsSeparators": false})", "", "rows"},
        {R"([])", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            UITableBridge::fromJSON(nlohmann::json::parse(c.json));
            // Reached only when decoding did not throw, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const WidgetDataError& error) {
            if (!c.message.empty()) {
                // Finding the message at position 0 means that the error starts with it; text may
                // follow.
                EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
            }
            EXPECT_EQ(error.codingPath(), c.path);
        }
    }
    // The helpers' own JSON must decode, or the cases above could fail for a fault in the wrapping
    // instead of the one they name.
    EXPECT_EQ(UITableBridge::fromJSON(nlohmann::json::parse(table(row(cell))))->rows().at(0)->cells().size(), 1u);
}

// The desired height is that of as many whole rows as stay strictly below the limit. Three rows of
// 44 make 132: a limit of 132 still gives 88, and only 132.01 lets the third row in. A single row
// of 50 under a limit of 50 gives 0.
TEST(UITableBridge, DesiredHeightStaysBelowTheLimit) {
    struct Case {
        std::vector<double> heights;
        double limit, expected;
    };
    // In the mixed case the negative height counts as 44, so with the 30 the total is 74. The
    // height of 20000 is also replaced by 44 and so fits under 100.
    const Case cases[] = {{{44, 44, 44}, 100, 88}, {{44, 44, 44}, 132, 88}, {{44, 44, 44}, 132.01, 132},
                          {{50}, 50, 0},           {{}, 10, 0},
                          // Rows count as drawn: one of no, negative, absurd or no number
                          // of height is drawn 44 points high.
                          {{0, 0}, 100, 88}, {{-50, 30}, 100, 74}, {{20000}, 100, 44}, {{std::nan("")}, 100, 44}};
    for (const auto& c : cases) {
        UITableBridge table;
        for (double height : c.heights) {
            auto row = std::make_shared<UITableRowBridge>();
            row->setHeight(Converted<double>{height});
            // The table is not presented, so the row is in place at once and no reload is needed
            // before measuring.
            table.addRow(row);
        }
        EXPECT_DOUBLE_EQ(table.desiredHeight(c.limit), c.expected) << c.limit;
    }
}

}  // namespace
