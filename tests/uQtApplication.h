// The one QApplication of the test program, for the window's tests.
#ifndef KESTRUNE_TESTS_UQTAPPLICATION_H_
#define KESTRUNE_TESTS_UQTAPPLICATION_H_

/// Makes the application on first use, with settings kept in a folder of
/// the tests' own; ctest runs them with the offscreen platform.
void EnsureApplication();

#endif  // KESTRUNE_TESTS_UQTAPPLICATION_H_
