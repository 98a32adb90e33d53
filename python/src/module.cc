// sectex._sectex: the extension module behind the sectex package. Every call
// into the export module runs with the GIL released, so that threads convert
// documents side by side.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cancel_token.h"
#include "host/batch.h"
#include "host/chunk_output.h"
#include "host/conversion.h"
#include "host/export_module.h"
#include "host/job_session.h"
#include "host/memory_output.h"
#include "host/time_zone.h"
#include "host/version.h"
#include "image_folder.h"
#include "progress.h"
#include "settings.h"
#include "source.h"

namespace sectex::python {
namespace py = pybind11;

namespace {

using host::Failure;
using host::FailureKind;

// Heap blocks that closed documents' jobs left allocated.
std::atomic<uint64_t> gBlocksLeft{0};

// Raises the exception of sectex.errors for a failure.
[[noreturn]] void Raise(const Failure &failure, const std::string &path, int32_t code = 0,
                        int32_t readerCode = 0) {
  // Runs Python code, so the GIL must be held. error_for gives an exception instance, and setting
  // it with its own type keeps that very instance as what Python catches. The kind goes over as a
  // number, so the numbering of FailureKind is part of the interface with sectex.errors.
  py::object errorFor = py::module_::import("sectex.errors").attr("error_for");
  py::object error = errorFor(static_cast<int>(failure.kind), failure.message, code, readerCode, path);
  PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// The export module of a folder, loaded once per process: its table serves
// every job on every thread.
const host::ExportModule &LoadedModule(const std::string &directory) {
  // The map owns each module by pointer, so a returned reference stays valid while other folders
  // are added. The mutex is held during the load, so two threads that ask for the same folder get
  // one module.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<host::ExportModule>> modules;
  std::string error;
  {
    std::lock_guard lock(mutex);
    std::unique_ptr<host::ExportModule> &module = modules[directory];
    if (!module) module = host::ExportModule::Load(directory, error);
    if (module) return *module;
    // A failed load leaves no entry behind, and the next call for the folder tries again.
    modules.erase(directory);
  }
  // Raised after the block has released the mutex, since Raise runs Python code.
  Raise({FailureKind::kInstallation,
         error.empty() ? "cannot load the sectex modules from " + directory : error},
        "");
}

// Characters of UTF-8 text, counted as the host's output files count them.
uint64_t Characters(const std::string &text) {
  uint64_t count = 0;
  // Counts the bytes that are not continuation bytes (10xxxxxx): the two-byte character C3 A9
  // counts for its C3 and not for its A9, so it makes 1.
  for (unsigned char byte : text) count += (byte & 0xC0) != 0x80;
  return count;
}

// UTF-8 from the modules as a str; a broken sequence becomes U+FFFD rather
// than failing the whole document.
py::str Text(const std::string &utf8) {
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace"));
}

py::dict SectionDict(const host::SectionInfo &section) {
  py::list subsections;
  for (const host::SubSectionInfo &sub : section.subsections) {
    subsections.append(py::dict(py::arg("title") = Text(sub.title), py::arg("level") = sub.level,
                                py::arg("anchor") = sub.anchor));
  }
  py::dict entry(py::arg("number") = section.number, py::arg("title") = Text(section.title),
                 py::arg("level") = section.level, py::arg("anchor") = section.anchor,
                 py::arg("subsections") = subsections);
  entry["file"] = section.file.empty() ? py::object(py::none()) : py::object(py::str(section.file));
  entry["chars"] = section.file.empty() ? py::object(py::none()) : py::object(py::int_(section.characters));
  return entry;
}

py::list SectionList(const std::vector<host::SectionInfo> &sections) {
  py::list list;
  for (const host::SectionInfo &section : sections) list.append(SectionDict(section));
  return list;
}

// One open document: its job, used by one thread at a time.
class Job {
 public:
  Job(const py::object &source, const std::string &name, const std::string &kind, const py::dict &options,
      const std::string &moduleDir, py::object progress, std::shared_ptr<CancelToken> token)
      : source_(source, name),
        settings_(MakeSettings(kind, options, moduleDir)),
        progress_(std::move(progress), std::move(token)) {
    const host::ExportModule &module = LoadedModule(moduleDir);
    std::string error;
    if (!images_.Create(error)) Raise({FailureKind::kOutput, error}, source_.name());
    progress_.Install(settings_);
    session_ = std::make_unique<host::JobSession>(module, settings_);
    Failure failure = Run([&] {
      return session_->Begin(source_.input(), host::JobSession::Mode::kSections, images_.imageDir().c_str(),
                             ImageFolder::kPrefix);
    });
    // An exception from a constructor skips ~Job, so the session is ended here. The codes are read
    // first because Release destroys the session that holds them.
    if (failure) {
      const int32_t code = session_->errorCode(), readerCode = session_->readerCode();
      Release();
      Raise(failure, source_.name(), code, readerCode);
    }
  }
  ~Job() { Release(); }

  py::list Sections() {
    // The lambda returns the sections by value, so the copy is made under the lock and the Python
    // list is built afterwards, with the GIL back.
    return SectionList(Locked([&] { return session_->sections(); }));
  }

  // The body and the notes of section `number` (from 1), in the output
  // charset, and the characters of both as the section file counts them.
  py::tuple Render(int number) {
    host::MemoryOutput body, notes;
    bool known = true;
    Failure failure = Run([&] {
      const std::vector<host::SectionInfo> &sections = session_->sections();
      // The check reads the section list, so it runs under the lock and its result leaves through
      // known. With 3 sections, number 3 takes sections[2], while 0 and 4 end in IndexError.
      known = number >= 1 && static_cast<size_t>(number) <= sections.size();
      if (!known) return Failure{};
      const host::SectionInfo &section = sections[number - 1];
      session_->RestartProgress(section);
      Failure rendered = session_->RenderBody(section, body);
      // Body and notes are rendered under one hold of the lock, so no other thread's rendering can
      // fall between them; a failed body skips the notes.
      return rendered ? rendered : session_->RenderNotes(section, notes);
    });
    if (!known) throw py::index_error("no section " + std::to_string(number));
    if (failure) Raise(failure, source_.name());
    const uint64_t characters = Characters(body.text()) + Characters(notes.text());
    // Bytes rather than str, because the text is in the output charset; Decode turns such bytes
    // into a str.
    return py::make_tuple(py::bytes(body.text()), py::bytes(notes.text()), characters);
  }

  // The JSON lines of the document's chunks (a job of kind json).
  py::str Chunks(uint64_t maxChars) {
    host::MemoryOutput out;
    Failure failure = Run([&] {
      // A copy, so that the chunk size holds for this call only. It carries along the cancel
      // pointer and progress function that Install set.
      host::JobSettings settings = settings_;
      settings.maxChunkChars = maxChars;
      const host::ChunkDocument document = host::ChunkDocumentOf(source_.input(), session_->info());
      return host::WriteChunks(*session_, settings, document, out);
    });
    if (failure) Raise(failure, source_.name());
    return Text(out.text());
  }

  py::str Decode(const py::bytes &bytes) {
    std::string text(bytes);
    return Text(Locked([&] { return session_->ToUtf8(text); }));
  }

  py::list Links() {
    py::list list;
    // Locked returns the links by value and the loop keeps that temporary alive. By then the lock
    // is free and the GIL is held again, as building Python objects needs.
    for (const host::LinkTarget &link : Locked([&] { return session_->Links(); })) {
      list.append(py::dict(py::arg("section_anchor") = link.sectionAnchor,
                           py::arg("heading_anchor") = link.headingAnchor, py::arg("ids") = link.ids));
    }
    return list;
  }

  py::list Names() {
    py::list list;
    for (const host::NameItem &name : Locked([&] { return session_->Names(); })) {
      list.append(py::dict(py::arg("id") = name.id, py::arg("text") = Text(name.text)));
    }
    return list;
  }

  std::string CharsetLabel() {
    return Locked([&] { return session_->CharsetLabel(); });
  }

  // The folder that the image references of rendered sections
  // ("images/NAME") are relative to; it goes with the document.
  std::string ImageRoot() const { return images_.root().string(); }

  // Waits for an operation that another thread is running, then destroys the session. A second
  // Close finds none and does nothing. The image folder stays until the Job itself is destroyed.
  void Close() {
    RefuseReentry();
    py::gil_scoped_release nogil;
    Owner owner(*this);
    EndSession();
  }

 private:
  // Runs fn without the GIL, one thread at a time: the job and its services
  // (the transcoder's descriptors among them) serve one thread at a time.
  template <typename Fn>
  auto Locked(Fn fn) -> decltype(fn()) {
    RefuseReentry();
    // The GIL is given up before the wait for the mutex. A thread that waited with the GIL would
    // block the holder's progress callback, which needs the GIL, and neither could go on. On the
    // way out Owner is destroyed first, so the mutex is free before the GIL is taken back.
    py::gil_scoped_release nogil;
    Owner owner(*this);
    // Checked under the lock, as Close may have run during the wait. py::value_error is a plain
    // C++ exception, so it can be thrown without the GIL.
    if (!session_) throw py::value_error("the document is closed");
    return fn();
  }

  // The lock, and the thread that holds it: a progress callback that calls
  // its own document would wait for itself.
  struct Owner {
    // The id is set once the mutex is held and cleared before the lock member releases it, so a
    // thread cannot wipe the id of the next holder.
    explicit Owner(Job &job) : job(job), lock(job.mutex_) { job.owner_ = std::this_thread::get_id(); }
    ~Owner() { job.owner_ = std::thread::id(); }
    Job &job;
    std::lock_guard<std::mutex> lock;
  };
  void RefuseReentry() const {
    // Read without the mutex: owner_ equals the caller's id only if the caller set it, so a change
    // made meanwhile by another thread does not alter the answer.
    if (owner_ == std::this_thread::get_id()) {
      throw py::value_error("a progress callback cannot use the document it reports on");
    }
  }

  // Runs fn as Locked does, with progress reports, then raises what Python
  // code raised in the progress callback.
  template <typename Fn>
  Failure Run(Fn fn) {
    Failure failure;
    // Declared outside the block that runs without the GIL, because the exception holds Python
    // references and is thrown and destroyed once the GIL is back.
    std::optional<py::error_already_set> pending;
    bool open = true;
    RefuseReentry();
    {
      py::gil_scoped_release nogil;
      Owner owner(*this);
      // Start comes after the lock because the operations of this job share progress_, and it has
      // to run on the thread that does the work.
      progress_.Start();
      open = session_ != nullptr;
      if (open) failure = fn();
      pending = progress_.TakePending();
    }
    // Report cancels the job when it stores an exception, so the failure may be no more than the
    // result of that; the exception is the cause and goes first.
    if (pending) throw *pending;
    if (!open) throw py::value_error("the document is closed");
    return failure;
  }

  // Takes no lock: it is called from the constructor and the destructor, when no other call can be
  // using the object. The GIL must be held on entry.
  void Release() {
    py::gil_scoped_release nogil;
    EndSession();
  }

  // Destroys the job and counts what it left allocated.
  void EndSession() {
    if (!session_) return;
    // End comes before the count, so that liveBlocks shows what the job left behind, and reset
    // comes last because the services are reached through the session. With session_ then null, a
    // job is counted once.
    session_->End();
    if (host::HostServices *services = session_->services())
      gBlocksLeft += services->allocator().stats().liveBlocks;
    session_.reset();
  }

  // The order matters when the constructor throws: members are destroyed from the last up, so the
  // session goes before the image folder, the Progress and the settings that point to it.
  Source source_;
  host::JobSettings settings_;
  Progress progress_;
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_;
  ImageFolder images_;
  std::unique_ptr<host::JobSession> session_;
};

// Bytes of every file under a folder.
uint64_t FolderBytes(const std::filesystem::path &folder) {
  uint64_t bytes = 0;
  std::error_code error;
  // The error_code forms end the walk on an unreadable folder instead of throwing. Folders
  // themselves add nothing: files of 100 and 250 bytes, one of them in a subfolder, give 350.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error)) bytes += it->file_size(error);
  }
  return bytes;
}

// What `sectex convert INPUT -o OUTDIR` does for one document: its sections
// and the bytes of the folder.
py::tuple ConvertToDirectory(const py::object &document, const std::string &name, const std::string &outDir,
                             const std::string &kind, const py::dict &options, const std::string &moduleDir,
                             py::object callback, std::shared_ptr<CancelToken> token,
                             uint32_t readerThreads) {
  const Source source(document, name);
  host::JobSettings settings = MakeSettings(kind, options, moduleDir);
  settings.readerThreads = readerThreads;
  const host::ExportModule &module = LoadedModule(moduleDir);
  Progress progress(std::move(callback), std::move(token));
  progress.Install(settings);
  // Start notes whether it runs on the main thread, so it is called on the thread that makes the
  // conversion call below.
  progress.Start();
  host::ConversionReport report;
  uint64_t bytes = 0;
  {
    py::gil_scoped_release nogil;
    report = host::ConvertToDirectory(module, settings, source.input(), outDir);
    if (!report.failure) bytes = FolderBytes(outDir);
  }
  if (auto pending = progress.TakePending()) throw *pending;
  if (report.failure) Raise(report.failure, source.name());
  return py::make_tuple(SectionList(report.sections), bytes);
}

// What `sectex toc INPUT` reads.
py::list ReadSectionTree(const py::object &document, const std::string &name, const py::dict &options,
                         const std::string &moduleDir) {
  const Source source(document, name);
  host::JobSettings settings = MakeSettings("text", options, moduleDir);
  const host::ExportModule &module = LoadedModule(moduleDir);
  host::ConversionReport report;
  {
    py::gil_scoped_release nogil;
    report = host::ReadSectionTree(module, settings, source.input());
  }
  if (report.failure) Raise(report.failure, source.name());
  return SectionList(report.sections);
}

}  // namespace
}  // namespace sectex::python

