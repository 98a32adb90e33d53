// sections.json: the section index of a conversion, for pipelines.
#include "host/charsets.h"
#include "host/conversion.h"
#include "host/escape.h"

namespace sectex::host {
namespace {

std::string Quoted(const std::string &text) { return "\"" + EscapeJson(text) + "\""; }

// ", "id": ..." for a heading that was written with an id, else nothing.
std::string IdMember(const ConversionReport &report, int32_t anchor) {
  const auto found = report.headingIds.find(anchor);
  return found == report.headingIds.end() ? std::string() : ", \"id\": " + Quoted(found->second);
}

}  // namespace

// Builds the text by hand in a fixed order of members. With an empty index the format, charset,
// index and images members are left out. EarlierOutputFiles reads index, images and the file of
// each section back from an earlier run, so these names must stay in step with it.
std::string SectionsJson(const ConversionReport &report, const JobSettings &settings,
                         const std::string &index) {
  const Charset *charset = FindCharset(settings.module.targetCharset);
  std::string json = "{\n";
  // Only the file name is kept: reports/plan.docx becomes plan.docx.
  json += "  \"source\": " + Quoted(report.input.filename().string()) + ",\n";
  if (!index.empty()) {
    json += "  \"format\": " + Quoted(OutputKindName(settings.kind)) + ",\n";
    json += "  \"charset\": " + Quoted(charset ? charset->label : "UTF-8") + ",\n";
    json += "  \"index\": " + Quoted(index) + ",\n";
    json += "  \"images\": [";
    for (size_t i = 0; i < report.images.size(); ++i) json += (i == 0 ? "" : ", ") + Quoted(report.images[i]);
    json += "],\n";
  }
  json += "  \"sections\": [";
  for (size_t i = 0; i < report.sections.size(); ++i) {
    const SectionInfo &section = report.sections[i];
    json += i == 0 ? "\n" : ",\n";
    json += "    {\"number\": " + std::to_string(section.number) + ", \"title\": " + Quoted(section.title) +
            ", \"level\": " + std::to_string(section.level) +
            ", \"anchor\": " + std::to_string(section.anchor);
    // The id is looked up only for a titled section; an untitled one shows just its anchor.
    if (!section.title.empty()) json += IdMember(report, section.anchor);
    // File and sizes go together: a section that was given no file name has neither member.
    if (!section.file.empty()) {
      json += ", \"file\": " + Quoted(section.file) +
              ", \"characters\": " + std::to_string(section.characters) +
              ", \"bytes\": " + std::to_string(section.bytes);
    }
    json += ", \"subsections\": [";
    for (size_t j = 0; j < section.subsections.size(); ++j) {
      const SubSectionInfo &sub = section.subsections[j];
      json += (j == 0 ? "" : ", ");
      json += "{\"title\": " + Quoted(sub.title) + ", \"level\": " + std::to_string(sub.level) +
              ", \"anchor\": " + std::to_string(sub.anchor) + IdMember(report, sub.anchor) + "}";
    }
    json += "]}";
  }
  // An empty list closes at once as []; otherwise the bracket goes on a line of its own after the
  // last entry.
  json += report.sections.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}

}  // namespace sectex::host
