// The signals that end a conversion: Ctrl-C, SIGTERM and SIGHUP cancel it
// (the job stops and removes what it wrote); a second one of them ends the
// process at once. SIGPIPE is ignored, so that a reader that stops reading
// standard output ends the output with EPIPE instead of killing the command.
#ifndef SECTEX_HOST_CLI_SIGNALS_H
#define SECTEX_HOST_CLI_SIGNALS_H

#include <atomic>

namespace sectex::cli {

// Set by the first cancelling signal.
std::atomic<bool> &CancelFlag();
void InstallSignalHandlers();

}  // namespace sectex::cli

#endif
