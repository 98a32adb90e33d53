// Section files, the table of contents and single-file output.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/chunk_output.h"
#include "host/conversion.h"
#include "host/escape.h"
#include "host/file_streams.h"
#include "host/navigation.h"
#include "host/split_sections.h"
#include "host/staging.h"
#include "host/tidy_title.h"
#include "slug/heading_slug.h"

namespace sectex::host {
namespace {

namespace fs = std::filesystem;

constexpr const char *kImageFolder = "images";
// Names the same folder as kImageFolder, with the slash that image names in the report need, so
// the two change together.
constexpr const char *kImagePrefix = "images/";
constexpr const char *kChunkFile = "chunks.jsonl";

std::string SectionFileName(const SectionInfo &section, size_t count, OutputKind kind) {
  // Numbers are padded so that the names sort in section order: three digits up to 999 files, then
  // as many digits as the count has. Section 7 of 12 is section-007, section 7 of 1200 is
  // section-0007.
  const int width = count >= 1000 ? static_cast<int>(std::to_string(count).size()) : 3;
  char number[32];
  std::snprintf(number, sizeof(number), "%0*d", width, section.number);
  return std::string("section-") + number + FileExtension(kind);
}

// A section without a title is shown by its number, such as Section 4. The XML index and
// sections.json keep the empty title instead.
std::string DisplayTitle(const std::string &title, int32_t number) {
  return title.empty() ? "Section " + std::to_string(number) : title;
}

// The first section title, else the document's file name without extension,
// else "document" (standard input, memory).

std::string IndentOf(int32_t level) { return std::string(level > 1 ? 2 * (level - 1) : 0, ' '); }

// The table of contents, in UTF-8: the document's title, links to the
// section files, with the sub-sections of each.
std::string IndexText(const std::string &title, const std::vector<SectionInfo> &sections,
                      const std::map<int32_t, std::string> &headingIds, OutputKind kind) {
  std::string text;
  switch (kind) {
    case OutputKind::kText:
      // Plain text is not escaped. Each level below the first indents by two spaces, so a level 3
      // heading gets four.
      for (const SectionInfo &section : sections) {
        text += IndentOf(section.level) + DisplayTitle(section.title, section.number) + "  (" + section.file +
                ")\n";
        for (const SubSectionInfo &sub : section.subsections) text += IndentOf(sub.level) + sub.title + "\n";
      }
      break;
    case OutputKind::kHtml:
      text += "<h1>" + EscapeMarkup(title) + "</h1>\n<nav>\n<ol class=\"toc\">\n";
      for (const SectionInfo &section : sections) {
        text += "<li><a href=\"" + EscapeMarkup(section.file) + "\">" +
                EscapeMarkup(DisplayTitle(section.title, section.number)) + "</a>";
        if (!section.subsections.empty()) {
          text += "\n<ul>\n";
          for (const SubSectionInfo &sub : section.subsections) {
            // A sub-section links to its heading inside the section's file.
            const auto id = headingIds.find(sub.anchor);
            const std::string title = EscapeMarkup(sub.title);
            // A heading without an entry in headingIds has nothing to link to, so its title stands
            // alone. The level goes into the class because sub-sections of different depths share
            // one flat list.
            text += "<li class=\"level-" + std::to_string(sub.level) + "\">" +
                    (id == headingIds.end()
                         ? title
                         : "<a href=\"" + EscapeMarkup(section.file + "#" + slug::FragmentOf(id->second)) +
                               "\">" + title + "</a>") +
                    "</li>\n";
          }
          text += "</ul>\n";
        }
        text += "</li>\n";
      }
      text += "</ol>\n</nav>";
      break;
    case OutputKind::kMarkdown: {
      // A nested list item may go one level deeper than the one before it,
      // no further: more indent would make it code.
      text += "# " + EscapeMarkdownText(title) + "\n\n";
      // Starts at -1 so that the first item lands at depth 0 whatever its level.
      int depth = -1;
      auto item = [&](int level, const std::string &line) {
        // Levels 1, 3, 4, 2 give depths 0, 1, 2, 1: a skipped level moves in by one step only,
        // while a step back out may be larger. A level below 1 counts as 1, which keeps the depth
        // from going negative.
        depth = std::min(std::max(level, 1) - 1, depth + 1);
        text += std::string(2 * static_cast<size_t>(depth), ' ') + "- " + line + "\n";
      };
      for (const SectionInfo &section : sections) {
        item(section.level, "[" + EscapeMarkdownText(DisplayTitle(section.title, section.number)) + "](" +
                                section.file + ")");
        for (const SubSectionInfo &sub : section.subsections) item(sub.level, EscapeMarkdownText(sub.title));
      }
      break;
    }
    case OutputKind::kXml:
      // Entries carry the raw title, and anchor is the same key that headingIds uses. An entry
      // without sub-sections closes itself; the others wrap theirs.
      for (const SectionInfo &section : sections) {
        text += "<entry number=\"" + std::to_string(section.number) + "\" level=\"" +
                std::to_string(section.level) + "\" file=\"" + EscapeMarkup(section.file) + "\" title=\"" +
                EscapeMarkup(section.title) + "\"";
        if (section.subsections.empty()) {
          text += "/>\n";
          continue;
        }
        text += ">\n";
        for (const SubSectionInfo &sub : section.subsections) {
          text += "<subsection level=\"" + std::to_string(sub.level) + "\" anchor=\"" +
                  std::to_string(sub.anchor) + "\" title=\"" + EscapeMarkup(sub.title) + "\"/>\n";
        }
        text += "</entry>\n";
      }
      break;
    case OutputKind::kJson:  // chunks.jsonl stands for itself
      break;
  }
  return text;
}

// The caller passes the error number it got from the OutputFile, so the message does not depend on
// errno still holding it.
Failure WriteFailure(const fs::path &path, int error) {
  return {FailureKind::kOutput, "cannot write " + path.string() + ": " + std::strerror(error)};
}

// A file written whole from a UTF-8 text converted by the session.
Failure WriteWhole(const fs::path &path, const std::string &bytes) {
  OutputFile out;
  if (!out.Create(path)) return WriteFailure(path, out.error());
  out.Write(bytes);
  if (!out.Finish()) return WriteFailure(path, out.error());
  return {};
}

// The last step of a conversion that got as far as a session, whether it failed or not. The image
// report and the reader's notice are read before End, the diagnostics and allocator figures after
// it. Without services those two fields keep their defaults.
void Finish(ConversionReport &report, JobSession &session) {
  if (const int32_t omitted = session.imageReport().omitted) {
    report.warnings.push_back(std::to_string(omitted) + (omitted == 1 ? " image was" : " images were") +
                              " left out: the document's images passed " +
                              std::to_string(session.imageReport().byteBudget) +
                              " bytes (--max-image-bytes sets the limit)");
  }
  if (!session.readerNotice().empty()) report.warnings.push_back(session.readerNotice());
  session.End();
  if (HostServices *services = session.services()) {
    report.diagnostics = services->diagnostics();
    report.memory = services->allocator().stats();
  }
}

// Where --single output goes: standard output; a file written in place (a
// device, a FIFO, a socket, or a name under /dev or /proc such as
// /dev/stdout, whose symlinks lead to a descriptor); or a regular file (or
// none yet), staged beside its symlinks' target and renamed onto it.
struct SingleTarget {
  enum Kind { kStandardOutput, kInPlace, kStaged } kind;
  fs::path path;  // kStaged: the file that the rename replaces
};

SingleTarget ClassifySingleTarget(const fs::path &file) {
  if (file == "-") return {SingleTarget::kStandardOutput, {}};
  const fs::path resolved = FollowSymlinks(file);
  // The normal form lets the prefix test see through dot parts: /tmp/../dev/stdout is tested as
  // /dev/stdout. A descriptor of a pipe resolves to a name like /proc/self/fd/pipe:[5], which is
  // no existing file, so the prefix and not the status below has to catch it.
  const std::string text = resolved.lexically_normal().string();
  if (text.rfind("/dev/", 0) == 0 || text.rfind("/proc/", 0) == 0) return {SingleTarget::kInPlace, resolved};
  std::error_code code;
  const fs::file_status status = fs::status(resolved, code);
  if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))
    return {SingleTarget::kInPlace, resolved};
  // A bare name such as out.html gets a leading ./ because the parent of this path is later used
  // as a folder and must not be empty.
  return {SingleTarget::kStaged, resolved.has_parent_path() ? resolved : fs::path(".") / resolved};
}

