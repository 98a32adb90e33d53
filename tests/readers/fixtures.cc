// Shared parts of the reader tests.
#include "tests/readers/fixtures.h"

#include "tests/readers/token_dump.h"

namespace docx_test {

// Supplies the DOCX parts that reader tests share and runs a set of parts through a reader
// session. StandardParts wraps a document body with fixed styles, fonts and numbering, which tests
// refer to by id, and lets the caller replace parts. Translate writes the parts to a temporary
// archive, opens it, reads the stream and dumps it as text. The relationship ids here are joined
// with the caller's, so those must differ from rStyles, rFonts and rNumbering.
const char kStandardRels[] =
    "<Relationship Id=\"rStyles\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "<Relationship Id=\"rFonts\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable\" "
    "Target=\"fontTable.xml\"/>"
    "<Relationship Id=\"rNumbering\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" "
    "Target=\"numbering.xml\"/>";

namespace {

// Tests name these styles by styleId. GridChild sets nothing itself: its borders come from Grid
// and its cell margin from TableNormal, two steps up the basedOn chain. Sizes are in half points,
// so Heading1 with 32 is 16 pt.
const char kStyles[] =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:pPr><w:keepNext/><w:outlineLvl w:val=\"0\"/></w:pPr>"
    "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><w:rPr><w:sz "
    "w:val=\"56\"/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:name "
    "w:val=\"Strong\"/><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:name w:val=\"Quote\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:rPr><w:i/></w:rPr></w:style>"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
    "<w:tblPr><w:tblCellMar><w:left w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:name w:val=\"Table Grid\"/>"
    "<w:basedOn w:val=\"TableNormal\"/><w:tblPr><w:tblBorders><w:top w:val=\"single\"/>"
    "<w:insideH w:val=\"single\"/></w:tblBorders></w:tblPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"GridChild\"><w:name w:val=\"Grid Child\"/>"
    "<w:basedOn w:val=\"Grid\"/></w:style>";

// Normal sets no font or size, so plain text falls back to these values: Calibri at 22 half
// points, which is 11 pt.
const char kDefaults[] =
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/>"
    "<w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>";

const char kFonts[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<w:fonts xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:font w:name=\"Calibri\"/><w:font w:name=\"Arial\"/></w:fonts>";

// A w:num points to an abstractNum by id, and the two sets of ids differ so that they can't be
// confused. Lists 1 and 4 share definition 10, but the override starts list 4 at "5." instead of
// "1."; its second level shows both numbers, as in "1.a)". List 3 starts at 3, so its first label
// is "III".
const char kNumbering[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:abstractNum w:abstractNumId=\"10\">"
    "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText "
    "w:val=\"%1.\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/><w:lvlText "
    "w:val=\"%1.%2)\"/></w:lvl>"
    "</w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"20\">"
    "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\xEF\x82\xB7\"/></w:lvl>"
    "</w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"30\">"
    "<w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/><w:numFmt w:val=\"upperRoman\"/><w:lvlText "
    "w:val=\"%1\"/></w:lvl>"
    "</w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"20\"/></w:num>"
    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"30\"/></w:num>"
    "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"10\"/>"
    "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"5\"/></w:lvlOverride></w:num>"
    "</w:numbering>";

}  // namespace

PartMap StandardParts(const std::string &body, const std::string &documentRels, const PartMap &extra) {
  PartMap parts = DocumentParts(body, kStandardRels + documentRels);
  parts["word/styles.xml"] = StylesPart(kStyles, kDefaults);
  parts["word/fontTable.xml"] = kFonts;
  parts["word/numbering.xml"] = kNumbering;
  // Applied last, so a caller's part replaces the standard one of the same name.
  for (const auto &[name, content] : extra) parts[name] = content;
  return parts;
}

Translation Translate(const PartMap &parts, const std::vector<std::string> &skip,
                      const SxReaderSettings &settings) {
  // Declared before the session, so it is destroyed after it and outlives any use of the archive.
  TempFile file;
  WriteZip(file.path(), parts);
  ReaderSession session(0, &settings);
  Translation result;
  result.begin = session.Begin(file.path());
  // When opening fails, stream and dump stay as they were constructed, so callers must check begin
  // before using them.
  if (result.begin != 0) return result;
  result.stream = session.ReadAll();
  // The skip list affects the dump alone; result.stream keeps all the tokens.
  result.dump = Dump(result.stream.tokens, skip);
  return result;
}

}  // namespace docx_test
