// Formatting state of the paragraph being read. Attribute and font changes
// are recorded as pending bits and applied at the next character or content
// token, so that a change between two paragraphs belongs to the next one.
#include "module/analysis/format_state.h"

#include "module/analysis/token_fit.h"
#include "module/interface/lifecycle.h"
#include "sectex/options.h"
#include "sectex/tokens.h"

namespace sectex {
namespace {

// Pending bits: an attribute switched on (only before the first character),
// the same attribute switched off, and the font change.
enum : uint32_t {
  kOn1 = 1,
  kOff1 = 2,
  kOn2 = 4,
  kOff2 = 8,
  kOn4 = 16,
  kOff4 = 32,
  kFont = 64,
  kOn8 = 128,
  kOff8 = 256,
  kOn16 = 512,
  kOff16 = 1024,
  kOn32 = 2048,
  kOff32 = 4096
};

// The member pointer lets one loop serve all six attributes, both here when bits are applied and
// in CharAttributeHandler when they are set. AnchorFlags lists the fields by hand, so a new
// attribute needs a row here and a line there.
struct AttributeBits {
  int32_t code;  // the code that switches the attribute off; ATTR_ON + code switches it on
  uint32_t on;
  uint32_t off;
  int32_t FormatState::*field;
};

// In the order in which ApplyPendingFormat tests the bits; the font bit comes last.
constexpr AttributeBits kAttributes[] = {
    {ATTR_BOLD, kOn1, kOff1, &FormatState::attribute1},
    {ATTR_ITALIC, kOn2, kOff2, &FormatState::attribute2},
    {ATTR_UNDERLINE, kOn4, kOff4, &FormatState::attribute4},
    {ATTR_STRIKE, kOn8, kOff8, &FormatState::attribute8},
    {ATTR_SUPERSCRIPT, kOn16, kOff16, &FormatState::attribute16},
    {ATTR_SUBSCRIPT, kOn32, kOff32, &FormatState::attribute32},
};

constexpr uint32_t kParagraphStyle = STYLE_PARAGRAPH;

}  // namespace

// With nothing pending, the call still refreshes the paragraph's start font and ends the wait of a
// recorded link target.
void ApplyPendingFormat(ExportJob *job) {
  FormatState &state = job->format;
  if (state.pendingBits != 0) {
    // Within a pair the bit that switches on is tested first, so a pair
    // pending together leaves the attribute off.
    for (const AttributeBits &bits : kAttributes) {
      if (state.pendingBits & bits.on) state.*bits.field = 1;
      // Bold off and then bold on before the first character leaves both bits pending, 1 | 2 = 3,
      // so attribute1 becomes 1 and then 0.
      if (state.pendingBits & bits.off) state.*bits.field = 0;
    }
    if (state.pendingBits & kFont) {
      state.fontId = state.pendingFontId;
      state.fontSize = state.pendingFontSize;
    }
    state.pendingBits = 0;
  }
  // The start font follows every change until a character is counted, then stays. EndParagraph
  // zeroes the count before it calls this, so the font in force there becomes the next paragraph's
  // start font.
  if (state.paragraphChars == 0) {
    job->paragraphStartFontId = state.fontId;
    job->paragraphStartFontSize = state.fontSize;
  }
  // From here on a heading style no longer redirects the target; kLinkTargetsToAnchor, if already
  // set, stays.
  job->linkFlags &= ~kLinkTargetRecorded;
}

// Reads applied attributes only; changes still in pendingBits do not show.
uint32_t AnchorFlags(const FormatState &state) {
  uint32_t flags = 0;
  if (state.attribute1) flags |= SX_ANCHOR_ATTR1;
  if (state.attribute2) flags |= SX_ANCHOR_ATTR2;
  if (state.attribute4) flags |= SX_ANCHOR_ATTR4;
  if (state.attribute8) flags |= SX_ANCHOR_ATTR8;
  if (state.attribute16) flags |= SX_ANCHOR_ATTR16;
  if (state.attribute32) flags |= SX_ANCHOR_ATTR32;
  return flags;
}

// Mixes two moments: the attributes are those in force at the call, the font is the one the
// paragraph started with.
void TakeParagraphSnapshot(ExportJob *job) {
  job->snapshotTaken = 1;
  job->snapshotFlags = AnchorFlags(job->format);
  job->snapshotFontId = job->paragraphStartFontId;
  job->snapshotFontSize = job->paragraphStartFontSize;
  job->snapshotFormatByte = job->format.paragraphFormatByte;
}

int32_t ParagraphFormatHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, PARAGRAPH_FORMAT_LENGTH);
  if (size < 0) return -1;
  job->format.paragraphFlag = sx_get_u32(token + PARAGRAPH_FORMAT_FLAG);
  job->format.paragraphFormatByte = token[PARAGRAPH_FORMAT_BYTE];
  return size;
}

// The pending format must be applied before the count rises, because the start font is recorded
// only while paragraphChars is 0.
int32_t SpecialCharHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, TOKEN_HEADER);
  if (size < 0) return -1;
  ApplyPendingFormat(job);
  job->format.paragraphChars += 1;
  job->format.specialChars += 1;
  return size;
}

