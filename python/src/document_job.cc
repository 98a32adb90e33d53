/*
 * Takes one document through the export module, from opening the input to text in memory. Begin
 * sets up the host services, registers the job under a handle, starts the module's job and reads
 * its sections. RenderBody then renders a section anchor by anchor, and RenderNotes adds the notes
 * that the converter recorded meanwhile, so it has to follow before another RenderBody clears that
 * record. While the module works it calls back through DocumentNotify, which finds the job by its
 * handle; Notify answers from the current output and the anchor counters that rendering keeps up
 * to date.
 */
#include "document_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "host/charsets.h"
#include "host/output_kind.h"
#include "host/reader_lookup.h"
#include "sectex/export.h"
#include "sectex/reader.h"

namespace sectex::python {
namespace {

using host::Failure;
using host::FailureKind;

// HostNotify receives the 32-bit handle that CreateJob was given; the
// registry maps it back to its job.
class JobRegistry {
 public:
  // Handles start at 1, which leaves 0 to mean "not registered" in the destructor.
  uint32_t Add(DocumentJob *job) {
    std::lock_guard lock(mutex_);
    const uint32_t handle = ++last_;
    jobs_[handle] = job;
    return handle;
  }
  void Remove(uint32_t handle) {
    std::lock_guard lock(mutex_);
    jobs_.erase(handle);
  }
  // The lock covers the lookup, not the use of the returned pointer. A job therefore has to stay
  // alive and registered while the module can still notify it.
  DocumentJob *Find(uint32_t handle) {
    std::lock_guard lock(mutex_);
    auto found = jobs_.find(handle);
    return found == jobs_.end() ? nullptr : found->second;
  }

