// The byte sizes of the records that readers, converters and hosts share. On
// 32-bit builds they are the sizes of the original word records; on 64-bit
// builds the word records keep their word counts.
#include "module/interface/export_job.h"

static_assert(SX_STYLE_WORDS == 7 && SX_SOURCE_WORDS == 17 && SX_IMAGE_WORDS == 15 && SX_RECORD_WORDS == 8);
static_assert(SX_CONV_WORDS == 8 && SX_READER_ENTRIES == 11 && SX_CBLOCK_WORDS == 29);

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(sx_word[SX_STYLE_WORDS]) == 28, "StyleRecord");
static_assert(sizeof(sx_word[SX_SOURCE_WORDS]) == 68, "SourceDescriptor");
static_assert(sizeof(sx_word[SX_IMAGE_WORDS]) == 60, "ImageRequest");
static_assert(sizeof(sx_word[SX_RECORD_WORDS]) == 32, "ReaderRecord");
static_assert(sizeof(AnchorEntry) == 36, "AnchorEntry");
static_assert(sizeof(NameEntry) == 8, "NameEntry");
#endif

// Fields that the token stream and the tables rely on, on every build.
static_assert(sizeof(AnchorEntry) % sizeof(int32_t) == 0);
static_assert(offsetof(AnchorEntry, formatByte) == 24 && offsetof(AnchorEntry, titleEnd) == 28);
