// The private runtime folder of a test process (a fresh folder under /tmp), made before any test
// runs and given to the process and its children through XDG_RUNTIME_DIR, so that nothing the tests
// start uses the user's runtime folder or makes a shared one under /tmp. The process that made it
// removes it with what it holds when it ends; a forked child ending through exit() leaves it alone.
#pragma once
#include <string>

const std::string& TestRuntimeDir();
