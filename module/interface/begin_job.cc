// BeginJob: binds the job to its reader and converter and, for the output
// kinds that have sections, reads the whole token stream once.
#include "module/intake/first_pass.h"
#include "module/interface/lifecycle.h"
#include "module/interface/reader_binding.h"
#include "module/output/converter_binding.h"

extern "C" int32_t BeginJob(ExportJob *job, sx_word *inputStream, sx_word *fileIdentity, int32_t outputKind,
                            sx_word *options, const HeadingSettings *settings, int32_t *error) {
  int32_t unreported = 0;
  if (!error) error = &unreported;
  // The reader's flags come from the options, so they are kept first.
  job->options = options;
  job->documentFormat = fileIdentity ? static_cast<uint32_t>(fileIdentity[SX_IDENTITY_FORMAT]) : 0;
  if (!sectex::ReaderLoad(job, inputStream, fileIdentity, error)) return 0;
  job->headingSettings = settings;
  if (outputKind == SX_OUTPUT_RAW3 || outputKind == SX_OUTPUT_RAW4) return 1;
  if (!sectex::ConverterLoad(job, outputKind, error)) return 0;
  if (outputKind != SX_OUTPUT_HTML && outputKind != SX_OUTPUT_XML) return 1;
  const uint32_t charset = GetTextCharset(job);
  if (job->hostNotify) job->hostNotify(job->hostHandle, SX_NOTIFY_CHARSET, 0, static_cast<intptr_t>(charset));
  return sectex::FirstPass(job, error);
}
