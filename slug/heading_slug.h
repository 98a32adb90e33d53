// The ids that headings get from their titles, shared by the host (the ids
// it proposes to the converters, the ids of the JSON chunks) and by the
// converters (headings for which the host proposes none), so that a heading
// gets the same id whichever side makes it. Plain C++ linked into each
// module that uses it; nothing here throws but std::bad_alloc.
#ifndef SECTEX_SLUG_HEADING_SLUG_H
#define SECTEX_SLUG_HEADING_SLUG_H

#include <cstddef>
#include <string>
#include <string_view>

namespace sectex::slug {

// The most bytes a slug has.
constexpr size_t kMaxSlugBytes = 64;

// The letters and digits of a UTF-8 title, of whatever script XML names
// take them from, with ASCII, Latin, Greek and Cyrillic capitals in lower
// case; every run of other characters (blanks, punctuation, symbols, bytes
// that are not UTF-8) becomes one '-', none at either end. At most kMaxSlugBytes bytes, never
// cut inside a character; empty when the title has no letter or digit.
std::string Slug(std::string_view title);

// A heading's id from its title: its slug, "heading" when that is empty, and
// "h-" in front of one that does not start with a letter (an XML name may
// not: a digit, a combining mark) or that looks like a note id of the
// converters ("fn-2").
std::string HeadingId(std::string_view title);

// The anchor that GitHub-flavoured Markdown gives a heading, against which
// links written in Markdown ("[see](#some-heading)") point: the title in
// lower case, each blank a '-', letters, digits, '-' and '_' kept and every
// other character dropped (so "a, b" and "a  b" differ). Empty when nothing
// is kept. Repeats are the caller's: they add "-1", "-2", ...
std::string GitHubSlug(std::string_view title);

// Ids of the forms the converters give notes and their references ("fn-1",
// "fnref-1", "en-", "cm-", "rf-"), which no other element may take.
bool LooksLikeNoteId(std::string_view id);

// An id as the fragment of an href: bytes outside printable ASCII, and the
// few that a URL fragment may not hold as they are, percent-encoded. A
// browser decodes the fragment before it looks for the id.
std::string FragmentOf(std::string_view id);

}  // namespace sectex::slug

#endif
