#include "support/dummy_video_driver.h"

// The application's windows open on the dummy video driver in this program.
namespace tarrowen::test {
const int *application_tests_video_driver = &dummy_video_driver;
} // namespace tarrowen::test
