#include "foundation/os/process_settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarrowen;

// A process started under `nice 10` keeps its classes relative to that: below normal lowers it
// further, never back up to 5. Played in a child, whose first change is the one tested.
TEST(OsProcessPriority, ClassesAreRelativeToTheStartPriority) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setpriority(PRIO_PROCESS, 0, 10);
        const struct {
            os::ProcessPriorityClass priority_class;
            int nice;
        } steps[] = {{os::PRIORITY_CLASS_BELOW_NORMAL, 15},
                     {os::PRIORITY_CLASS_NORMAL, 10},
                     {os::PRIORITY_CLASS_ABOVE_NORMAL, 5},
                     {os::PRIORITY_CLASS_HIGH, 0}};
        int failed = 0;
        for (int i = 0; i < 4; ++i) {
            // Raising needs privileges; where they lack the step is refused and the nice value stays.
            const bool refused = os::set_process_priority_class(steps[i].priority_class) != 0;
            if (!refused && getpriority(PRIO_PROCESS, 0) != steps[i].nice) failed |= 1 << i;
            if (i == 0 && refused) failed |= 16; // lowering is always allowed
        }
        _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "bit i: step i gave another nice value; 16: below normal was refused";
}
