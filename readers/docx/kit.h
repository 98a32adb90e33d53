// The reader kit's pieces by their short names inside the DOCX reader.
#ifndef SECTEX_DOCX_KIT_H
#define SECTEX_DOCX_KIT_H

#include "readers/common/host_cancel.h"
#include "readers/common/limits.h"
#include "readers/common/name_table.h"
#include "readers/common/package.h"
#include "readers/common/part_parse.h"
#include "readers/common/reader_error.h"
#include "readers/common/token_queue.h"
#include "readers/common/xml_parser.h"

namespace docx {

using kit::FindAttribute;
using kit::HostCancel;
using kit::kMaxAltTextBytes;
using kit::kMaxCachedDateBytes;
using kit::kMaxInstructionBytes;
using kit::kMaxLabelBytes;
using kit::kMaxListStart;
using kit::kMaxMarkupBytes;
using kit::kMaxNameBytes;
using kit::kMaxXmlDepth;
using kit::NameTable;
using kit::Ns;
using kit::Package;
using kit::ParsePart;
using kit::ParseWhole;
using kit::PartCursor;
using kit::PartReader;
using kit::ReaderError;
using kit::SplitName;
using kit::TokenQueue;
using kit::Utf8Prefix;
using kit::XmlHandler;
using kit::XmlName;
using kit::XmlParser;

}  // namespace docx

#endif
