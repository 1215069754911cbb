/*
 * Checks the life of a display list as seen through its scope. An open scope borrows a list from
 * the manager's pool, fills it, commits it on request or at its end, and gives it back with its
 * fields reset. A scope that is switched off or has no manager borrows nothing, and its calls have
 * no effect. The recording manager keeps each committed list for comparison, and the last test
 * follows the connection state from server to manager.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/visualsystem/displaylistscope.h"

#include <string>

using namespace Ostra;
using navtest::RecordingDisplayListManager;

namespace {

using DisplayListScopeTest = navtest::BaseSystemTest;

const VisualColor Red(255, 0, 0);

} // namespace

TEST_F(DisplayListScopeTest, ScopeCommitsWhatWasDrawnAndNothingForAnEmptyList) {
    RecordingDisplayListManager manager;
    {
        DisplayListScope named(&manager, true);
        named.SetNameAndGroup("nothing drawn", "tests");
    }
    EXPECT_TRUE(manager.committed.empty());
    {
        DisplayListScope scope(&manager, true);
        // Names are cut to 63 characters, so 70 letters come back as 63.
        scope.SetNameGroupAndElement(std::string(70, 'n').c_str(), "group", 12);
        scope.PushLine({0, 0, 0}, {1, 2, 3}, Red, 2.0f);
        // The length argument limits the text to its first three characters, "abc".
        scope.PushText({1, 1, 1}, Red, "abcdef", 3);
        scope.PushTextFormat({}, Red, "%s=%d", std::string(40, 'x').c_str(), 7); // grows the buffer
        // Commits the line and the two texts at once and leaves the scope open. The point pushed
        // afterwards goes out in a second commit when the scope ends.
        scope.Commit();
        EXPECT_TRUE(scope.IsOpen());
        scope.PushPoint({}, 0.5f, {Red, Red});
    }
    ASSERT_EQ(manager.committed.size(), 2u);
    const navtest::CommittedList &first = manager.committed[0];
    EXPECT_EQ(first.name, std::string(63, 'n'));
    EXPECT_EQ(first.group, "group");
    EXPECT_EQ(first.elementId, 12u);
    EXPECT_FALSE(first.persistent);
    ASSERT_EQ(first.shapes.size(), 1u);
    EXPECT_EQ(first.shapes[0].kind, DisplayShape_Line);
    EXPECT_EQ(first.shapes[0].params, (std::vector<float>{0, 0, 0, 1, 2, 3, 2}));
    EXPECT_EQ(first.shapes[0].color.m_lineColor, Red);
    EXPECT_EQ(first.shapes[0].color.m_triangleColor, VisualColor()); // a line has no fill
    ASSERT_EQ(first.texts.size(), 2u);
    EXPECT_EQ(first.texts[0].text, "abc");
    EXPECT_EQ(first.texts[1].text, std::string(40, 'x') + "=7");
    // After a commit the list keeps its name and starts empty.
    EXPECT_EQ(manager.committed[1].name, first.name);
    EXPECT_EQ(manager.committed[1].shapes.size(), 1u);
    EXPECT_TRUE(manager.committed[1].texts.empty());
}

TEST_F(DisplayListScopeTest, NestedScopesTakeTwoListsAndAThirdReusesTheFirstFreeOne) {
    RecordingDisplayListManager manager;
    DisplayList *outerList = nullptr;
    {
        DisplayListScope outer(&manager, true);
        // Declared second, so destroyed first. It gets an id but draws nothing, so only the outer
        // list is committed.
        DisplayListScope inner(&manager, true);
        outerList = outer.GetDisplayList();
        EXPECT_NE(outerList, inner.GetDisplayList());
        // An id of -1 asks the manager for the next free one, and the id used is returned: 1 here,
        // then 2 for the inner list.
        EXPECT_EQ(outer.SetPersistentNameGroupAndId("kept", "g", -1), 1);
        EXPECT_EQ(inner.SetDisplayListId(-1), 2);
        outer.PushBox({}, {1, 1, 1}, {Red, Red});
    }
    ASSERT_EQ(manager.committed.size(), 1u);
    EXPECT_TRUE(manager.committed[0].persistent);
    EXPECT_EQ(manager.committed[0].listId, 1);
    DisplayListScope third(&manager, true);
    // The inner list was given back earlier, but the search takes the first free list in the pool,
    // which is the outer one. The pool keeps its lists, so the saved pointer is still good and its
    // size stays at 2.
    EXPECT_EQ(third.GetDisplayList(), outerList);
    EXPECT_EQ(manager.GetPoolSize(), 2u);
    // Given back with its defaults.
    EXPECT_EQ(outerList->m_listId, -1);
    EXPECT_EQ(outerList->m_name[0], '\0');
    EXPECT_EQ(outerList->m_persistent, 0u);
}

TEST_F(DisplayListScopeTest, DisabledScopeOrNoManagerDoesNothing) {
    RecordingDisplayListManager manager;
    DisplayListScope off(&manager, false);
    DisplayListScope none(nullptr, true);
    for (DisplayListScope *scope : {&off, &none}) {
        EXPECT_FALSE(scope->IsOpen());
        // A closed scope hands back the id it was given, -1, and does not ask for a new one.
        EXPECT_EQ(scope->SetPersistentNameGroupAndId("n", "g", -1), -1);
        scope->PushLine({}, {1, 0, 0}, Red);
        scope->PushTextFormat({}, Red, "%d", 1);
        scope->Commit();
    }
    EXPECT_EQ(manager.GetPoolSize(), 0u);
    // Ids start at 1, so getting 1 here proves that the calls above used none. This call takes an
    // id itself and must come last.
    EXPECT_EQ(manager.GenerateDisplayListId(), 1); // no id was taken
}

TEST_F(DisplayListScopeTest, ManagerIsConnectedThroughAStartedEnabledServer) {
    navtest::RecordingVisualDebugServer server;
    RecordingDisplayListManager manager(&server);
    EXPECT_TRUE(manager.IsVisualDebugConnected());
    // Switching the server off is enough: the manager asks it each time and keeps no answer of its
    // own.
    server.SetEnabled(false);
    EXPECT_FALSE(server.IsConnected());
    EXPECT_FALSE(manager.IsVisualDebugConnected());
    VisualDebugServer idle; // no transport: never connected
    EXPECT_FALSE(idle.IsConnected());
    EXPECT_FALSE(DisplayListManager(&idle).IsVisualDebugConnected());
}
