// Binding of the job to the converter module of its output kind.
#include "module/output/converter_binding.h"

#include <cstring>

#include "module/interface/host_access.h"
#include "module/output/converter_requests.h"

namespace sectex {
namespace {

// Gives the job the converter module that produces its output kind. ConverterLoad turns the kind
// into a module name, has the host load it, lets its entry function fill job->converter, and opens
// an instance that calls back through ConverterRequest. Module and instance are stored in the job
// as soon as they are obtained, so ConverterUnload can release whatever a failed load had reached.
constexpr int32_t kDefaultHandlerCount = 39;

const char *ConverterModuleName(int32_t outputKind) {
  switch (outputKind) {
    case SX_OUTPUT_TEXT:
      return "plainemit.dll";
    case SX_OUTPUT_HTML:
      return "webemit.dll";
    case SX_OUTPUT_XML:
      return "tagemit.dll";
    default:
      return nullptr;
  }
}

// The entries that rendering and note output call without a test.
bool ConverterComplete(const ExportJob *job) {
  return job->converter[SX_CONV_OPEN] && job->converter[SX_CONV_BEGIN] && job->converter[SX_CONV_END] &&
         job->converter[SX_CONV_HANDLERS];
}

uint32_t OpenFlags(const ExportJob *job) {
  uint32_t flags = SX_COPEN_ALWAYS;
  if (OptionWord(job, SX_OPT_CONVERTER_FLAG)) flags |= SX_COPEN_OPTION;
  // documentFormat is read while the converter is being opened, so it must be set before
  // ConverterLoad.
  if (job->documentFormat == 189 || job->documentFormat == 269) flags |= SX_COPEN_FORMAT;
  return flags;
}

}  // namespace

int32_t ConverterLoad(ExportJob *job, int32_t outputKind, int32_t *error) {
  const char *name = ConverterModuleName(outputKind);
  // A kind without a module stops here, before the job is changed.
  if (!name) {
    *error = SX_ERR_OUTPUT_KIND;
    return 0;
  }
  sx_word *services = Services(job);
  void *module = nullptr;
  if (!HostEntry<SxLoadModuleFn>(job, SX_HOST_LOAD_MODULE)(services, name, &module) || !module) {
    *error = SX_ERR_MODULE;
    return 0;
  }
  job->converterModule = module;
  auto entry = reinterpret_cast<SxConverterEntryFn>(HostEntry<SxGetModuleEntryFn>(
      job, SX_HOST_GET_MODULE_ENTRY)(services, module, SX_ORDINAL(SX_CONVERTER_ORDINAL)));
  // Cleared even when no entry was found, so no words of an earlier table remain.
  std::memset(job->converter, 0, sizeof(job->converter));
  if (!entry) {
    *error = SX_ERR_MODULE;
    return 0;
  }
  entry(job->converter);
  // Only a count left at 0 is replaced; a module that states 12 keeps 12.
  if (job->converter[SX_CONV_HANDLER_COUNT] == 0)
    job->converter[SX_CONV_HANDLER_COUNT] = kDefaultHandlerCount;
  if (!ConverterComplete(job)) {
    *error = SX_ERR_MODULE;
    return 0;
  }
  job->converterInstance = ConverterEntry<SxConverterOpenFn>(job, SX_CONV_OPEN)(
      job, ConverterRequest, 0, job->converterBlock, services, 0, job->options, OpenFlags(job));
  if (!job->converterInstance) {
    *error = SX_ERR_MEMORY;
    return 0;
  }
  return 1;
}

void ConverterUnload(ExportJob *job) {
  if (!job->converterModule) return;
  auto close = ConverterEntry<SxConverterCloseFn>(job, SX_CONV_CLOSE);
  // Skipped when opening failed, though the module is still unloaded.
  if (job->converterInstance && close) close(job->converterInstance, 0);
  HostEntry<SxUnloadModuleFn>(job, SX_HOST_UNLOAD_MODULE)(Services(job), job->converterModule);
  job->converterInstance = nullptr;
  job->converterModule = nullptr;
  std::memset(job->converter, 0, sizeof(job->converter));
}

}  // namespace sectex
