#include "host/chunk_output.h"

#include <map>
#include <set>
#include <string_view>
#include <unordered_set>

#include "host/chunk_recorder.h"
#include "host/conversion.h"
#include "host/escape.h"
#include "host/memory_output.h"
#include "host/tidy_title.h"
#include "slug/heading_slug.h"

namespace sectex::host {
namespace {

const char *const kNoteKinds[] = {"footnote", "endnote", "comment", "reference"};
// The same kinds as the bits that choose the notes to render.
constexpr uint32_t kNoteKindBits[] = {kFootnotes, kEndnotes, kComments, kReferences};

// Appends text as a JSON string.
void AppendQuoted(std::string &json, std::string_view text) {
  json += '"';
  AppendEscapedJson(json, text);
  json += '"';
}

// A chunk's id: the slug of its title (slug/heading_slug.h), "section-N"
// for an untitled one, unique in the document with -2, -3, ...
class Slugs {
 public:
  std::string For(const std::string &title, int32_t section) {
    std::string base = slug::Slug(title);
    if (base.empty()) base = "section-" + std::to_string(section);
    std::string id = base;
    for (int n = 2; !taken_.insert(id).second; ++n) id = base + "-" + std::to_string(n);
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

// What a body's rendering leaves for its lines, kept until its section's
// notes are rendered after the section's last body.
struct RenderedBody {
  Body body;
  std::vector<std::string> path;  // the heading path, down to the body's own title
  std::string id;
  std::vector<ChunkPiece> pieces;
  ChunkReferences references;
};

using ChunkNotes = std::map<std::pair<int32_t, std::string>, ChunkNote>;

std::vector<Body> BodiesOf(const SectionInfo &section) {
  std::vector<Body> bodies{{section.anchor, section.level, TidyTitle(section.title)}};
  for (const SubSectionInfo &sub : section.subsections)
    bodies.push_back({sub.anchor, sub.level, TidyTitle(sub.title)});
  return bodies;
}

// Appends the items that stand in the piece's blocks as a JSON array.
template <typename Item, typename Write>
void AppendArray(std::string &json, const std::vector<Item> &items, const ChunkPiece &piece, bool lastPiece,
                 Write write) {
  json += '[';
  bool first = true;
  for (const Item &item : items) {
    if (item.block < piece.firstBlock || (item.block >= piece.endBlock && !lastPiece)) continue;
    if (!first) json += ',';
    first = false;
    write(item);
  }
  json += ']';
}

// One line of chunks.jsonl, appended to json: one string for the whole
// line, so that the text and the Markdown are copied once each.
void AppendLine(std::string &json, const ChunkDocument &document, const SectionInfo &section,
                const RenderedBody &rendered, size_t part, int64_t number, const ChunkNotes &notes) {
  const Body &body = rendered.body;
  const std::vector<std::string> &path = rendered.path;
  const ChunkPiece &piece = rendered.pieces[part - 1];
  const size_t parts = rendered.pieces.size();
  const bool lastPiece = part == parts;
  json.reserve(json.size() + piece.text.size() + piece.markdown.size() + 512);
  json += "{\"document\":{\"file\":";
  AppendQuoted(json, document.file);
  json += ",\"title\":";
  AppendQuoted(json, document.title);
  json += ",\"author\":";
  AppendQuoted(json, document.author);
  json += ",\"created\":";
  AppendQuoted(json, document.created);
  json += ",\"modified\":";
  AppendQuoted(json, document.modified);
  json += "},\"chunk\":" + std::to_string(number) + ",\"section\":" + std::to_string(section.number) +
          ",\"level\":" + std::to_string(body.level) + ",\"heading_path\":[";
  for (size_t i = 0; i < path.size(); ++i) {
    if (i) json += ',';
    AppendQuoted(json, path[i]);
  }
  json += "],\"title\":";
  AppendQuoted(json, body.title);
  json += ",\"id\":";
  AppendQuoted(json, rendered.id);
  json += ",\"part\":" + std::to_string(part) + ",\"parts\":" + std::to_string(parts) + ",\"text\":";
  AppendQuoted(json, piece.text);
  json += ",\"markdown\":";
  AppendQuoted(json, piece.markdown);
  json += ",\"notes\":";
  std::vector<ChunkNoteRef> refs;  // each note once, where it is first referred to
  std::set<std::pair<int32_t, std::string_view>> seen;
  for (const ChunkNoteRef &ref : rendered.references.noteRefs)
    if (seen.emplace(ref.kind, ref.label).second) refs.push_back(ref);
  AppendArray(json, refs, piece, lastPiece, [&](const ChunkNoteRef &ref) {
    auto found = notes.find({ref.kind, ref.label});
    json += "{\"kind\":";
    AppendQuoted(json, kNoteKinds[ref.kind & 3]);
    json += ",\"label\":";
    AppendQuoted(json, ref.label);
    json += ",\"text\":";
    AppendQuoted(json, found == notes.end() ? std::string_view() : found->second.text);
    json += '}';
  });
  json += ",\"links\":";
  AppendArray(json, rendered.references.links, piece, lastPiece, [&](const ChunkLink &link) {
    json += "{\"text\":";
    AppendQuoted(json, link.text);
    json += ",\"href\":";
    AppendQuoted(json, link.href);
    json += '}';
  });
  json += ",\"images\":";
  AppendArray(json, rendered.references.images, piece, lastPiece, [&](const ChunkImage &image) {
    json += "{\"file\":";
    AppendQuoted(json, image.file);
    json += ",\"alt\":";
    AppendQuoted(json, image.alt);
    json += ",\"width\":" + std::to_string(image.width) + ",\"height\":" + std::to_string(image.height) + '}';
  });
  json += ",\"characters\":" + std::to_string(piece.characters) + "}\n";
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
  std::string line;  // keeps its capacity from line to line
  std::vector<RenderedBody> rendered;
  MemoryOutput discard;  // the Markdown as written: the blocks' events carry it
  for (const SectionInfo &section : session.sections()) {
    const std::vector<Body> bodies = BodiesOf(section);
    rendered.clear();
    uint32_t noteKinds = 0;  // the kinds of note its bodies refer to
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
      for (const ChunkNoteRef &ref : recorder.noteRefs()) noteKinds |= kNoteKindBits[ref.kind & 3];
      rendered.push_back({body, path, slugs.For(body.title, section.number),
                          SplitChunk(recorder.blocks(), settings.maxChunkChars), recorder.TakeReferences()});
    }
    // The notes of a section are keyed to it; its bodies pick the ones they refer to.
    recorder.BeginNotes();
    discard.text().clear();
    if (noteKinds != 0) {
      if (Failure failure = session.RenderNoteKinds(section, discard, noteKinds)) return failure;
    }
    for (const RenderedBody &body : rendered) {
      for (size_t part = 1; part <= body.pieces.size(); ++part) {
        line.clear();
        AppendLine(line, document, section, body, part, ++number, recorder.notes());
        out.Write(line);
        if (out.failed()) return {FailureKind::kOutput, "cannot write the chunks"};
      }
    }
  }
  return {};
}

}  // namespace sectex::host
