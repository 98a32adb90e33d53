// One document through the export module: CreateJob, BeginJob, the section
// table, SelectSection/RenderNext for every anchor of a section into an
// output sink, the notes that the section refers to, the link-target table,
// the name list, and DestroyJob. The command and the Python binding both
// drive their jobs with it. Each session has its own services table, so
// sessions run on separate threads side by side.
#ifndef SECTEX_HOST_JOB_SESSION_H
#define SECTEX_HOST_JOB_SESSION_H

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/export_module.h"
#include "host/failure.h"
#include "host/file_streams.h"
#include "host/host_services.h"
#include "host/input_source.h"
#include "host/module_options.h"
#include "host/output_kind.h"
#include "host/output_sink.h"

namespace sectex::host {

struct JobSettings {
  OutputKind kind = OutputKind::kHtml;
  ModuleOptions module;
  // Where the plug-in modules are (docxread.so, webemit.so, ...).
  std::filesystem::path moduleDirectory;
  // Ceiling on the job's live heap bytes; 0 for none.
  uint64_t memoryLimit = 0;
  // Bytes the reader may inflate from the document; 0 for its default (2 GiB).
  uint64_t inflationBudget = 0;
  // Most bytes of image files written for one document; 0 for the default,
  // the larger of 1 GiB and 20 times the document's size.
  uint64_t imageByteBudget = 0;
  // Threads the reader may use for the document (SX_HOST_READER_THREADS):
  // 1 keeps it to the job's thread; 0 lets it decide by the machine's cores.
  uint32_t readerThreads = 0;
  // Set from elsewhere (a signal handler) to cancel the job.
  const std::atomic<bool> *cancel = nullptr;
  // Called on the job's thread while the job begins, with the fraction of
  // the input read (0 first, 1 once the section index is built).
  std::function<void(double)> readProgress;
  // Called on the job's thread with the fraction of the document rendered.
  std::function<void(double)> progress;
  // JSON chunks longer than this many characters are split; 0 for none.
  uint64_t maxChunkChars = 0;
  // Headings of this level or above start a new file of a folder (1 to 6).
  int32_t splitLevel = 1;
  // The reader of every input whatever its content and name (SX_FORMAT_*);
  // SX_FORMAT_UNKNOWN detects it.
  uint32_t forcedFormat = SX_FORMAT_UNKNOWN;
};

// What the document says of itself in its core properties, in UTF-8;
// empty where it says nothing.
struct DocumentInfo {
  std::string title;
  std::string author;
  std::string created;  // as the document writes it (ISO 8601)
  std::string modified;
  std::string language;  // its default language as a BCP 47 tag ("en-US")
};

struct SubSectionInfo {
  std::string title;  // UTF-8
  int32_t level = 0;
  int32_t anchor = 0;
};

struct SectionInfo {
  int32_t number = 0;  // from 1
  std::string title;   // UTF-8
  int32_t level = 0;
  int32_t anchor = 0;     // the section's first anchor
  int32_t endAnchor = 0;  // the next section's first anchor, or the end anchor
  // Text before the first heading shares the first anchor with that
  // heading's section: the opening section renders the anchor up to the
  // heading, the heading's section renders it from there.
  enum class Part { kWhole, kBeforeHeading, kFromHeading };
  Part part = Part::kWhole;
  AnchorEntry heading{};  // where the heading's paragraph begins, for the two parts
  // The anchor its footnotes and endnotes are kept under: -1 for its own;
  // a file that starts at a sub-section (a split level) names its section's.
  int32_t noteAnchor = -1;
  std::vector<SubSectionInfo> subsections;
  // Filled by whoever writes the section.
  std::string file;
  uint64_t characters = 0;
  uint64_t bytes = 0;
};

struct LinkTarget {
  int32_t sectionAnchor = 0;
  int32_t headingAnchor = 0;
  std::vector<int32_t> ids;
};

struct NameItem {
  int32_t id = 0;
  std::string text;  // UTF-8
};

class JobSession {
 public:
  JobSession(const ExportModule &module, const JobSettings &settings);
  ~JobSession();
  JobSession(const JobSession &) = delete;
  JobSession &operator=(const JobSession &) = delete;

