/*
 * Loads config objects into a settings table and checks the table through lookups by id and by
 * name and through conditions. An entry pairs a hashed name with a tagged value, and values of the
 * string and float array kinds own memory from the fixture's allocator. The later tests drive the
 * value setters and the conversion to and from ConfigValue directly. The fixture's destructor
 * empties the table and then looks for blocks still allocated, so a payload that is dropped
 * without being freed fails the test that dropped it.
 */
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/config/config_value.h"
#include "foundation/utility/id_string.h"
#include "render_config_text.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <functional>

namespace tarrowen::test {
namespace {

using Entry = render_settings::Entry;

class RenderSettingsTest : public WithRenderConfig {
protected:
    // The members are destroyed after this body, so the table has to give back its memory here,
    // before the check: clear() drops the entries with their payloads, and a capacity of 0
    // releases the entry array itself.
    ~RenderSettingsTest() override {
        table.clear();
        table.entries.set_capacity(0);
        EXPECT_TRUE(allocator.blocks.empty()) << "the table leaks its payloads";
    }
    u32 id(const char *name) { return IdString32(name).id(); }

    // Declared before the table, which is built from it, and so destroyed after it.
    TestAllocator allocator;
    render_settings table{allocator};
};

TEST_F(RenderSettingsTest, LoadMakesTypedEntriesInIdOrder) {
    // The number 2 and the array [1, 2.5] mix integers and floats on purpose: both have to arrive
    // as floats.
    ConfigText config("s = { b = true, a = 2, c = \"x\", d = [1, 2.5], e = false }");
    render_settings::load(table, config["s"]);

    ASSERT_EQ(table.entries.size(), 5u);
    // The order is that of the hashed ids, so it need not follow the config or the alphabet.
    EXPECT_TRUE(std::is_sorted(table.entries.begin(), table.entries.end(),
                               [](const Entry &x, const Entry &y) { return x.name < y.name; }));
    const Entry *a = render_settings::find(table, id("a"));
    const Entry *b = render_settings::find(table, id("b"));
    const Entry *c = render_settings::find(table, id("c"));
    const Entry *d = render_settings::find(table, id("d"));
    const Entry *e = render_settings::find(table, id("e"));
    // The assertion ends the test on a null pointer, before the lines below read through it.
    ASSERT_TRUE(a && b && c && d && e);
    EXPECT_EQ(a->value.kind, render_settings::FLOAT);
    EXPECT_EQ(a->value.f, 2.0f);
    EXPECT_EQ(b->value.kind, render_settings::BOOL);
    EXPECT_EQ(b->value.b, 1);
    EXPECT_EQ(e->value.b, 0);
    EXPECT_EQ(c->value.kind, render_settings::STRING);
    EXPECT_STREQ(c->value.string->c_str(), "x");
    ASSERT_EQ(d->value.kind, render_settings::FLOAT_ARRAY);
    EXPECT_EQ(std::vector<float>(d->value.floats->begin(), d->value.floats->end()),
              (std::vector<float>{1.0f, 2.5f}));

    // A reload replaces everything and frees the old payloads.
    render_settings::load(table, ConfigText("s = { z = 1 }")["s"]);
    // One entry is left, not six: load does not merge with what the table held.
    EXPECT_EQ(table.entries.size(), 1u);
    // The string of "c" and the floats of "d" can no longer be reached through the table, so a
    // reload that dropped them without freeing shows up in the fixture's destructor.
    EXPECT_EQ(render_settings::find(table, id("c")), nullptr);
}

TEST_F(RenderSettingsTest, FindSearchesTheWholeRangeAndGetNeverFails) {
    EXPECT_EQ(render_settings::find(table, id("a")), nullptr);
    // For a missing name get returns an entry of kind NONE where find returns null, so its result
    // can be read without a check.
    EXPECT_EQ(render_settings::get(table, "a")->value.kind, render_settings::NONE);

    ConfigText config("s = { a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7 }");
    render_settings::load(table, config["s"]);
    // The first and the last of the seven entries are the ones a search with a wrong bound would
    // miss.
    for (const Entry &e : {table.entries[0], table.entries[6]}) {
        const Entry *found = render_settings::find(table, e.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->name, e.name);
    }
    EXPECT_EQ(render_settings::get(table, "d")->value.f, 4.0f);
    // One below the smallest id lies in front of the first entry, so the search has to run out at
    // its lower edge.
    EXPECT_EQ(render_settings::find(table, table.entries[0].name - 1), nullptr);
}

TEST_F(RenderSettingsTest, AnUnsupportedValueIsFatalNamingTheSetting) {
    ConfigText config("s = { fine = 1, broken = { x = 1 } }");
    // A blank entry for the direct call below; the name for the message is passed separately as
    // text.
    Entry entry = {{render_settings::NONE, {}}, 0};
    // Two ways to the same error: an object nested in a loaded config, and a nil item handed
    // straight to init_variable. A setting that is fine stands in front of the broken one, so the
    // message has to pick the right name.
    const std::function<void()> calls[] = {
        [&] { render_settings::load(table, config["s"]); },
        [&] {
            render_settings::init_variable(allocator, entry,
                                           ConstConfigItem{nullptr, ConstConfigItem::NIL, 0}, "broken");
        },
    };
    for (const auto &call : calls) {
        // A fresh capture for each call keeps the count of one report meaningful.
        CrashCapture crash;
        crash.exit_code_of(call);
        ASSERT_EQ(crash.reports.size(), 1u);
        // Message and details are joined so that the checks do not depend on which of the two
        // holds the text.
        const std::string text = crash.reports[0].message + crash.reports[0].details;
        EXPECT_NE(text.find("Unsupported value type for setting 'broken'"), std::string::npos) << text;
        EXPECT_NE(text.find("runtime/engine/renderer/settings:146"), std::string::npos) << text;
        EXPECT_NE(text.find("tarrowen::render_settings::init_variable"), std::string::npos) << text;
    }
}

TEST_F(RenderSettingsTest, SettersFreeTheOldPayload) {
    // The kind decides whether there is an old payload to free, so a value has to start as NONE
    // before its first setter runs.
    render_settings::Value v = {render_settings::NONE, {}};
    v.set_string(allocator, "text");
    // set_float gets no allocator, yet it has to free the string that the value held until now.
    v.set_float(3.0f);
    EXPECT_TRUE(allocator.blocks.empty());
    const float values[] = {1, 2, 3};
    v.set_float_array(allocator, values, 3);
    // From here an array gives way to a string and the string to an array again, so both owning
    // kinds are replaced by the other.
    v.make_string(allocator);
    EXPECT_STREQ(v.string->c_str(), "");
    v.make_float_array(allocator);
    EXPECT_EQ(v.floats->size(), 0u);
    v.set_bool(true);
    EXPECT_TRUE(allocator.blocks.empty());
    EXPECT_EQ(v.kind, render_settings::BOOL);
    v.clear();
    EXPECT_EQ(v.kind, render_settings::NONE);
}

TEST_F(RenderSettingsTest, AssignAndToDynamicRoundTrip) {
    ConfigValue from(allocator);
    render_settings::Value v = {render_settings::NONE, {}};
    ConfigValue out(allocator);

    // A value of kind NONE turns into nil.
    render_settings::to_dynamic(v, out);
    EXPECT_TRUE(out.is_nil());

    from.set_integer(3);
    // Settings have no integer kind: the integer 3 is stored as 3.0f.
    render_settings::assign(allocator, v, from);
    EXPECT_EQ(v.kind, render_settings::FLOAT);
    EXPECT_EQ(v.f, 3.0f);

    from.make_array();
    from.push_back().set_integer(1);
    from.push_back().set_float(0.5f);
    // The same v and out serve all the steps, so each conversion also has to replace what the step
    // before left behind.
    render_settings::assign(allocator, v, from);
    render_settings::to_dynamic(v, out);
    ASSERT_EQ(out.type(), ConfigValue::ARRAY);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.element(0).to_float(), 1.0f);
    EXPECT_EQ(out.element(1).to_float(), 0.5f);