int32_t CharAttributeHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, CHAR_ATTRIBUTE_LENGTH);
  if (size < 0) return -1;
  const int32_t code = sx_get_i32(token + CHAR_ATTRIBUTE_CODE);
  FormatState &state = job->format;
  for (const AttributeBits &bits : kAttributes) {
    if (code == bits.code) {
      // Switching off works anywhere in the paragraph and cancels a pending switch on.
      state.pendingBits = (state.pendingBits | bits.off) & ~bits.on;
    } else if (code == ATTR_ON + bits.code && state.paragraphChars == 0) {
      // Once a character has been counted, switching on is ignored, so a bold word in
      // mid-paragraph does not make the paragraph bold.
      state.pendingBits |= bits.on;
    }
  }
  return size;
}

// Negative ids are stored as 0, so the state never holds -1, which a heading descriptor uses to
// accept any id.
int32_t StyleIdsHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, STYLE_IDS_SECOND + 4);
  if (size < 0) return -1;
  const int32_t first = sx_get_i32(token + STYLE_IDS_FIRST);
  const int32_t second = sx_get_i32(token + STYLE_IDS_SECOND);
  job->format.styleId1 = first < 0 ? 0 : first;
  job->format.styleId2 = second < 0 ? 0 : second;
  return size;
}

int32_t RegionHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, REGION_LENGTH);
  if (size < 0) return -1;
  if (sx_get_u32(token + REGION_ENTER) != 0) {
    job->format.inRegion = 1;
  } else {
    // Leaving a region drops its counts, so its characters do not add to the next paragraph, and
    // the segment restarts behind this token: offset 100 and size 10 give 110.
    job->format.inRegion = 0;
    job->format.paragraphChars = 0;
    job->format.specialChars = 0;
    job->segmentStart = job->tokenOffset + size;
  }
  return size;
}

int32_t FontChangeHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, FONT_CHANGE_LENGTH);
  if (size < 0) return -1;
  // For example, -25 is stored as 12.
  const int32_t fontSize = sx_get_i32(token + FONT_CHANGE_SIZE);
  job->format.pendingFontId = sx_get_u32(token + FONT_CHANGE_ID);
  // A negative size v stands for v / -2, truncated toward zero.
  job->format.pendingFontSize = fontSize < 0 ? fontSize / -2 : fontSize;
  job->format.pendingBits |= kFont;
  return size;
}

// Counts no character, so a paragraph holding nothing but such marks still counts as empty in the
// heading decision.
int32_t ContentMarkHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, TOKEN_HEADER);
  if (size < 0) return -1;
  ApplyPendingFormat(job);
  return size;
}

int32_t OutlineLevelHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, OUTLINE_LEVEL_LENGTH);
  if (size < 0) return -1;
  const int32_t level = sx_get_i32(token + OUTLINE_LEVEL_VALUE);
  // -1 means level 1; 0 and other negative values keep the current level. There is no upper limit
  // here.
  if (level == -1) {
    job->format.outlineLevel = 1;
  } else if (level > 0) {
    job->format.outlineLevel = level;
  }
  return size;
}

// Open, open, close, close takes the depth from 0 through 1, 2 and 1 to -1; the heading decision
// later turns -1 back into 0. A close at 0 or -1 changes nothing.
int32_t NestingHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, NESTING_LENGTH);
  if (size < 0) return -1;
  int32_t &depth = job->format.nestingDepth;
  switch (token[NESTING_VALUE]) {
    case 1:  // open
      if (depth == -1) {
        depth = 1;
      } else if (depth < INT32_MAX) {
        depth += 1;
      }
      break;
    case 0:  // close; -1 marks the paragraph that closes the outermost level
      if (depth == 1) {
        depth = -1;
      } else if (depth > 1) {
        depth -= 1;
      }
      break;
    case 2:
    case 3:
      break;
    default:
      return -1;
  }
  return size;
}

int32_t CharsetHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, CHARSET_LENGTH);
  if (size < 0) return -1;
  job->format.textCharset = sx_get_u32(token + CHARSET_VALUE);
  if (job->format.textCharset == 0) GetTextCharset(job);
  return size;
}

int32_t StyleHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, STYLE_LENGTH);
  if (size < 0) return -1;
  // Cleared for every style token, so flags of an earlier style cannot keep ruling out headings.
  job->styleFlags = 0;
  if (token[STYLE_SUBTYPE] != kParagraphStyle) return size;
  // Active with level 0 means body text unless keepDetecting is set. A style number out of range
  // returns in this state, while a style without a heading level clears the flag and leaves
  // detection open.
  job->format.styleLevelActive = 1;
  job->format.outlineLevel = 0;
  const int32_t number = sx_get_i32(token + STYLE_NUMBER);
  if (number < 1 || number > job->styleCount) return size;
  // The heading style that the reader binding matched to this style by name.
  const sx_word *heading = job->styleHeadings ? job->styleHeadings[number - 1] : nullptr;
  if (!heading) {
    job->format.styleLevelActive = 0;
    return size;
  }
  job->styleFlags = static_cast<uint32_t>(heading[SX_HSTYLE_FLAGS]);
  int32_t level = 0;
  // The lowest level wins: flags for levels 2 and 4 give 2.
  for (int32_t candidate = 1; candidate <= 6; ++candidate) {
    if (job->styleFlags & (SX_HSTYLE_LEVEL1 << (candidate - 1))) {
      level = candidate;
      break;
    }
  }
  if (level == 0) {
    job->format.styleLevelActive = 0;
    return size;
  }
  // styleLevelActive stays 1, so EndParagraph keeps this level for following paragraphs too.
  job->format.outlineLevel = level;
  // A target met just before the style, with no character between, belongs to the coming heading.
  if (job->linkFlags & kLinkTargetRecorded) job->linkFlags |= kLinkTargetsToAnchor;
  return size;
}

}  // namespace sectex
