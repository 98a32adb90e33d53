/*
 * These tests drive the host's allocator through the typed functions that Entry takes from the
 * service table, then read the allocator's own statistics to see what each call did. Every test
 * builds its own HostServices, so counts start from nothing and no test sees another's blocks.
 * Blocks made by alloc, realloc, array or string duplication all go back through the same free
 * entry. The last test leaves the allocator aside and checks which words a fresh table holds.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "service_table.h"

namespace sectex::test {
namespace {

TEST(Allocator, AccountsLiveAndPeakBytesThroughTheTable) {
  host::HostServices services({});
  auto alloc = Entry<SxAllocFn>(services, SX_HOST_ALLOC);
  auto realloc = Entry<SxReallocFn>(services, SX_HOST_REALLOC);
  auto free = Entry<SxFreeFn>(services, SX_HOST_FREE);
  // Held by reference, so each expectation below reads the counters as they stand after the latest
  // call.
  const host::AllocatorStats &stats = services.allocator().stats();

  void *a = alloc(Allocator(services), 100);
  void *b = alloc(Allocator(services), 50);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(stats.liveBytes, 150u);
  EXPECT_EQ(stats.liveBlocks, 2u);
  std::memset(a, 'x', 100);
  // Growing from 100 to 300 bytes makes 300 + 50 = 350 live. Byte 99 is the last of the old
  // contents, so it shows that the whole block was carried over.
  a = realloc(Allocator(services), a, 300);
  ASSERT_TRUE(a);
  EXPECT_EQ(static_cast<char *>(a)[99], 'x');
  EXPECT_EQ(stats.liveBytes, 350u);
  a = realloc(Allocator(services), a, 10);
  EXPECT_EQ(stats.liveBytes, 60u);
  // The peak is 350 and not 450, so a resize never counts the old and the new size of a block
  // together.
  EXPECT_EQ(stats.peakBytes, 350u);
  free(Allocator(services), a);
  free(Allocator(services), b);
  // Freeing null is accepted and must not disturb the counts, which the two real frees have
  // already brought to zero.
  free(Allocator(services), nullptr);
  EXPECT_EQ(stats.liveBytes, 0u);
  EXPECT_EQ(stats.liveBlocks, 0u);
}

TEST(Allocator, ReallocOfNullAllocatesAndBlocksAreAligned) {
  host::HostServices services({});
  void *block = Entry<SxReallocFn>(services, SX_HOST_REALLOC)(Allocator(services), nullptr, 24);
  ASSERT_TRUE(block);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(services.allocator().stats().liveBlocks, 1u);
  Entry<SxFreeFn>(services, SX_HOST_FREE)(Allocator(services), block);
}

TEST(Allocator, AllocArrayZeroesAndRefusesOverflow) {
  host::HostServices services({});
  auto allocArray = Entry<SxAllocArrayFn>(services, SX_HOST_ALLOC_ARRAY);
  auto *array = static_cast<unsigned char *>(allocArray(Allocator(services), 16, 8));
  ASSERT_TRUE(array);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(array[i], 0) << i;
  Entry<SxFreeFn>(services, SX_HOST_FREE)(Allocator(services), array);
  // The product is 2^32, which wraps to 0 in 32-bit arithmetic, so an unchecked multiplication
  // would hand out a block far too small. A negative count is refused as well, and neither refusal
  // leaves a live block.
  EXPECT_EQ(allocArray(Allocator(services), 0x10000, 0x10000), nullptr);
  EXPECT_EQ(allocArray(Allocator(services), -1, 8), nullptr);
  EXPECT_EQ(services.allocator().stats().liveBlocks, 0u);
}

TEST(Allocator, LimitRefusesGrowthAndKeepsTheBlock) {
  host::ServiceSettings settings;
  settings.memoryLimit = 1000;
  host::HostServices services(settings);
  auto alloc = Entry<SxAllocFn>(services, SX_HOST_ALLOC);
  auto realloc = Entry<SxReallocFn>(services, SX_HOST_REALLOC);
  void *block = alloc(Allocator(services), 600);
  ASSERT_TRUE(block);
  // 600 + 500 would pass the limit of 1000. The refused realloc below returns null but leaves the
  // old block valid at 600 bytes, so the caller still owns it and has to free it.
  EXPECT_EQ(alloc(Allocator(services), 500), nullptr);
  EXPECT_EQ(realloc(Allocator(services), block, 1200), nullptr);
  EXPECT_EQ(services.allocator().stats().liveBytes, 600u);
  EXPECT_EQ(services.allocator().stats().failures, 2u);
  Entry<SxFreeFn>(services, SX_HOST_FREE)(Allocator(services), block);
}

TEST(Allocator, DupStringAndUpperCase) {
  host::HostServices services({});
  char *copy = Entry<SxDupStringFn>(services, SX_HOST_DUP_STRING)(services.table(), "www.example.org/ä");
  ASSERT_TRUE(copy);
  // Works in place and changes ASCII letters only: the bytes of the last character stay as they
  // were, so the length does not change either.
  Entry<SxUpperCaseFn>(services, SX_HOST_UPPER_CASE)(services.table(), copy);
  EXPECT_STREQ(copy, "WWW.EXAMPLE.ORG/ä");
  EXPECT_EQ(services.allocator().stats().liveBytes, std::strlen(copy) + 1);
  Entry<SxFreeFn>(services, SX_HOST_FREE)(Allocator(services), copy);
  EXPECT_EQ(Entry<SxDupStringFn>(services, SX_HOST_DUP_STRING)(services.table(), nullptr), nullptr);
}

TEST(HostServices, EachTableIsItsOwnWithTheDefaultDataWords) {
  host::ServiceSettings settings;
  settings.targetCharset = 1252;
  host::HostServices first(settings), second({});
  EXPECT_NE(first.table(), second.table());
  // The first context word leads back to the table, so code that holds only the context can reach
  // the services.
  EXPECT_EQ(reinterpret_cast<sx_word *>(first.context()[0]), first.table());
  EXPECT_EQ(first.table()[SX_HOST_TARGET_CHARSET], 1252u);
  EXPECT_EQ(second.table()[SX_HOST_TARGET_CHARSET], static_cast<sx_word>(SX_CHARSET_UTF8));
  EXPECT_EQ(first.table()[SX_HOST_DEFAULT_CHARSET], 0u);
  EXPECT_EQ(first.table()[SX_HOST_ERROR_CODE], 0u);
  // Each of these words must be filled in as soon as the services exist; the number in the message
  // tells which one is empty.
  for (int word : {SX_HOST_WINDOW,
                   SX_HOST_LOAD_MODULE,
                   SX_HOST_GET_MODULE_ENTRY,
                   SX_HOST_UNLOAD_MODULE,
                   SX_HOST_READER_REQUEST1,
                   SX_HOST_MAKE_TEMP_NAME,
                   SX_HOST_ALLOC,
                   SX_HOST_FREE,
                   SX_HOST_REALLOC,
                   SX_HOST_ALLOC_ARRAY,
                   SX_HOST_FIND_READER,
                   SX_HOST_DUP_STRING,
                   SX_HOST_UPPER_CASE,
                   SX_HOST_COUNT_CHARS,
                   SX_HOST_READER_REQUEST10,
                   SX_HOST_CONVERTER_REQUEST10,
                   SX_HOST_CONVERT_WIDE,
                   SX_HOST_CONVERT_TEXT,
                   SX_HOST_IS_LEAD_BYTE,
                   SX_HOST_DETECT_CHARSET}) {
    EXPECT_NE(first.table()[word], 0u) << "word " << word;
  }
}

}  // namespace
}  // namespace sectex::test