// Renders every section into out, each with its notes.
Failure RenderAll(JobSession &session, std::vector<SectionInfo> &sections, OutputFile &out) {
  for (SectionInfo &section : sections) {
    // The counters of out run on from section to section, so a section's size is the difference:
    // 1200 bytes before and 1500 after make 300.
    const uint64_t bytesBefore = out.bytes(), charactersBefore = out.characters();
    if (Failure failure = session.Render(section, out)) return failure;
    section.bytes = out.bytes() - bytesBefore;
    section.characters = out.characters() - charactersBefore;
  }
  return {};
}

// chunks.jsonl of a begun job, written whole or not at all.
Failure WriteChunkFile(JobSession &session, const JobSettings &settings, const InputSource &input,
                       const fs::path &path) {
  OutputFile out;
  if (!out.Create(path)) return WriteFailure(path, out.error());
  Failure failure = WriteChunks(session, settings, ChunkDocumentOf(input, session.info()), out);
  if (!out.Finish() && !failure) failure = WriteFailure(path, out.error());
  return failure;
}

// Images become data: URIs in HTML alone; the other kinds have no place for them.
Failure EmbedImagesProblem(const JobSettings &settings) {
  if (!settings.module.embedImages || settings.kind == OutputKind::kHtml) return {};
  return {FailureKind::kUsage, std::string(kEmbedImagesProblem)};
}

}  // namespace