  // Opens the document and begins the job: sectioned output of the settings'
  // kind, or the reader's raw token stream. imageDir and imagePrefix go to
  // the converters (null for none) and must outlive the session, as must
  // the bytes of a memory input.
  enum class Mode { kSections, kRawTokens };
  Failure Begin(const InputSource &input, Mode mode, const char *imageDir, const char *imagePrefix);
  // After a failed Begin: the module's error code, and the reader's own code
  // (0 when it gave none).
  int32_t errorCode() const { return errorCode_; }
  int32_t readerCode() const { return readerCode_; }

  // After a sectioned Begin.
  const std::vector<SectionInfo> &sections() const { return sections_; }
  // Renders a section's anchors and then its notes into out.
  Failure Render(const SectionInfo &section, OutputSink &out);
  // The two halves of Render: the section's anchors, then the notes and
  // references that the body just rendered refers to, each kind wrapped as
  // the section files wrap it. Sections render in any order, again and again.
  Failure RenderBody(const SectionInfo &section, OutputSink &out);
  Failure RenderNotes(const SectionInfo &section, OutputSink &out);
  // The notes and references of a section of these kinds (NoteKindBits),
  // whether its body was rendered or not, each kind wrapped as in RenderNotes.
  Failure RenderNoteKinds(const SectionInfo &section, OutputSink &out, uint32_t kinds);
  // Progress then counts from 0 to 1 over this section alone, rather than
  // over the whole document.
  void RestartProgress(const SectionInfo &section);

  // The ids that the converter gave the headings rendered so far, by anchor.
  const std::map<int32_t, std::string> &headingIds() const { return headingIds_; }

  // The link-target table and the name list of a sectioned job.
  std::vector<LinkTarget> Links();
  std::vector<NameItem> Names();

  // After a raw Begin: hands every chunk of tokens to consume, in order.
  Failure ReadRaw(const std::function<void(const uint8_t *, size_t)> &consume);

  // Text in the job's target charset to UTF-8, and back.
  std::string ToUtf8(std::string_view text);
  std::string FromUtf8(std::string_view text);
  // The name of the target charset, for <meta charset> and XML declarations.
  std::string CharsetLabel() const;
  // After a sectioned Begin: the document's properties, from the reader.
  const DocumentInfo &info() const { return info_; }
  // The document's default language as a BCP 47 tag; empty when unknown.
  const std::string &language() const { return info_.language; }
  // After a sectioned Begin: what the reader says the user should hear of
  // the document ("notice", such as a book of pictures without text), or "".
  const std::string &readerNotice() const { return readerNotice_; }

  // Destroys the job (also done by the destructor); the services stay, so
  // that their accounting shows what the job left behind.
  void End();

  HostServices *services() { return services_.get(); }
  // What the converter did with the document's images.
  const SxImageReport &imageReport() const { return imageReport_; }
  // The names of the image files the converter wrote, in order.
  const std::vector<std::string> &imageFiles() const { return imageFiles_; }
  bool cancelled() const { return settings_.cancel && settings_.cancel->load(); }

  // HostNotify, for this session.
  intptr_t Notify(int32_t code, intptr_t value);

 private:
  template <typename Fn>
  Fn Op(int slot) const {
    return module_.Operation<Fn>(slot);
  }
  void FollowReads(uint64_t size);
  Failure ReadSections();
  // The reader's document property name (SX_PASS_PROPERTY); empty for none.
  std::string ReaderProperty(const char *name);
  Failure RenderAnchor(const SectionInfo &section, int32_t anchor, OutputSink &out);
  Failure RenderFailure();
  // The reader's last error code (SX_PASS_LAST_ERROR), 0 for none.
  int32_t ReaderLastError();
  Failure NotesFailure(int32_t readerCode) const;
  Failure OutputFailure(const OutputSink &out) const;
  Failure ImageFailure() const;
  Failure LostToMemory() const;

  const ExportModule &module_;
  const JobSettings &settings_;
  std::unique_ptr<HostServices> services_;
  std::unique_ptr<JobRecords> records_;
  JobInput input_;
  uint32_t handle_ = 0;
  bool counted_ = false;  // among the process's open jobs
  ExportJob *job_ = nullptr;
  std::vector<SectionInfo> sections_;
  OutputSink *current_ = nullptr;
  std::map<int32_t, std::string> proposedIds_, headingIds_;
  int32_t anchorTotal_ = 1;
  int32_t anchorsDone_ = 0;
  int32_t errorCode_ = 0;
  int32_t readerCode_ = 0;
  SxImageReport imageReport_{};
  DocumentInfo info_;
  std::string readerNotice_;
  std::vector<std::string> imageFiles_;
};

}  // namespace sectex::host

#endif
