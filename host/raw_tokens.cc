// `sectex tokens`: the reader's token stream through a job of output kind 3.
#include <cerrno>
#include <cstring>

#include "host/conversion.h"
#include "host/token_dump.h"

namespace sectex::host {

Failure DumpTokens(const ExportModule &module, const JobSettings &settings, const InputSource &input,
                   std::ostream &out) {
  JobSession session(module, settings);
  if (Failure failure = session.Begin(input, JobSession::Mode::kRawTokens, nullptr, nullptr)) return failure;
  TokenPrinter printer(out);
  // The error of the write that failed, taken before later calls change errno.
  int writeError = 0;
  const auto wrote = [&] {
    if (!out && writeError == 0) writeError = errno ? errno : EIO;
    return writeError == 0;
  };
  Failure failure = session.ReadRaw([&](const uint8_t *bytes, size_t size) {
    if (wrote()) printer.Feed(bytes, size);
  });
  if (!printer.Finish() && !failure && wrote())
    failure = {FailureKind::kDamaged, "the reader's token stream is malformed"};
  out.flush();
  // A reader that stopped reading (| head) ends the listing; no failure.
  if (!wrote() && !failure && writeError != EPIPE)
    failure = {FailureKind::kOutput,
               std::string("cannot write the token listing: ") + std::strerror(writeError)};
  return failure;
}

}  // namespace sectex::host
