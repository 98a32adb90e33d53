// Renders every section that a first pass built, through whatever converter
// the job has bound, as a host would: SelectSection, then RenderNext until
// the section is done or a piece fails. A selection past the last section
// must be refused.
#ifndef SECTEX_FUZZ_RENDER_SECTIONS_H
#define SECTEX_FUZZ_RENDER_SECTIONS_H

#include <cstdint>
#include <cstdlib>

#include "module/interface/export_job.h"
#include "module/output/section_rendering.h"
#include "tests/support/streams.h"

namespace sectex::fuzz {

inline void RenderEverySection(ExportJob *job) {
  sectex::test::OutputStream out;
  for (int32_t n = 0; n + 1 < job->anchorCount; ++n) {
    SectionRenderState *state = SelectSection(job, n, out.object(), n & 1, 100);
    if (!state) std::abort();
    int32_t done = 0;
    // A section takes one call per page it spans; a failed piece ends it.
    for (int32_t calls = 0; !done && calls <= job->pageIndex + 1; ++calls) {
      if (!RenderNext(job, state, &done)) break;
    }
    out.Clear();
  }
  if (SelectSection(job, job->anchorCount - 1, out.object(), 0, 0) != nullptr) std::abort();
}

}  // namespace sectex::fuzz

#endif
