// The module's one export: stores the operations into the host's table,
// one slot per line, and writes no other slot.
#include "module/interface/host_queries.h"
#include "module/interface/lifecycle.h"
#include "module/output/note_output.h"
#include "module/output/section_rendering.h"

namespace {
// Turns a function pointer of whatever signature into a table word. The cast drops the signature,
// so the compiler cannot notice when an operation's parameters stop matching what the host calls
// through its slot.
template <typename Fn>
sx_word Slot(Fn fn) {
  return reinterpret_cast<sx_word>(fn);
}
}  // namespace

// The table belongs to the host; it must be non-null and reach the highest slot stored here, since
// neither is tested. The same pointer is returned.
SX_EXPORT sx_word *QLXSAGetInterface(sx_word *table) {
  table[SX_SLOT_CREATE_JOB] = Slot(CreateJob);
  table[SX_SLOT_DESTROY_JOB] = Slot(DestroyJob);
  table[SX_SLOT_BEGIN_JOB] = Slot(BeginJob);
  table[SX_SLOT_PASS_TO_READER] = Slot(PassToReader);
  table[SX_SLOT_WRITE_NOTES] = Slot(WriteNotes);
  table[SX_SLOT_GET_TEXT_CHARSET] = Slot(GetTextCharset);
  table[SX_SLOT_GET_SECTION_TABLE] = Slot(GetSectionTable);
  table[SX_SLOT_NO_OPERATION] = Slot(NoOperation);
  table[SX_SLOT_GET_LINK_TABLE] = Slot(GetLinkTable);
  table[SX_SLOT_GET_NAME_LIST] = Slot(GetNameList);
  table[SX_SLOT_SELECT_SECTION] = Slot(SelectSection);
  table[SX_SLOT_RENDER_NEXT] = Slot(RenderNext);
  table[SX_SLOT_ACKNOWLEDGE] = Slot(Acknowledge);
  table[SX_SLOT_PASS_TO_CONVERTER] = Slot(PassToConverter);
  table[SX_SLOT_READ_RAW_CHUNK] = Slot(ReadRawChunk);
  table[SX_SLOT_PASS_TO_READER2] = Slot(PassToReader2);
  return table;
}
