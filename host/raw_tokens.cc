// `sectex tokens`: the reader's token stream through a job of output kind 3.
#include "host/conversion.h"
#include "host/token_dump.h"

namespace sectex::host {

Failure DumpTokens(const ExportModule &module, const JobSettings &settings, const InputSource &input,
                   std::ostream &out) {
  JobSession session(module, settings);
  if (Failure failure = session.Begin(input, JobSession::Mode::kRawTokens, nullptr, nullptr)) return failure;
  TokenPrinter printer(out);
  Failure failure = session.ReadRaw([&](const uint8_t *bytes, size_t size) { printer.Feed(bytes, size); });
  if (!printer.Finish() && !failure)
    failure = {FailureKind::kDamaged, "the reader's token stream is malformed"};
  if (!failure && !out) failure = {FailureKind::kOutput, "cannot write the token listing"};
  return failure;
}

}  // namespace sectex::host