// The document's own title is tidied before the test, so one that tidies to nothing falls through
// to the file name, as plan for plan.docx. The stem counts only for input of kind kPath.
std::string DocumentTitle(const DocumentInfo &info, const InputSource &input) {
  if (std::string title = TidyTitle(info.title); !title.empty()) return title;
  const std::string stem = input.path().stem().string();
  return input.kind() == InputSource::Kind::kPath && !stem.empty() ? stem : "document";
}

// Writes the result into a staging folder and moves it to outDir only when nothing failed. The
// JSON branch writes chunks.jsonl; the other splits the sections into files and adds an index.
// Both end with sections.json. Once a session exists, success and failure alike run on to the
// Finish call at the end.
ConversionReport ConvertToDirectory(const ExportModule &module, const JobSettings &settings,
                                    const InputSource &input, const fs::path &outDir) {
  ConversionReport report;
  report.input = input.DisplayName();
  report.output = outDir;
  report.failure = EmbedImagesProblem(settings);
  if (report.failure) return report;
  StagingDirectory staging;
  std::string error;
  if (!staging.Create(outDir, error)) {
    report.failure = {FailureKind::kOutput, error};
    return report;
  }
  // Declared before the session, as is the staging folder, so both outlive it and the pointer
  // passed to Begin stays valid for the session's whole life.
  const std::string imageDir = (staging.path() / kImageFolder).string();
  JobSession session(module, settings);
  report.failure = session.Begin(input, JobSession::Mode::kSections, imageDir.c_str(), kImagePrefix);
  if (!report.failure && settings.kind == OutputKind::kJson) {
    // Chunks take the session's sections as they are, without a split, and kChunkFile stands in
    // for the index in sections.json.
    report.sections = session.sections();
    report.failure = WriteChunkFile(session, settings, input, staging.path() / kChunkFile);
    for (const std::string &image : session.imageFiles()) report.images.push_back(kImagePrefix + image);
    if (!report.failure)
      report.failure =
          WriteWhole(staging.path() / "sections.json", SectionsJson(report, settings, kChunkFile));
  } else if (!report.failure) {
    report.sections = SplitSections(session.sections(), settings.splitLevel);
    const OutputKind kind = settings.kind;
    const std::string index = std::string("index") + FileExtension(kind);
    // Every file is named first, so that links reach targets in later files.
    for (SectionInfo &section : report.sections)
      section.file = SectionFileName(section, report.sections.size(), kind);
    // Needs the names given just above, and has to be set before the first Render.
    session.services()->setTargetFiles(TargetFiles(session.Links(), report.sections));
    for (size_t i = 0; i < report.sections.size(); ++i) {
      SectionInfo &section = report.sections[i];
      const fs::path path = staging.path() / section.file;
      OutputFile out;
      if (!out.Create(path)) {
        report.failure = WriteFailure(path, out.error());
        break;
      }
      // Render is given no file name, so the services must learn the current file before it runs.
      session.services()->setCurrentFile(section.file);
      const std::string bar = NavigationBar(kind, report.sections, i, index);
      out.Write(
          session.FromUtf8(FileWrapper::Open(kind, DisplayTitle(section.title, section.number),
                                             session.CharsetLabel(), section.level, session.language()) +
                           bar));
      // Counted after the header and the navigation bar are written, so the sizes cover the
      // section's content and not its wrapper.
      const uint64_t bytesBefore = out.bytes(), charactersBefore = out.characters();
      report.failure = session.Render(section, out);
      section.bytes = out.bytes() - bytesBefore;
      section.characters = out.characters() - charactersBefore;
      out.Write(session.FromUtf8((bar.empty() ? "" : "\n" + bar) + FileWrapper::Close(kind)));
      // The file is finished even when Render failed, and the failure of Render is the one that is
      // kept.
      if (!out.Finish() && !report.failure) report.failure = WriteFailure(path, out.error());
      if (report.failure) break;
    }
    // Read after the last section is rendered, because headings get their ids as they are written;
    // the index and sections.json both look them up.
    report.headingIds = session.headingIds();
    if (!report.failure) {
      for (const std::string &image : session.imageFiles()) report.images.push_back(kImagePrefix + image);
      const std::string title = DocumentTitle(session.info(), input);
      report.failure = WriteWhole(
          staging.path() / index,
          session.FromUtf8(FileWrapper::Open(kind, title, session.CharsetLabel(), 0, session.language()) +
                           IndexText(title, report.sections, report.headingIds, kind) +
                           FileWrapper::Close(kind)));
      if (!report.failure) {
        report.failure = WriteWhole(staging.path() / "sections.json", SectionsJson(report, settings, index));
      }
    }
  }
  // Without this call the destructor of staging deletes what was written, and outDir keeps its
  // earlier files.
  if (!report.failure && !staging.Commit(error)) report.failure = {FailureKind::kOutput, error};
  Finish(report, session);
  return report;
}

