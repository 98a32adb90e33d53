// One document kept open for Python: the job's section index, any section's
// body or notes rendered into memory on demand, and the link-target and
// name tables. It runs the job the way the host's JobSession does, with the
// host's services, records and failure mapping, and adds what a session
// does not offer: the body and the notes of a section apart, and the tables.
#ifndef SECTEX_PYTHON_DOCUMENT_JOB_H
#define SECTEX_PYTHON_DOCUMENT_JOB_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/export_module.h"
#include "host/failure.h"
#include "host/file_streams.h"
#include "host/host_services.h"
#include "host/job_session.h"
#include "host/module_options.h"
#include "memory_output.h"

namespace sectex::python {

struct LinkTarget {
  int32_t sectionAnchor = 0;
  int32_t headingAnchor = 0;
  std::vector<int32_t> ids;
};

struct NameItem {
  int32_t id = 0;
  std::string text;  // UTF-8
};

// Heap blocks that finished jobs left allocated: 0 unless a module leaks.
uint64_t BlocksLeftByJobs();

class DocumentJob {
 public:
  DocumentJob(const host::ExportModule &module, const host::JobSettings &settings);
  ~DocumentJob();
  DocumentJob(const DocumentJob &) = delete;
  DocumentJob &operator=(const DocumentJob &) = delete;

  host::Failure Begin(const std::filesystem::path &input);
  // After a failed Begin: the module's error code and the reader's own code
  // (0 when it gave none).
  int32_t errorCode() const { return errorCode_; }
  int32_t readerCode() const { return readerCode_; }

  const std::vector<host::SectionInfo> &sections() const { return sections_; }
  // The section's anchors, as the converter renders them.
  host::Failure RenderBody(const host::SectionInfo &section, MemoryOutput &out);
  // The notes and references that the body just rendered refers to, each
  // kind wrapped as the section files wrap it; call right after RenderBody.
  void RenderNotes(const host::SectionInfo &section, MemoryOutput &out);

  std::vector<LinkTarget> Links();
  std::vector<NameItem> Names();

  // Text in the job's target charset to UTF-8.
  std::string ToUtf8(std::string_view text);
  std::string CharsetLabel() const;

  intptr_t Notify(int32_t code, intptr_t value);

 private:
  template <typename Fn>
  Fn Op(int slot) const {
    return module_.Operation<Fn>(slot);
  }
  bool cancelled() const { return settings_.cancel && settings_.cancel->load(); }
  void ReadSections();
  host::Failure RenderAnchor(int32_t anchor, MemoryOutput &out);
  host::Failure RenderFailure();
  std::string FromUtf8(std::string_view text);

  const host::ExportModule &module_;
  const host::JobSettings &settings_;
  std::unique_ptr<host::HostServices> services_;
  std::unique_ptr<host::JobRecords> records_;
  host::JobInput input_;
  uint32_t handle_ = 0;
  ExportJob *job_ = nullptr;
  std::vector<host::SectionInfo> sections_;
  MemoryOutput *current_ = nullptr;
  int32_t anchorTotal_ = 1;
  int32_t anchorsDone_ = 0;
  int32_t errorCode_ = 0;
  int32_t readerCode_ = 0;
};

}  // namespace sectex::python

#endif
