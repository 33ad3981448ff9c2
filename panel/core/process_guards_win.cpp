// Windows has neither guard to set up: a GUI program's missing standard handles are not numbers a later file
// could take over (the C runtime reports them as -2 and writes to them fail), and a write to a pipe nobody reads
// fails with ERROR_NO_DATA instead of raising a signal.
#include "panel/core/process_guards.h"

namespace qv7::panel {

void reopenClosedStandardStreams() {}

void surviveBrokenPipes() {}

}  // namespace qv7::panel
