// The document's default language, for the output's lang attributes.
#ifndef SECTEX_DOCX_DOCUMENT_LANGUAGE_H
#define SECTEX_DOCX_DOCUMENT_LANGUAGE_H

#include <string>
#include <string_view>

#include "readers/docx/core_properties.h"
#include "readers/docx/kit.h"

namespace docx {

// A language tag as BCP 47 spells one ("en-US", "zh-Hant-TW"): letters and
// digits in parts of 1 to 8 joined by hyphens, the first all letters.
bool IsLanguageTag(std::string_view text);

// The first language tag of: the default run language of styles.xml
// (styleLanguage), settings.xml's w:themeFontLang, core.xml's dc:language
// (core["language"]); empty when none names one.
std::string DocumentLanguage(std::string_view styleLanguage, const Package &package,
                             std::string_view settingsPart, const CoreProperties &core);

}  // namespace docx

#endif