 private:
  std::mutex mutex_;
  uint32_t last_ = 0;
  std::unordered_map<uint32_t, DocumentJob *> jobs_;
};

JobRegistry &Registry() {
  static JobRegistry registry;
  return registry;
}

// Adds up the blocks still live in the allocators of destroyed jobs.
std::atomic<uint64_t> gBlocksLeft{0};

extern "C" {
// An unknown handle answers 0, the same answer that Notify gives for a cancelled job or a missing
// output.
static intptr_t DocumentNotify(uint32_t handle, int32_t code, int32_t, intptr_t value) {
  DocumentJob *job = Registry().Find(handle);
  return job ? job->Notify(code, value) : 0;
}
}

// A section spans at most this many pages; beyond it the module is looping.
constexpr int kMaxPiecesPerAnchor = 1 << 24;
// The scale of the module's progress values: passed when an anchor is selected, and divided out
// again in Notify.
constexpr int32_t kProgressTotal = 100;

}  // namespace

DocumentJob::DocumentJob(const host::ExportModule &module, const host::JobSettings &settings)
    : module_(module), settings_(settings) {}

uint64_t BlocksLeftByJobs() { return gBlocksLeft.load(); }

// The module's job goes first, while its handle and the host services still exist for it to use.
// Counting the live blocks after that leaves out what the module freed on the way.
DocumentJob::~DocumentJob() {
  if (job_) Op<SxDestroyJobFn>(SX_SLOT_DESTROY_JOB)(job_);
  if (handle_) Registry().Remove(handle_);
  if (services_) gBlocksLeft += services_->allocator().stats().liveBlocks;
}

Failure DocumentJob::Begin(const std::filesystem::path &input) {
  // A negative limit becomes 0 here; cast directly to unsigned it would turn into a huge one.
  const auto pageMemory = static_cast<uint64_t>(std::max(settings_.module.pageMemoryLimit, 0));
  if (Failure failure = input_.Open(input, pageMemory)) return failure;

  host::ServiceSettings serviceSettings;
  serviceSettings.moduleDirectory = settings_.moduleDirectory;
  // The plain-text converter serves text output through the HTML job kind.
  if (settings_.kind == host::OutputKind::kText) serviceSettings.moduleAliases = {{"webemit", "plainemit"}};
  serviceSettings.documentPath = input_.documentPath();
  serviceSettings.targetCharset = settings_.module.targetCharset;
  serviceSettings.memoryLimit = settings_.memoryLimit;
  services_ = std::make_unique<host::HostServices>(std::move(serviceSettings));
  // No image folder: images stay references, nothing is written to disk.
  records_ = std::make_unique<host::JobRecords>(settings_.module, nullptr, nullptr);
  // Registration comes before the job is created, because the module receives the handle and the
  // callback in that call and a notification needs the entry to find this object.
  handle_ = Registry().Add(this);

  int32_t code = 0;
  job_ = Op<SxCreateJobFn>(SX_SLOT_CREATE_JOB)(handle_, services_->context(), &code, DocumentNotify);
  if (!job_) return {FailureKind::kOutOfMemory, "out of memory"};

  if (!Op<SxBeginJobFn>(SX_SLOT_BEGIN_JOB)(job_, input_.stream(), input_.identity(),
                                           host::JobOutputKind(settings_.kind), records_->options(),
                                           records_->settings(), &code)) {
    // For an input error the module is asked for the reader's own code, which it stores through
    // the address passed as an integer.
    int32_t reason = 0;
    if (code == SX_ERR_INPUT) {
      Op<SxPassToReaderFn>(SX_SLOT_PASS_TO_READER)(job_, reinterpret_cast<intptr_t>(&reason),
                                                   SX_PASS_LAST_ERROR);
    }
    errorCode_ = code;
    // The reader's own reason wins. Without one, a code above SX_ERR_NO_READER is itself taken as
    // the reader's code, and other codes leave 0.
    readerCode_ = reason != 0 ? reason : code > SX_ERR_NO_READER ? code : 0;
    // Cancelling also makes the begin call fail, so it is checked before the code is turned into
    // an error message.
    if (cancelled()) return {FailureKind::kCancelled, "cancelled"};
    Failure failure = host::FailedBegin(code, reason, services_->allocator().stats().failures);
    if (failure.kind == FailureKind::kInstallation && !services_->diagnostics().empty()) {
      failure.message += ": " + services_->diagnostics().back();
    }
    return failure;
  }
  if (Failure failure = host::LostToMemory(services_->allocator().stats().failures)) return failure;
  ReadSections();
  return {};
}

// Builds half-open anchor ranges, from anchor up to but not including endAnchor. Sections starting
// at 1, 5 and 9, with 12 the last anchor that can be selected, become 1 to 5, 5 to 9 and 9 to 13.
// An empty table leaves no sections.
void DocumentJob::ReadSections() {
  std::array<sx_word, SX_SECTION_TABLE_WORDS> record{};
  Op<SxGetSectionTableFn>(SX_SLOT_GET_SECTION_TABLE)(job_, record.data());
  const int32_t count = static_cast<int32_t>(record[SX_SECTION_TABLE_COUNT]);
  const auto *entries = reinterpret_cast<const SectionEntry *>(record[SX_SECTION_TABLE_ARRAY]);
  if (count <= 0 || !entries) return;

  auto select = Op<SxSelectSectionFn>(SX_SLOT_SELECT_SECTION);
  // Selecting with no output stream serves as a query here: the state is read for its level and
  // nothing is rendered.
  auto levelOf = [&](int32_t anchor) {
    const SectionRenderState *state = select(job_, anchor, nullptr, 0, 0);
    return state ? state->position.level : 0;
  };
  auto titleOf = [&](const char *title, int32_t length) {
    return title && length > 0 ? ToUtf8(std::string_view(title, static_cast<size_t>(length))) : std::string();
  };

  sections_.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const SectionEntry &entry = entries[i];
    host::SectionInfo &section = sections_[i];
    section.number = i + 1;
    section.anchor = entry.firstAnchor;
    section.title = titleOf(entry.title, entry.titleLength);
    // The untitled section (the text before the first heading) is no
    // heading's: level 0, whatever level its anchor carries.
    section.level = entry.title ? levelOf(entry.firstAnchor) : 0;
    for (int32_t j = 0; j < entry.subCount && entry.subEntries; ++j) {
      const SubSectionEntry &sub = entry.subEntries[j];
      section.subsections.push_back({titleOf(sub.title, sub.titleLength), sub.level, sub.anchor});
    }
  }
  // A section ends where its successor starts; the last has no successor and is handled below.
  for (int32_t i = 0; i + 1 < count; ++i) sections_[i].endAnchor = sections_[i + 1].anchor;
  // The last section runs to the end anchor, the first that cannot be selected.
  int32_t end = sections_.back().anchor;
  while (select(job_, end, nullptr, 0, 0)) ++end;
  sections_.back().endAnchor = end;
}