// Writes all sections into one output. A staged target is written under its own name in the
// staging folder and renamed at the end. Standard output and in-place targets receive the text
// directly, so what they got before a failure stays there, and the session is given no image
// folder for them.
ConversionReport ConvertToFile(const ExportModule &module, const JobSettings &settings,
                               const InputSource &input, const fs::path &file) {
  ConversionReport report;
  report.input = input.DisplayName();
  report.output = file;
  report.failure = EmbedImagesProblem(settings);
  if (report.failure) return report;
  const SingleTarget target = ClassifySingleTarget(file);
  StagingDirectory staging;
  std::string error;
  if (target.kind == SingleTarget::kStaged && !staging.Create(target.path.parent_path(), error)) {
    report.failure = {FailureKind::kOutput, error};
    return report;
  }
  // Images beside a regular file go to a folder of its own name.
  const std::string imageFolder = target.path.stem().string() + "_images";
  // The folder lies beside the target and not in staging: for web/plan.html it is web/plan_images.
  // A failure therefore has to clean up the images below.
  const fs::path imageDir = target.path.parent_path() / imageFolder;
  const bool withImages = target.kind == SingleTarget::kStaged;
  const std::string imagePrefix = imageFolder + "/";
  std::error_code code;
  // Noted before Begin, since afterwards the folder may exist because of this run, and the cleanup
  // at the end must tell the two cases apart.
  const bool imageDirExisted = fs::exists(imageDir, code);
  const std::string imageDirText = imageDir.string();
  JobSession session(module, settings);
  report.failure =
      session.Begin(input, JobSession::Mode::kSections, withImages ? imageDirText.c_str() : nullptr,
                    withImages ? imagePrefix.c_str() : nullptr);
  if (!report.failure) {
    report.sections = session.sections();
    const fs::path staged = withImages ? staging.path() / target.path.filename() : fs::path();
    OutputFile out;
    // The in-place case opens the name as given and not the resolved one, because the resolved
    // name of a pipe's descriptor cannot be opened.
    if (target.kind == SingleTarget::kStandardOutput) {
      out.Attach(STDOUT_FILENO);
    } else if (target.kind == SingleTarget::kInPlace ? !out.OpenInPlace(file) : !out.Create(staged)) {
      report.failure = WriteFailure(file, out.error());
    }
    if (!report.failure) {
      out.Write(session.FromUtf8(FileWrapper::Open(settings.kind, DocumentTitle(session.info(), input),
                                                   session.CharsetLabel(), 0, session.language())));
      report.failure = settings.kind == OutputKind::kJson
                           ? WriteChunks(session, settings, ChunkDocumentOf(input, session.info()), out)
                           : RenderAll(session, report.sections, out);
      out.Write(session.FromUtf8(FileWrapper::Close(settings.kind)));
      // The closing text and Finish follow even a failed rendering; the earlier failure stays in
      // the report.
      if (!out.Finish() && !report.failure) report.failure = WriteFailure(file, out.error());
      // A reader that stopped reading (| head) ends the output; no failure.
      if (report.failure.kind == FailureKind::kOutput && out.error() == EPIPE &&
          target.kind != SingleTarget::kStaged)
        report.failure = {};
    }
  }
  if (!report.failure && target.kind == SingleTarget::kStaged &&
      !staging.CommitFile(target.path.filename(), target.path, error))
    report.failure = {FailureKind::kOutput, error};
  // Runs after the commit, whose outcome decides whether the images are listed or deleted. They
  // are deleted one by one because the folder may hold files from before this run.
  for (const std::string &image : session.imageFiles()) {
    if (report.failure) {
      fs::remove(imageDir / image, code);
    } else {
      report.images.push_back(imagePrefix + image);
    }
  }
  if (report.failure && !imageDirExisted) fs::remove(imageDir, code);  // only when left empty
  Finish(report, session);
  return report;
}

// Nothing is rendered and no image folder is given, so headingIds stays empty and SectionsJson
// writes no ids for this report. The titles are tidied in the report's own copy.
ConversionReport ReadSectionTree(const ExportModule &module, const JobSettings &settings,
                                 const InputSource &input) {
  ConversionReport report;
  report.input = input.DisplayName();
  JobSession session(module, settings);
  report.failure = session.Begin(input, JobSession::Mode::kSections, nullptr, nullptr);
  if (!report.failure) {
    report.sections = session.sections();
    TidyTitles(report.sections);
  }
  Finish(report, session);
  return report;
}

}  // namespace sectex::host
