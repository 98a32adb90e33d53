// Heading slugs and ids: the letters of every script, capitals in lower
// case, everything else one '-', never cut inside a character; and the
// fragment form of an id in an href.
#include "slug/heading_slug.h"

#include <gtest/gtest.h>

namespace sectex::slug {
namespace {

TEST(HeadingSlug, KeepsTheLettersAndDigitsOfEveryScript) {
  const struct {
    const char *title, *slug;
  } cases[] = {
      {"Methods & <Tools>", "methods-tools"},
      {"  Intro  ", "intro"},
      {"Caf\xc3\xa9 & Co", "caf\xc3\xa9-co"},
      {"\xc3\x89T\xc3\x89 \xc3\x9cnd \xc3\x98re", "\xc3\xa9t\xc3\xa9-\xc3\xbcnd-\xc3\xb8re"},
      {"\xc5\x92uvre \xc5\x81\xc3\xb3"
       "d\xc5\xb9",
       "\xc5\x93uvre-\xc5\x82\xc3\xb3"
       "d\xc5\xba"},
      {"\xda\x86\xd9\x86\xdb\x8c\xd9\x86\xd8\x8c \xd8\xb1",  // the Arabic comma is no letter
       "\xda\x86\xd9\x86\xdb\x8c\xd9\x86-\xd8\xb1"},
      {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\x81\xd0\xb6",  // Привет, Ёж
       "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82-\xd1\x91\xd0\xb6"},
      {"\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1",
       "\xce\xb5\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1"},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe8\xa6\x8b\xe5\x87\xba\xe3\x81\x97",
       "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe8\xa6\x8b\xe5\x87\xba\xe3\x81\x97"},
      {"\xe4\xb8\xad\xe6\x96\x87\xef\xbc\x9a\xe6\xa0\x87\xe9\xa2\x98\xe3\x80\x82",  // 中文：标题。
       "\xe4\xb8\xad\xe6\x96\x87-\xe6\xa0\x87\xe9\xa2\x98"},
      {"\xd8\xb9\xd9\x86\xd9\x88\xd8\xa7\xd9\x86 \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a",
       "\xd8\xb9\xd9\x86\xd9\x88\xd8\xa7\xd9\x86-\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a"},
      {"\xc2\xab Quote \xc2\xbb \xe2\x80\x94 dash \xe2\x86\x92 to", "quote-dash-to"},
      {"Smile \xf0\x9f\x98\x80 face", "smile-face"},
      {"a\xff\xfe"
       "b \xc3",
       "a-b"},  // bytes that are no UTF-8 are separators
      {"***", ""},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(Slug(c.title), c.slug) << c.title;
}

TEST(HeadingSlug, StaysWithinItsBytesAndNeverCutsACharacter) {
  std::string accents;
  for (int i = 0; i < 40; ++i) accents += "\xc3\xa9";
  EXPECT_EQ(Slug(accents), accents.substr(0, kMaxSlugBytes));
  const std::string ascii(kMaxSlugBytes - 1, 'a');
  EXPECT_EQ(Slug(ascii + "\xc3\xa9"), ascii);  // the two bytes of é would pass the limit
  EXPECT_EQ(Slug(ascii + " b"), ascii);        // no '-' left at the end
  EXPECT_EQ(Slug(std::string(100, 'x')).size(), kMaxSlugBytes);
}

TEST(GitHubSlug, DropsPunctuationAndTurnsEachBlankIntoADash) {
  const struct {
    const char *title, *slug;
  } cases[] = {
      {"Getting Started", "getting-started"},
      {"C++ & Rust", "c--rust"},  // each blank its own '-'
      {"What's new in v2.0?", "whats-new-in-v20"},
      {"snake_case  and-dash", "snake_case--and-dash"},
      {" Padded ", "-padded-"},
      {"\xc3\x9cn\xc3\xaf"
       "code \xd0\x81\xd0\xb6",
       "\xc3\xbcn\xc3\xaf"
       "code-\xd1\x91\xd0\xb6"},
      {"Smile \xf0\x9f\x98\x80 face", "smile--face"},
      {"a\xff"
       "b",
       "ab"},  // bytes that are no UTF-8 are dropped
      {"***", ""},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(GitHubSlug(c.title), c.slug) << c.title;
}

TEST(HeadingId, IsASlugThatStartsAsAnIdMay) {
  const struct {
    const char *title, *id;
  } cases[] = {
      {"Results", "results"},
      {"", "heading"},
      {"***", "heading"},
      {"2. Results", "h-2-results"},
      {"fn-1", "h-fn-1"},
      {"FN 2", "h-fn-2"},
      {"Fnref 3", "h-fnref-3"},
      {"Fnord", "fnord"},
      {"\xcc\x81"
       "accent",
       "h-\xcc\x81"
       "accent"},  // a combining mark cannot start an XML name
      {"\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
  };
  for (const auto &c : cases) EXPECT_EQ(HeadingId(c.title), c.id) << c.title;
}

TEST(HeadingId, FragmentsPercentEncodeWhatAnHrefMayNotHold) {
  const struct {
    const char *id, *fragment;
  } cases[] = {
      {"intro", "intro"},
      {"_Toc_12-a", "_Toc_12-a"},
      {"caf\xc3\xa9-co", "caf%C3%A9-co"},
      {"a b\"<>`%#", "a%20b%22%3C%3E%60%25%23"},
  };
  for (const auto &c : cases) EXPECT_EQ(FragmentOf(c.id), c.fragment) << c.id;
}

}  // namespace
}  // namespace sectex::slug
