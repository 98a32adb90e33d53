// The small operations of the host's table: forwarding to the reader and the
// converter, the text charset choice, and the two that do nothing.
#include "module/interface/host_access.h"
#include "module/interface/lifecycle.h"
#include "module/interface/reader_binding.h"
#include "module/output/converter_binding.h"

namespace {

int32_t ForwardToReader(ExportJob *job, int entry, intptr_t a, intptr_t b) {
  auto pass = sectex::ReaderEntry<SxReaderPassFn>(job, entry);
  if (!pass) return 0;
  pass(job->readerInstance, a, b);
  return 1;
}

}  // namespace

extern "C" int32_t PassToReader(ExportJob *job, intptr_t a, intptr_t b) {
  return ForwardToReader(job, SX_READER_PASS, a, b);
}

extern "C" int32_t PassToReader2(ExportJob *job, intptr_t a, intptr_t b) {
  return ForwardToReader(job, SX_READER_PASS2, a, b);
}

// The reader's answer first, then the options' default charset, then the
// host's default, then what the host detects (with hostTargetCharset cleared
// for the detection and put back after it).
extern "C" uint32_t GetTextCharset(ExportJob *job) {
  using namespace sectex;
  uint32_t &charset = job->format.textCharset;
  if (auto getCharset = ReaderEntry<SxReaderGetCharsetFn>(job, SX_READER_GET_CHARSET))
    charset = getCharset(job->readerInstance, &job->wideTextFlag);
  if (job->options && OptionWord(job, SX_OPT_DEFAULT_CHARSET_SET) &&
      OptionWord(job, SX_OPT_DEFAULT_CHARSET) && charset == 0) {
    charset = OptionWord(job, SX_OPT_DEFAULT_CHARSET);
    return charset;
  }
  if (charset == 0) {
    const auto hostDefault = static_cast<uint32_t>(Services(job)[SX_HOST_DEFAULT_CHARSET]);
    if (hostDefault != 0) {
      charset = hostDefault;
    } else if (auto detect = HostEntry<SxDetectCharsetFn>(job, SX_HOST_DETECT_CHARSET)) {
      const uint32_t saved = HostTargetCharset(job);
      SetHostTargetCharset(job, 0);
      detect(Services(job), 0);
      charset = HostTargetCharset(job);
      SetHostTargetCharset(job, saved);
    }
  }
  return charset;
}

extern "C" void NoOperation(ExportJob *, intptr_t) {}

extern "C" int32_t Acknowledge(ExportJob *, intptr_t) { return 1; }

// Only with a converter bound: kinds 3 and 4, and a failed binding, leave its table empty.
extern "C" intptr_t PassToConverter(ExportJob *job, intptr_t) {
  if (!sectex::ConverterBound(job)) return 0;
  auto passthrough = sectex::ConverterEntry<SxConverterPassthroughFn>(job, SX_CONV_PASSTHROUGH);
  return passthrough ? passthrough(job->converterInstance) : 0;
}
