/*
 * Runs one document through an export module, from opening the input to writing its sections and
 * notes. Begin opens the input, sets up services and records, creates the module's job and, unless
 * raw tokens are wanted, reads the section table that the rendering methods work from; in raw mode
 * ReadRaw drains the token stream instead. While it works, the module calls back through
 * HostNotify, which finds the session by its handle and lets it report progress, name the output
 * stream or ask for a stop. End releases the job and its registration.
 */
#include "host/job_session.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

#include "host/charsets.h"
#include "host/heading_ids.h"
#include "host/opening_section.h"
#include "sectex/export.h"
#include "sectex/reader.h"

namespace sectex::host {
namespace {

// HostNotify receives the 32-bit host handle that CreateJob was given; the
// registry maps it back to its session. Lookups come with every progress
// report of every job and share the lock, so that parallel jobs do not
// queue behind each other.
class SessionRegistry {
 public:
  // The count is raised before use, so the first handle is 1 and End can take 0 to mean "not
  // registered".
  uint32_t Add(JobSession *session) {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    const uint32_t handle = ++last_;
    sessions_[handle] = session;
    return handle;
  }
  // Drops the entry only; the registry does not own the sessions.
  void Remove(uint32_t handle) {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    sessions_.erase(handle);
  }
  // The lock covers the lookup, not the use of the result. The session must therefore outlive the
  // calls its job can make, which End ensures by destroying the job before it removes the handle.
  JobSession *Find(uint32_t handle) {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    auto found = sessions_.find(handle);
    return found == sessions_.end() ? nullptr : found->second;
  }