Failure DocumentJob::RenderBody(const host::SectionInfo &section, MemoryOutput &out) {
  current_ = &out;
  services_->table()[SX_HOST_ERROR_CODE] = 0;
  // Resets the converter's record of the note references it rendered.
  Op<SxPassToConverterFn>(SX_SLOT_PASS_TO_CONVERTER)(job_, 0);
  anchorsDone_ = 0;
  // At least 1, so that the progress divisions here and in Notify do not divide by zero for an
  // empty range.
  anchorTotal_ = section.endAnchor > section.anchor ? section.endAnchor - section.anchor : 1;
  for (int32_t anchor = section.anchor; anchor < section.endAnchor; ++anchor) {
    if (cancelled()) return {FailureKind::kCancelled, "cancelled"};
    if (Failure failure = RenderAnchor(anchor, out)) return failure;
    ++anchorsDone_;
    if (settings_.progress) settings_.progress(static_cast<double>(anchorsDone_) / anchorTotal_);
  }
  return host::LostToMemory(services_->allocator().stats().failures);
}

// Renders one anchor piece by piece until the module sets done. A zero return from the module ends
// the anchor as a failure.
Failure DocumentJob::RenderAnchor(int32_t anchor, MemoryOutput &out) {
  SectionRenderState *state =
      Op<SxSelectSectionFn>(SX_SLOT_SELECT_SECTION)(job_, anchor, out.object(), 0, kProgressTotal);
  if (!state) return {FailureKind::kInternal, "the module cannot select anchor " + std::to_string(anchor)};
  auto renderNext = Op<SxRenderNextFn>(SX_SLOT_RENDER_NEXT);
  int32_t done = 0;
  for (int pieces = 0; !done; ++pieces) {
    // The limit is tested before the call, so an anchor gets at most 16,777,216 calls. Reaching it
    // without done goes through RenderFailure like a failed call.
    if (pieces == kMaxPiecesPerAnchor || !renderNext(job_, state, &done)) return RenderFailure();
  }
  return {};
}

// The order matters: a cancelled or memory-starved job also shows up as a failed render call, so
// those causes are ruled out before the converter is blamed.
Failure DocumentJob::RenderFailure() {
  if (cancelled() || services_->errorCode() == SX_ERR_CANCELLED)
    return {FailureKind::kCancelled, "cancelled"};
  if (services_->allocator().stats().failures > 0) return {FailureKind::kOutOfMemory, "out of memory"};
  return {FailureKind::kInternal, "rendering failed in the converter"};
}

void DocumentJob::RenderNotes(const host::SectionInfo &section, MemoryOutput &out) {
  current_ = &out;
  // The call that clears the record in RenderBody is used here for its result, a bit mask of the
  // note kinds rendered.
  const auto rendered = static_cast<uint32_t>(Op<SxPassToConverterFn>(SX_SLOT_PASS_TO_CONVERTER)(job_, 0));
  auto writeNotes = Op<SxWriteNotesFn>(SX_SLOT_WRITE_NOTES);
  struct NoteMode {
    uint32_t kind;
    int32_t mode;
    bool everyAnchor;  // references match their anchor exactly
  };
  static constexpr NoteMode kModes[] = {{host::kFootnotes, 0, false},
                                        {host::kEndnotes, 1, false},
                                        {host::kReferences, 2, true},
                                        {host::kComments, 3, true}};
  for (const NoteMode &mode : kModes) {
    if (!(rendered & mode.kind)) continue;
    out.Write(FromUtf8(host::FileWrapper::NotesOpen(settings_.kind, mode.kind)));
    // For a section from anchor 5 to 9, footnotes and endnotes take one call with key 5, while
    // references and comments take four, with keys 5 to 8.
    const int32_t last = mode.everyAnchor ? section.endAnchor : section.anchor + 1;
    for (int32_t key = section.anchor; key < last; ++key) writeNotes(job_, out.object(), key, mode.mode);
    out.Write(FromUtf8(host::FileWrapper::NotesClose(settings_.kind)));
  }
}

