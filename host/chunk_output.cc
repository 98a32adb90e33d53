#include "host/chunk_output.h"

#include <unordered_set>

#include "host/chunk_recorder.h"
#include "host/conversion.h"
#include "host/escape.h"
#include "host/memory_output.h"
#include "host/tidy_title.h"

namespace sectex::host {
namespace {

const char *const kNoteKinds[] = {"footnote", "endnote", "comment", "reference"};

std::string Quoted(const std::string &text) { return "\"" + EscapeJson(text) + "\""; }

// A heading's id: its title in lower case, runs of other bytes than ASCII
// letters and digits made one '-', unique in the document.
class Slugs {
 public:
  std::string For(const std::string &title, int32_t section) {
    std::string slug;
    for (unsigned char c : title) {
      const bool startsCharacter = (c & 0xC0) != 0x80;
      if (startsCharacter && slug.size() >= 64) break;  // never inside a character
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80) {
        slug += static_cast<char>(c);
      } else if (c >= 'A' && c <= 'Z') {
        slug += static_cast<char>(c - 'A' + 'a');
      } else if (!slug.empty() && slug.back() != '-') {
        slug += '-';
      }
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    if (slug.empty()) slug = "section-" + std::to_string(section);
    std::string id = slug;
    for (int n = 2; !taken_.insert(id).second; ++n) id = slug + "-" + std::to_string(n);
    return id;
  }

 private:
  std::unordered_set<std::string> taken_;
};

// One body of the document: a section's first anchor or a sub-section's.
struct Body {
  int32_t anchor = 0;
  int32_t level = 0;
  std::string title;
};

std::vector<Body> BodiesOf(const SectionInfo &section) {
  std::vector<Body> bodies{{section.anchor, section.level, TidyTitle(section.title)}};
  for (const SubSectionInfo &sub : section.subsections)
    bodies.push_back({sub.anchor, sub.level, TidyTitle(sub.title)});
  return bodies;
}

template <typename Item, typename Write>
std::string Array(const std::vector<Item> &items, const ChunkPiece &piece, bool lastPiece, Write write) {
  std::string json = "[";
  for (const Item &item : items) {
    if (item.block < piece.firstBlock || (item.block >= piece.endBlock && !lastPiece)) continue;
    if (json.size() > 1) json += ',';
    json += write(item);
  }
  return json + "]";
}

std::string Line(const ChunkDocument &document, const SectionInfo &section, const Body &body,
                 const std::vector<std::string> &path, const std::string &id, int64_t number, size_t part,
                 size_t parts, const ChunkPiece &piece, const ChunkRecorder &recorder) {
  const bool lastPiece = part == parts;
  std::string json = "{\"document\":{\"file\":" + Quoted(document.file) +
                     ",\"title\":" + Quoted(document.title) + ",\"author\":" + Quoted(document.author) +
                     ",\"created\":" + Quoted(document.created) +
                     ",\"modified\":" + Quoted(document.modified) + "},\"chunk\":" + std::to_string(number) +
                     ",\"section\":" + std::to_string(section.number) +
                     ",\"level\":" + std::to_string(body.level) + ",\"heading_path\":[";
  for (size_t i = 0; i < path.size(); ++i) json += (i ? "," : "") + Quoted(path[i]);
  json += "],\"title\":" + Quoted(body.title) + ",\"id\":" + Quoted(id) +
          ",\"part\":" + std::to_string(part) + ",\"parts\":" + std::to_string(parts) +
          ",\"text\":" + Quoted(piece.text) + ",\"markdown\":" + Quoted(piece.markdown) + ",\"notes\":";
  std::vector<ChunkNoteRef> refs;
  std::unordered_set<std::string> seen;
  for (const ChunkNoteRef &ref : recorder.noteRefs())
    if (seen.insert(std::to_string(ref.kind) + ref.label).second) refs.push_back(ref);
  json += Array(refs, piece, lastPiece, [&](const ChunkNoteRef &ref) {
    auto found = recorder.notes().find({ref.kind, ref.label});
    const std::string text = found == recorder.notes().end() ? std::string() : found->second.text;
    return "{\"kind\":" + Quoted(kNoteKinds[ref.kind & 3]) + ",\"label\":" + Quoted(ref.label) +
           ",\"text\":" + Quoted(text) + "}";
  });
  json += ",\"links\":" + Array(recorder.links(), piece, lastPiece, [](const ChunkLink &link) {
            return "{\"text\":" + Quoted(link.text) + ",\"href\":" + Quoted(link.href) + "}";
          });
  json += ",\"images\":" + Array(recorder.images(), piece, lastPiece, [](const ChunkImage &image) {
            return "{\"file\":" + Quoted(image.file) + ",\"alt\":" + Quoted(image.alt) +
                   ",\"width\":" + std::to_string(image.width) +
                   ",\"height\":" + std::to_string(image.height) + "}";
          });
  return json + ",\"characters\":" + std::to_string(piece.characters) + "}\n";
}

}  // namespace

ChunkDocument ChunkDocumentOf(const InputSource &input, const DocumentInfo &info) {
  const bool path = input.kind() == InputSource::Kind::kPath;
  return {path ? input.path().filename().string() : input.DisplayName(), DocumentTitle(info, input),
          info.author, info.created, info.modified};
}

Failure WriteChunks(JobSession &session, const JobSettings &settings, const ChunkDocument &document,
                    OutputSink &out) {
  ChunkRecorder recorder;
  HostServices *services = session.services();
  services->setChunkRecorder(&recorder);
  struct Detach {
    HostServices *services;
    ~Detach() { services->setChunkRecorder(nullptr); }
  } detach{services};

  Slugs slugs;
  std::vector<std::string> path;  // the titles above the body, by level
  int64_t number = 0;
  for (const SectionInfo &section : session.sections()) {
    // The notes of a section are keyed to it; its bodies pick the ones they refer to.
    MemoryOutput discard;
    recorder.BeginNotes();
    if (Failure failure = session.RenderAllNotes(section, discard)) return failure;
    const std::vector<Body> bodies = BodiesOf(section);
    for (size_t i = 0; i < bodies.size(); ++i) {
      const Body &body = bodies[i];
      SectionInfo piece = section;
      piece.anchor = body.anchor;
      piece.endAnchor = i + 1 < bodies.size() ? bodies[i + 1].anchor : section.endAnchor;
      piece.subsections.clear();
      if (i > 0) piece.part = SectionInfo::Part::kWhole;  // only the first body shares its anchor
      recorder.BeginBody();
      discard.text().clear();
      if (Failure failure = session.RenderBody(piece, discard)) return failure;
      recorder.DropTitleBlock(body.title);
      const size_t depth = body.level > 0 ? static_cast<size_t>(body.level) : 0;
      if (depth > 0) {
        path.resize(std::min(path.size(), depth - 1));
        path.push_back(body.title);
      } else {
        path.clear();
      }
      const std::string id = slugs.For(body.title, section.number);
      const std::vector<ChunkPiece> pieces = SplitChunk(recorder.blocks(), settings.maxChunkChars);
      for (size_t p = 0; p < pieces.size(); ++p) {
        out.Write(
            Line(document, section, body, path, id, ++number, p + 1, pieces.size(), pieces[p], recorder));
        if (out.failed()) return {FailureKind::kOutput, "cannot write the chunks"};
      }
    }
  }
  return {};
}

}  // namespace sectex::host