 private:
  // Guards both last_ and sessions_: exclusive to change them, shared to look up.
  std::shared_mutex mutex_;
  uint32_t last_ = 0;
  std::unordered_map<uint32_t, JobSession *> sessions_;
};

SessionRegistry &Registry() {
  static SessionRegistry registry;
  return registry;
}

// The jobs of this process between Begin and End. When they already fill
// the cores, a reader's own threads would only oversubscribe them (and a
// thread made and joined per document costs the whole process), so each
// keeps to one thread.
std::atomic<unsigned> gOpenJobs{0};

// With 8 cores this turns true at the fifth open job (10 > 8), not at the fourth (8 > 8).
// hardware_concurrency may answer 0 when it does not know, and then one open job is enough.
bool OpenJobsFillTheCores() { return 2 * gOpenJobs.load() > std::thread::hardware_concurrency(); }

extern "C" {
// An unknown handle gets 0, the same answer a cancelled job gives to a progress report.
static intptr_t HostNotify(uint32_t handle, int32_t code, int32_t, intptr_t value) {
  JobSession *session = Registry().Find(handle);
  return session ? session->Notify(code, value) : 0;
}
// files is the context Begin stores in imageReport_, the address of imageFiles_; the cast must
// keep matching that member's type.
static void ImageWritten(void *files, const char *file) {
  try {
    static_cast<std::vector<std::string> *>(files)->emplace_back(file);
  } catch (...) {  // out of memory: the name goes unlisted, nothing crosses into the converter
  }
}
}

// A section spans at most this many pages; beyond it the module is looping.
constexpr int kMaxPiecesPerAnchor = 1 << 24;
// The range RenderAnchor gives the module for its progress within one anchor. Notify divides by
// the same number, so both must use this constant.
constexpr int32_t kProgressTotal = 100;
// Empty chunks in a row that ReadRaw puts up with before it takes the reader for stuck.
constexpr int kMaxEmptyChunks = 1000;

// The plain-text converter serves text output through the HTML job kind.
std::map<std::string, std::string> ModuleAliases(OutputKind kind) {
  if (kind == OutputKind::kText) return {{"webemit", "plainemit"}};
  if (kind == OutputKind::kMarkdown || kind == OutputKind::kJson) return {{"webemit", "mdemit"}};
  return {};
}

}  // namespace

JobSession::JobSession(const ExportModule &module, const JobSettings &settings)
    : module_(module), settings_(settings) {}

// Also covers a Begin that failed halfway and left a job, a handle or the count behind.
JobSession::~JobSession() { End(); }

// The job goes first, while its handle and services still exist, because the module may use them
// as it closes. Each marker is cleared once its part is undone, so a second call neither destroys
// the job nor lowers the count again. services_ itself is kept, and text can still be converted
// after the end.
void JobSession::End() {
  if (job_) Op<SxDestroyJobFn>(SX_SLOT_DESTROY_JOB)(job_);
  job_ = nullptr;
  if (services_) services_->CloseUnnamedFiles();
  if (handle_) Registry().Remove(handle_);
  handle_ = 0;
  if (counted_) --gOpenJobs;
  counted_ = false;
}

// A failure returns at once and leaves what was already set up to End. job_ and handle_ are
// overwritten here without being released, so an earlier job must have been ended before the next
// Begin.
Failure JobSession::Begin(const InputSource &input, Mode mode, const char *imageDir,
                          const char *imagePrefix) {
  // A negative limit counts as 0; cast directly, -1 would become an almost endless one. The same
  // limit bounds the memory copy of an input that cannot seek.
  const auto pageMemory = static_cast<uint64_t>(std::max(settings_.module.pageMemoryLimit, 0));
  if (Failure failure = input_.Open(input, pageMemory, settings_.cancel)) return failure;
  // Must follow Open, which fills in the detected format and would overwrite the forced one.
  if (settings_.forcedFormat != SX_FORMAT_UNKNOWN) input_.ForceFormat(settings_.forcedFormat);
  if (settings_.readProgress) settings_.readProgress(0.0);
  // Has to be in place before BeginJob, which is where the document is read.
  FollowReads(input_.inputStream().size());

  ServiceSettings serviceSettings;
  serviceSettings.moduleDirectory = settings_.moduleDirectory;
  serviceSettings.moduleAliases = ModuleAliases(settings_.kind);
  serviceSettings.documentPath = input_.documentPath();
  // JSON is UTF-8, whatever charset was asked for.
  const bool chunks = settings_.kind == OutputKind::kJson;
  serviceSettings.targetCharset = chunks ? uint32_t{SX_CHARSET_UTF8} : settings_.module.targetCharset;
  serviceSettings.memoryLimit = settings_.memoryLimit;
  serviceSettings.inflationBudget = settings_.inflationBudget;
  // Counted before OpenJobsFillTheCores is asked, so the job includes itself. counted_ keeps a
  // repeated Begin from counting twice.
  if (!counted_) ++gOpenJobs;
  counted_ = true;
  serviceSettings.readerThreads = settings_.readerThreads;
  // 0 means no number was asked for; an explicit one stands even when the cores are busy.
  if (serviceSettings.readerThreads == 0 && OpenJobsFillTheCores()) serviceSettings.readerThreads = 1;
  serviceSettings.cancel = settings_.cancel;
  services_ = std::make_unique<HostServices>(std::move(serviceSettings));
  constexpr uint64_t kLeastImageBudget = uint64_t{1} << 30;
  // Clears the write error and the file list that an earlier job may have left.
  imageReport_ = {};
  imageFiles_.clear();
  imageReport_.written = ImageWritten;
  // The module's side keeps pointers to imageFiles_, imageReport_ and the session itself, so the
  // session must not change its address while a job is open.
  imageReport_.context = &imageFiles_;
  // Without a budget of its own, a 10 MiB document gets 1 GiB, since 20 times its size is only 200
  // MiB; one of 100 MiB gets 2000 MiB.
  imageReport_.byteBudget = settings_.imageByteBudget
                                ? settings_.imageByteBudget
                                : std::max(kLeastImageBudget, 20 * input_.inputStream().size());
  records_ = std::make_unique<JobRecords>(settings_.module, imageDir, imagePrefix, &imageReport_);
  // The table holds a bare pointer into records_, so records_ must live as long as the job.
  services_->table()[SX_HOST_READER_SETTINGS] = reinterpret_cast<sx_word>(records_->readerSettings());
  if (chunks) {
    // Chunks are Markdown whose converter also tells the host each block's text.
    records_->options()[SX_OPT_CHUNK_EVENTS] = 1;
    records_->options()[SX_OPT_TARGET_CHARSET] = SX_CHARSET_UTF8;
  }
  // Registered before the job exists, because CreateJob is given the handle and HostNotify and may
  // use them from then on.
  handle_ = Registry().Add(this);

  int32_t code = 0;
  job_ = Op<SxCreateJobFn>(SX_SLOT_CREATE_JOB)(handle_, services_->context(), &code, HostNotify);
  if (!job_) return {FailureKind::kOutOfMemory, "out of memory"};

  const int32_t kind = mode == Mode::kRawTokens ? SX_OUTPUT_RAW3 : JobOutputKind(settings_.kind);
  const bool begun = Op<SxBeginJobFn>(SX_SLOT_BEGIN_JOB)(job_, input_.stream(), input_.identity(), kind,
                                                         records_->options(), records_->settings(), &code);
  // The spool is made in the first pass: the module holds its own descriptor now.
  services_->CloseUnnamedFiles();
  if (!begun) {
    // The reader is asked for its own code only when the module blames the input. readerCode_
    // takes that code first, else the module's if it lies above SX_ERR_NO_READER, else 0.
    const int32_t reason = code == SX_ERR_INPUT ? ReaderLastError() : 0;
    errorCode_ = code;
    readerCode_ = reason != 0 ? reason : code > SX_ERR_NO_READER ? code : 0;
    // Tested before the cause is worked out: a cancel makes the next read fail, which would
    // otherwise pass for a bad input.
    if (cancelled()) return {FailureKind::kCancelled, "cancelled"};
    Failure failure = FailedBegin(code, reason, services_->allocator().stats().failures);
    if (failure.kind == FailureKind::kInstallation && !services_->diagnostics().empty()) {
      failure.message += ": " + services_->diagnostics().back();
    }
    return failure;
  }
  // BeginJob can report success although an allocation failed on the way; such a document may be
  // incomplete and is refused.
  if (Failure failure = LostToMemory()) return failure;
  // Later reads no longer count as progress, but the observer stays in place so that a cancel
  // still stops them.
  FollowReads(0);
  // Reported explicitly, since a reader need not read all bytes of the file and the observer may
  // have stopped short of 1.
  if (settings_.readProgress) settings_.readProgress(1.0);
  if (mode == Mode::kRawTokens) return {};
  info_ = {ReaderProperty("title"), ReaderProperty("author"), ReaderProperty("created"),
           ReaderProperty("modified"), ReaderProperty("language")};
  readerNotice_ = ReaderProperty("notice");
  return ReadSections();
}

std::string JobSession::ReaderProperty(const char *name) {
  std::array<char, 4096> value{};  // more than a reader keeps of a property
  SxProperty request{name, value.data(), static_cast<int32_t>(value.size()), 1};
  Op<SxPassToReaderFn>(SX_SLOT_PASS_TO_READER)(job_, reinterpret_cast<intptr_t>(&request), SX_PASS_PROPERTY);
  // A property the reader does not deliver and an empty one both come back as "".
  return request.result == 0 ? std::string(value.data()) : std::string();
}

// The module reports no progress while it reads the document, so the host
// follows the reader through the input stream: the bytes read of the file's
// size (0 once the job has begun: no more reports), reported when they reach
// the next thousandth. A cancelled job fails its next read.
void JobSession::FollowReads(uint64_t size) {
  if (!settings_.readProgress && !settings_.cancel) return;
  // The observer keeps shown from one read to the next, hence mutable. Returning false is what
  // makes the read fail.
  input_.inputStream().ObserveReads([this, size, shown = uint64_t{0}](uint64_t bytesRead) mutable {
    if (cancelled()) return false;
    if (size == 0) return true;
    // For 5000 bytes, 12 read give 2 and are reported as 0.002; at 14 it is still 2 and nothing is
    // sent, at 15 it is 3. The minimum holds the value at 1000 when parts of the file are read
    // more than once.
    const uint64_t thousandths = std::min(bytesRead, size) * 1000 / size;
    if (settings_.readProgress && thousandths > shown) {
      shown = thousandths;
      settings_.readProgress(static_cast<double>(thousandths) / 1000);
    }
    return true;
  });
}

// Copies the module's section table into sections_ and works out what it lacks: levels, end
// anchors and the total for progress. A document without sections is no failure and leaves nothing
// to render.
Failure JobSession::ReadSections() {
  std::array<sx_word, SX_SECTION_TABLE_WORDS> record{};
  Op<SxGetSectionTableFn>(SX_SLOT_GET_SECTION_TABLE)(job_, record.data());
  const int32_t count = static_cast<int32_t>(record[SX_SECTION_TABLE_COUNT]);
  const auto *entries = reinterpret_cast<const SectionEntry *>(record[SX_SECTION_TABLE_ARRAY]);
  if (count <= 0 || !entries) return {};

  auto select = Op<SxSelectSectionFn>(SX_SLOT_SELECT_SECTION);
  // Selects without an output stream, only to look at the state; an anchor that cannot be selected
  // has level 0.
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
    SectionInfo &section = sections_[i];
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
  // Ranges are half open: sections starting at 0, 4 and 9 give 0 to 3 and 4 to 8, and the last
  // one's end is searched for below.
  for (int32_t i = 0; i + 1 < count; ++i) sections_[i].endAnchor = sections_[i + 1].anchor;
  // The last section runs to the end anchor, the first that cannot be selected.
  int32_t end = sections_.back().anchor;
  while (select(job_, end, nullptr, 0, 0)) ++end;
  sections_.back().endAnchor = end;
  // Anchors count from 0, so the end anchor is also their number. The 1 keeps the progress
  // division from dividing by zero.
  anchorTotal_ = end > 0 ? end : 1;
  // Needs the end anchors, and must come before the heading ids, which are proposed from the final
  // list of sections.
  SplitOpeningText(entries[0], sections_);
  if (sections_.front().part != SectionInfo::Part::kWhole) ++anchorTotal_;  // the first anchor, twice
  proposedIds_ = ProposeHeadingIds(sections_);
  return {};
}

// The body comes first because rendering it is what makes the converter note which kinds of notes
// are referenced.
Failure JobSession::Render(const SectionInfo &section, OutputSink &out) {
  if (Failure failure = RenderBody(section, out)) return failure;
  return RenderNotes(section, out);
}

// Makes progress run from 0 to 1 over this section alone: anchors 4 to 8 give a total of 5. An
// empty range counts as 1, since the total is a divisor.
void JobSession::RestartProgress(const SectionInfo &section) {
  anchorsDone_ = 0;
  anchorTotal_ = section.endAnchor > section.anchor ? section.endAnchor - section.anchor : 1;
}

Failure JobSession::RenderBody(const SectionInfo &section, OutputSink &out) {
  // Remembered for Notify, which hands this stream to the module, and for RenderFailure, which
  // looks there for a write error.
  current_ = &out;
  // An error code left by an earlier rendering must not decide what a failure in this one is
  // called.
  services_->table()[SX_HOST_ERROR_CODE] = 0;
  // Resets the converter's record of the note references it rendered, which
  // a failed rendering may have left behind.
  Op<SxPassToConverterFn>(SX_SLOT_PASS_TO_CONVERTER)(job_, 0);
  for (int32_t anchor = section.anchor; anchor < section.endAnchor; ++anchor) {
    if (cancelled()) return {FailureKind::kCancelled, "cancelled"};
    const auto proposed = proposedIds_.find(anchor);
    // Called for anchors without a proposal too, with an empty one, so that the previous anchor's
    // id cannot be taken for this one.
    services_->ProposeHeadingId(proposed == proposedIds_.end() ? std::string() : proposed->second);
    if (Failure failure = RenderAnchor(section, anchor, out)) return failure;
    // Fetched right after the anchor, before the next proposal. Anchors that produced no id get no
    // entry.
    if (std::string id = services_->TakeHeadingId(); !id.empty()) headingIds_[anchor] = std::move(id);
    ++anchorsDone_;
    if (settings_.progress) settings_.progress(static_cast<double>(anchorsDone_) / anchorTotal_);
  }
  if (cancelled()) return {FailureKind::kCancelled, "cancelled"};
  // All anchors can render and still leave an image or output that could not be written, or an
  // allocation that failed, so these are checked before success is reported.
  if (imageReport_.writeError) return ImageFailure();
  if (Failure failure = OutputFailure(out)) return failure;
  return LostToMemory();
}

Failure JobSession::OutputFailure(const OutputSink &out) const {
  if (!out.failed()) return {};
  return {FailureKind::kOutput, std::string("cannot write the output: ") + std::strerror(out.error())};
}

Failure JobSession::ImageFailure() const {
  return {FailureKind::kOutput,
          std::string("cannot write an image: ") + std::strerror(imageReport_.writeError)};
}

// The count is not reset between sections: after one failed allocation, later renderings of the
// same job fail as well.
Failure JobSession::LostToMemory() const {
  return host::LostToMemory(services_->allocator().stats().failures);
}

Failure JobSession::RenderAnchor(const SectionInfo &section, int32_t anchor, OutputSink &out) {
  SectionRenderState *state =
      Op<SxSelectSectionFn>(SX_SLOT_SELECT_SECTION)(job_, anchor, out.object(), 0, kProgressTotal);
  if (!state) return {FailureKind::kInternal, "the module cannot select anchor " + std::to_string(anchor)};
  // Only the first anchor of a section can be shared between two parts, so the others are rendered
  // whole.
  if (anchor == section.anchor) LimitToPart(section, *state);
  auto renderNext = Op<SxRenderNextFn>(SX_SLOT_RENDER_NEXT);
  int32_t done = 0;
  for (int pieces = 0; !done; ++pieces) {
    if (cancelled()) return {FailureKind::kCancelled, "cancelled"};
    // The limit of 16777216 pieces ends a loop in which the module keeps succeeding but never sets
    // done.
    if (pieces == kMaxPiecesPerAnchor || !renderNext(job_, state, &done)) return RenderFailure();
  }
  return {};
}

// The module says only that it failed, so the cause is searched for in order: a cancel first, as
// it makes other things fail, then memory, images and the output. What is left is an internal
// error.
Failure JobSession::RenderFailure() {
  if (cancelled() || services_->errorCode() == SX_ERR_CANCELLED)
    return {FailureKind::kCancelled, "cancelled"};
  if (services_->allocator().stats().failures > 0) return {FailureKind::kOutOfMemory, "out of memory"};
  if (imageReport_.writeError) return ImageFailure();
  if (current_) {
    if (Failure failure = OutputFailure(*current_)) return failure;
  }
  return {FailureKind::kInternal, "rendering failed in the converter"};
}

Failure JobSession::RenderNotes(const SectionInfo &section, OutputSink &out) {
  // The answer is a set of bits, one for each kind of note referenced, and the call clears the
  // record. It can therefore be fetched only once per body.
  const auto rendered = static_cast<uint32_t>(Op<SxPassToConverterFn>(SX_SLOT_PASS_TO_CONVERTER)(job_, 0));
  return RenderNoteKinds(section, out, rendered);
}

Failure JobSession::RenderNoteKinds(const SectionInfo &section, OutputSink &out, uint32_t rendered) {
  // Set again, because the notes may go to another sink than the body.
  current_ = &out;
  auto writeNotes = Op<SxWriteNotesFn>(SX_SLOT_WRITE_NOTES);
  struct NoteMode {
    uint32_t kind;
    int32_t mode;
    bool everyAnchor;  // references match their anchor exactly
  };
  static constexpr NoteMode kModes[] = {
      {kFootnotes, 0, false}, {kEndnotes, 1, false}, {kReferences, 2, true}, {kComments, 3, true}};
  // WriteNotes answers 0 for a failed read and for notes it did not find
  // alike; a read that failed has left the reader a new error code.
  const int32_t errorBefore = ReaderLastError();
  auto write = [&](int32_t key, int32_t mode) {
    writeNotes(job_, out.object(), key, mode);
    return ReaderLastError() == errorBefore;
  };
  for (const NoteMode &mode : kModes) {
    // A kind without references is skipped before its opening text is written, so no empty block
    // appears.
    if (!(rendered & mode.kind)) continue;
    out.Write(FromUtf8(FileWrapper::NotesOpen(settings_.kind, mode.kind)));
    bool written = true;
    if (mode.everyAnchor) {
      // For anchors 4 to 8 this makes five calls, one per key; footnotes and endnotes need a
      // single call for the section.
      for (int32_t key = section.anchor; key < section.endAnchor && written && !cancelled(); ++key)
        written = write(key, mode.mode);
    } else {
      // A noteAnchor of 0 or more replaces the section's own anchor as the key; a negative one
      // means there is none.
      written = write(section.noteAnchor >= 0 ? section.noteAnchor : section.anchor, mode.mode);
    }
    // A cancel fails the reader's next read, which ends the notes early.
    if (cancelled()) return {FailureKind::kCancelled, "cancelled"};
    // Leaves the block unclosed: the caller gets a failure and the output is incomplete anyway.
    if (!written) return NotesFailure(ReaderLastError());
    out.Write(FromUtf8(FileWrapper::NotesClose(settings_.kind)));
  }
  if (imageReport_.writeError) return ImageFailure();
  if (Failure failure = OutputFailure(out)) return failure;
  return LostToMemory();
}

int32_t JobSession::ReaderLastError() {
  int32_t code = 0;
  // The address of code travels as an integer, and the reader writes its error there; 0 means it
  // has none.
  Op<SxPassToReaderFn>(SX_SLOT_PASS_TO_READER)(job_, reinterpret_cast<intptr_t>(&code), SX_PASS_LAST_ERROR);
  return code;
}

Failure JobSession::NotesFailure(int32_t readerCode) const {
  // Looked at first, since a failed allocation can show up as a failed read.
  if (Failure memory = LostToMemory()) return memory;
  Failure failure = ReaderFailure(readerCode);
  failure.message = "the notes cannot be written: " + failure.message;
  return failure;
}

// Copies the entries and their ids, so the result does not depend on the module's table. Without a
// job, or when the call fails, the list is empty.
std::vector<LinkTarget> JobSession::Links() {
  std::array<sx_word, 2> table{};
  std::vector<LinkTarget> links;
  if (!job_ || !Op<SxGetLinkTableFn>(SX_SLOT_GET_LINK_TABLE)(job_, table.data(), 0)) return links;
  const auto count = static_cast<int32_t>(table[0]);
  const auto *entries = reinterpret_cast<const LinkTargetEntry *>(table[1]);
  for (int32_t i = 0; i < count && entries; ++i) {
    LinkTarget &link = links.emplace_back();
    link.sectionAnchor = entries[i].sectionAnchor;
    link.headingAnchor = entries[i].headingAnchor;
    if (entries[i].ids && entries[i].idCount > 0)
      link.ids.assign(entries[i].ids, entries[i].ids + entries[i].idCount);
  }
  return links;
}

std::vector<NameItem> JobSession::Names() {
  std::array<sx_word, 2> list{};
  auto getNames = Op<SxGetNameListFn>(SX_SLOT_GET_NAME_LIST);
  std::vector<NameItem> names;
  if (!job_ || !getNames(job_, list.data(), 0)) return names;
  const auto count = static_cast<int32_t>(list[0]);
  const auto *entries = reinterpret_cast<const NameEntry *>(list[1]);
  for (int32_t i = 0; i < count && entries; ++i) {
    // An entry without text is kept with an empty name, so its id is not lost.
    names.push_back({entries[i].nameId, entries[i].text ? ToUtf8(entries[i].text) : std::string()});
  }
  // The array is the host's until given back.
  getNames(job_, list.data(), 1);
  return names;
}

// Passes the raw chunks to consume in the order the reader delivers them, until the reader sets
// end. The last call may bring data and end together; that data is still consumed.
Failure JobSession::ReadRaw(const std::function<void(const uint8_t *, size_t)> &consume) {
  auto readRaw = Op<SxReadRawChunkFn>(SX_SLOT_READ_RAW_CHUNK);
  int emptyChunks = 0;
  for (int32_t end = 0; !end;) {
    if (cancelled()) return {FailureKind::kCancelled, "cancelled"};
    const uint8_t *data = nullptr;
    int32_t length = 0;
    if (!readRaw(job_, &data, &length, &end)) {
      const int32_t reason = ReaderLastError();
      return reason ? ReaderFailure(reason)
                    : Failure{FailureKind::kDamaged, "the document is damaged: a read failed"};
    }
    if (length > 0 && data) {
      consume(data, static_cast<size_t>(length));
      // Only empty chunks in a row count towards the limit.
      emptyChunks = 0;
    } else if (!end && ++emptyChunks == kMaxEmptyChunks) {
      return {FailureKind::kInternal, "the reader delivers nothing and does not end"};
    }
  }
  return {};
}

// Answers the module's callbacks. For a progress report 0 means stop and 1 go on; for the output
// stream the answer is its address, or 0 before a rendering has set one.
intptr_t JobSession::Notify(int32_t code, intptr_t value) {
  switch (code) {
    case SX_NOTIFY_OUTPUT_STREAM:
      return current_ ? reinterpret_cast<intptr_t>(current_->object()) : 0;
    case SX_NOTIFY_PROGRESS:
      if (cancelled()) return 0;
      if (settings_.progress) {
        const double within = value < 0                ? 0.0
                              : value > kProgressTotal ? 1.0
                                                       : static_cast<double>(value) / kProgressTotal;
        // With 3 of 10 anchors done and a value of 50, this reports (3 + 0.5) / 10 = 0.35. Values
        // outside 0 to 100 were clamped above, so one anchor cannot count for more than its share.
        settings_.progress((anchorsDone_ + within) / anchorTotal_);
      }
      // The progress callback may have cancelled.
      return cancelled() ? 0 : 1;
    // Codes not handled here are answered with 1, not with the 0 that stands for a stop.
    default:
      return 1;
  }
}

std::string JobSession::ToUtf8(std::string_view text) {
  // Before the first Begin there are no services, and the conversion gets a null transcoder.
  return OutputToUtf8(services_ ? &services_->transcoder() : nullptr, settings_.module.targetCharset, text);
}

std::string JobSession::FromUtf8(std::string_view text) {
  return Utf8ToOutput(services_ ? &services_->transcoder() : nullptr, settings_.module.targetCharset, text);
}

std::string JobSession::CharsetLabel() const {
  const Charset *charset = FindCharset(settings_.module.targetCharset);
  // A charset missing from the list is labelled UTF-8.
  return charset ? charset->label : "UTF-8";
}

}  // namespace sectex::host