    from.set_string("high");
    render_settings::assign(allocator, v, from);
    render_settings::to_dynamic(v, out);
    EXPECT_STREQ(out.c_str(), "high");

    from.make_object();
    // An object has no matching kind. Here that is no fatal error as it is in load: v ends as
    // NONE, and the string "high" goes.
    render_settings::assign(allocator, v, from);
    EXPECT_EQ(v.kind, render_settings::NONE);
    out.reset();
    from.reset();
}

TEST_F(RenderSettingsTest, ConditionsMatchMemberByMember) {
    // The conditions below are objects whose members must all match, so { two = 2, name = "low" }
    // fails although its first member fits. A missing setting and a value of another kind, such as
    // true against the float 2, count as no match.
    ConfigText config("s = { two = 2, name = \"high\", on = true, list = [1, 2] }");
    render_settings::load(table, config["s"]);
    struct Case {
        const char *condition;
        bool holds;
    } cases[] = {
        {"c = {}", true},
        {"c = { two = 2 }", true}, // an integer member against a float setting
        {"c = { two = 2.0 }", true},
        {"c = { two = 3 }", false},
        {"c = { name = \"high\" }", true},
        {"c = { name = \"low\" }", false},
        {"c = { missing = \"high\" }", false},
        {"c = { on = true }", true},
        {"c = { on = false }", false},
        {"c = { two = true }", false},
        {"c = { list = [3], two = [9] }", true}, // arrays are no condition
        {"c = { two = 2, name = \"low\" }", false},
    };
    // The temporary ConfigText lives until the end of the full expression, so the item taken from
    // it is still valid while matches reads it.
    for (const Case &c : cases)
        EXPECT_EQ(render_settings::matches(table, ConfigText(c.condition)["c"]), c.holds) << c.condition;
    // A nil condition holds just as an empty object does.
    EXPECT_TRUE(render_settings::matches(table, ConstConfigItem{nullptr, ConstConfigItem::NIL, 0}));
}

} // namespace
} // namespace tarrowen::test