PYBIND11_MODULE(_sectex, m) {
  namespace py = pybind11;
  using namespace sectex::python;
  m.doc() = "The extension module of sectex; use the sectex package.";
  m.attr("version") = sectex::host::kVersion;
  // Takes the importing thread for the main one; Progress later compares against it to decide
  // whether to look for signals.
  RememberMainThread();
  // At import, before the conversions' threads: see PinLocalTimeZone.
  sectex::host::PinLocalTimeZone();

  py::class_<CancelToken, std::shared_ptr<CancelToken>>(
      m, "CancelToken", "Cancels the conversions that use it, from any thread.")
      .def(py::init<>())
      .def("set", &CancelToken::Set, py::call_guard<py::gil_scoped_release>(),
           "Cancels every conversion that uses the token, now and until clear().")
      .def("clear", &CancelToken::Clear, "Lets conversions that use the token run again.")
      .def("is_set", &CancelToken::IsSet);

  py::class_<Job>(m, "Job")
      .def(py::init<const py::object &, const std::string &, const std::string &, const py::dict &,
                    const std::string &, py::object, std::shared_ptr<CancelToken>>(),
           py::arg("source"), py::arg("name"), py::arg("kind"), py::arg("options"), py::arg("module_dir"),
           py::arg("progress"), py::arg("cancel"))
      .def("sections", &Job::Sections)
      .def("render", &Job::Render, py::arg("number"))
      .def("decode", &Job::Decode, py::arg("data"))
      .def("chunks", &Job::Chunks, py::arg("max_chars"))
      .def("links", &Job::Links)
      .def("names", &Job::Names)
      .def("charset_label", &Job::CharsetLabel)
      .def("image_root", &Job::ImageRoot)
      .def("close", &Job::Close);

  m.def("convert_to_directory", &ConvertToDirectory, py::arg("source"), py::arg("name"), py::arg("outdir"),
        py::arg("kind"), py::arg("options"), py::arg("module_dir"), py::arg("progress"), py::arg("cancel"),
        py::arg("reader_threads") = 0);
  // The settings are dropped; what counts is whether MakeSettings raises: ValueError for a bad
  // kind or value, TypeError for an unknown keyword.
  m.def(
      "check_options",
      [](const std::string &kind, const py::dict &options) { MakeSettings(kind, options, std::string()); },
      py::arg("kind"), py::arg("options"), "Raises ValueError for options that the command would refuse.");
  m.def("option_table", &OptionTable, "The options of the host's option table, in its order.");
  m.def(
      "blocks_left_by_jobs", [] { return gBlocksLeft.load(); },
      "Heap blocks that closed documents left allocated: 0 unless a module leaks.");
  m.def("read_section_tree", &ReadSectionTree, py::arg("source"), py::arg("name"), py::arg("options"),
        py::arg("module_dir"));
  m.def(
      "batch_folder_names",
      [](const std::vector<std::string> &paths) {
        return sectex::host::BatchFolderNames(std::vector<std::filesystem::path>(paths.begin(), paths.end()));
      },
      py::arg("paths"), "The folder names that `sectex convert` gives several documents.");
  m.def(
      "mark_complete",
      [](const std::string &input, const std::string &folder) {
        std::string error;
        if (!sectex::host::MarkComplete(input, folder, error)) Raise({FailureKind::kOutput, error}, input);
      },
      py::arg("input"), py::arg("folder"),
      "Marks a written folder complete for its input as `sectex convert` does in a batch.");
  m.def(
      "is_complete",
      [](const std::string &input, const std::string &folder) {
        return sectex::host::IsComplete(input, folder);
      },
      py::arg("input"), py::arg("folder"),
      "Whether the folder holds the complete marker of the input as it is now.");
  m.def(
      "default_module_directory", [] { return sectex::host::DefaultModuleDirectory().string(); },
      "Where the host looks for its modules by itself: beside the extension or the installed ones.");
#ifdef SECTEX_BUILD_MODULE_DIR
  // Set in either build, so that Python code can test for None instead of a missing attribute.
  m.attr("build_module_directory") = SECTEX_BUILD_MODULE_DIR;
#else
  m.attr("build_module_directory") = py::none();
#endif
}