std::vector<LinkTarget> DocumentJob::Links() {
  std::array<sx_word, 2> table{};
  auto getLinks = Op<SxGetLinkTableFn>(SX_SLOT_GET_LINK_TABLE);
  std::vector<LinkTarget> links;
  if (!getLinks(job_, table.data(), 0)) return links;
  const auto count = static_cast<int32_t>(table[0]);
  const auto *entries = reinterpret_cast<const LinkTargetEntry *>(table[1]);
  for (int32_t i = 0; i < count && entries; ++i) {
    LinkTarget &link = links.emplace_back();
    link.sectionAnchor = entries[i].sectionAnchor;
    link.headingAnchor = entries[i].headingAnchor;
    // The ids are copied, so the result does not depend on the module's table.
    if (entries[i].ids && entries[i].idCount > 0)
      link.ids.assign(entries[i].ids, entries[i].ids + entries[i].idCount);
  }
  return links;
}

std::vector<NameItem> DocumentJob::Names() {
  std::array<sx_word, 2> list{};
  auto getNames = Op<SxGetNameListFn>(SX_SLOT_GET_NAME_LIST);
  std::vector<NameItem> names;
  if (!getNames(job_, list.data(), 0)) return names;
  const auto count = static_cast<int32_t>(list[0]);
  const auto *entries = reinterpret_cast<const NameEntry *>(list[1]);
  for (int32_t i = 0; i < count && entries; ++i) {
    // Each text is copied as UTF-8 before the array is given back below; a null text becomes an
    // empty name.
    names.push_back({entries[i].nameId, entries[i].text ? ToUtf8(entries[i].text) : std::string()});
  }
  // The array is the host's until given back.
  getNames(job_, list.data(), 1);
  return names;
}

intptr_t DocumentJob::Notify(int32_t code, intptr_t value) {
  switch (code) {
    case SX_NOTIFY_OUTPUT_STREAM:
      return current_ ? reinterpret_cast<intptr_t>(current_->object()) : 0;
    case SX_NOTIFY_PROGRESS:
      if (cancelled()) return 0;
      if (settings_.progress) {
        // The value is clamped to the range 0 to 1. With 2 of 4 anchors done and a value of 50,
        // within is 0.5 and the reported progress is 2.5 / 4 = 0.625.
        const double within = value < 0                ? 0.0
                              : value > kProgressTotal ? 1.0
                                                       : static_cast<double>(value) / kProgressTotal;
        settings_.progress((anchorsDone_ + within) / anchorTotal_);
      }
      // Checked a second time because the progress callback may have cancelled the job; 0 tells
      // the module to stop.
      return cancelled() ? 0 : 1;
    default:
      return 1;
  }
}

// Before Begin has made the services there is no transcoder, and null is passed in its place.
std::string DocumentJob::ToUtf8(std::string_view text) {
  return host::OutputToUtf8(services_ ? &services_->transcoder() : nullptr, settings_.module.targetCharset,
                            text);
}

std::string DocumentJob::FromUtf8(std::string_view text) {
  return host::Utf8ToOutput(services_ ? &services_->transcoder() : nullptr, settings_.module.targetCharset,
                            text);
}

// A target charset that the host does not know is labelled UTF-8.
std::string DocumentJob::CharsetLabel() const {
  const host::Charset *charset = host::FindCharset(settings_.module.targetCharset);
  return charset ? charset->label : "UTF-8";
}

}  // namespace sectex::python
