// What the Markdown converter reports while the host renders chunks: each
// block's plain text and Markdown, the links, images and note references of
// a body, and the text of each note.
#ifndef SECTEX_HOST_CHUNK_RECORDER_H
#define SECTEX_HOST_CHUNK_RECORDER_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/chunk_split.h"
#include "sectex/base.h"

namespace sectex::host {

struct ChunkLink {
  std::string text, href;
  size_t block = 0;  // the body block it stands in
};

struct ChunkImage {
  std::string file, alt;
  int32_t width = 0, height = 0;
  size_t block = 0;
};

struct ChunkNote {
  int32_t kind = 0;  // 0 footnote, 1 endnote, 2 comment, 3 reference
  std::string label, text;
};

struct ChunkNoteRef {
  int32_t kind = 0;
  std::string label;
  size_t block = 0;
};

// What a body holds besides its blocks.
struct ChunkReferences {
  std::vector<ChunkLink> links;
  std::vector<ChunkImage> images;
  std::vector<ChunkNoteRef> noteRefs;
};

class ChunkRecorder {
 public:
  // Starts a body: what follows is its blocks.
  void BeginBody();
  // Starts the notes of the bodies since: what follows is note texts.
  void BeginNotes();
  // One event record (sectex/host.h, SX_CHUNK_*).
  void Add(const sx_word *record);

  // The body's blocks; a heading that opens it is its title, not a block.
  const std::vector<ChunkBlock> &blocks() const { return blocks_; }
  const std::vector<ChunkLink> &links() const { return references_.links; }
  const std::vector<ChunkImage> &images() const { return references_.images; }
  const std::vector<ChunkNoteRef> &noteRefs() const { return references_.noteRefs; }
  // Hands over the body's links, images and note references.
  ChunkReferences TakeReferences() { return std::exchange(references_, {}); }
  // Leaves out a first block that only repeats the body's title: a heading
  // the converter wrote as a paragraph (one deeper than its six levels).
  void DropTitleBlock(const std::string &title);
  // The notes rendered since BeginNotes, by kind and label.
  const std::map<std::pair<int32_t, std::string>, ChunkNote> &notes() const { return notes_; }

 private:
  bool inNotes_ = false;
  std::vector<ChunkBlock> blocks_;
  ChunkReferences references_;
  std::map<std::pair<int32_t, std::string>, ChunkNote> notes_;
  ChunkNote *note_ = nullptr;  // the note whose text is coming
};

}  // namespace sectex::host

#endif
