/*
 * Plays the part of an output module and remembers what it was asked to do. Entry fills the
 * caller's table with C-linkage functions that forward to ConverterAccess, which works on the
 * RecordingConverter behind the instance pointer. Entry and Open get no instance and find the
 * object through FakeModuleContext, so Install and the module lookup must come first. From then on
 * Handle logs each token, picks the behaviour set for its code and, for Step, sends readable text
 * back through the callback that Open recorded.
 */
#include "tests/support/recording_converter.h"

#include "sectex/tokens.h"
#include "tests/support/token_builder.h"

namespace sectex::test {
namespace {

// An address no test process maps, read through a volatile so the store happens.
volatile uintptr_t unmappedAddress = 8;

// The bytes a token occupies by the framing rules, -1 when its length is invalid.
int32_t TokenSize(const uint8_t *token) {
  // A filler is one byte with no length field, so it must be sorted out before the length is read.
  if (token[0] == TOKEN_FILLER) return 1;
  const int32_t length = sx_get_i32(token + 1);
  if (length < 1) return -1;
  // The length test keeps the subtype read inside the token. A date field takes its room on top of
  // its length field: with a room of 80, a length of 30 gives 110 bytes.
  if (token[0] == TOKEN_FIELD && length > FIELD_SUBTYPE && token[FIELD_SUBTYPE] == FIELD_DATE)
    return length + SX_DATE_ROOM;
  return length;
}

std::string Utf8(uint32_t codePoint) { return EncodeText({codePoint}, SX_CHARSET_UTF8, '?'); }

}  // namespace

struct ConverterAccess {
  static RecordingConverter &Of(void *instance) { return *static_cast<RecordingConverter *>(instance); }

  static void *Open(ExportJob *job, SxConverterRequestFn request, intptr_t zero1, sx_word *block,
                    sx_word *services, intptr_t zero2, sx_word *options, uint32_t flags) {
    auto *converter = static_cast<RecordingConverter *>(FakeModuleContext());
    if (!converter) return nullptr;
    // Recorded before openFails is looked at, so a refused Open is in the record too, and Request
    // then uses its job and callback.
    converter->opens.push_back({job, request, zero1, block, services, zero2, options, flags});
    converter->events.push_back("Open");
    return converter->openFails ? nullptr : converter;
  }
  // Counts the call but deletes nothing: the test owns the object and can still read the record
  // afterwards.
  static void Close(void *instance, intptr_t) {
    ++Of(instance).closes;
    Of(instance).events.push_back("Close");
  }
  static int32_t Begin(void *instance, uint32_t flags, uint32_t fontId, int32_t fontSize, uint32_t formatByte,
                       int32_t title, uint32_t noteMode) {
    RecordingConverter &converter = Of(instance);
    converter.begins.push_back({flags, fontId, fontSize, formatByte, title, noteMode});
    converter.events.push_back("Begin");
    return converter.beginFails ? 0 : 1;
  }
  static int32_t End(void *instance) {
    RecordingConverter &converter = Of(instance);
    ++converter.ends;
    converter.events.push_back("End");
    return converter.endFails ? 0 : 1;
  }
  static intptr_t Passthrough(void *instance) {
    RecordingConverter &converter = Of(instance);
    ++converter.passthroughs;
    converter.events.push_back("Passthrough");
    return converter.passthroughAnswer;
  }

  // Logs the call before acting on it, so calls that fail or fault are recorded as well. A code
  // without an entry in behaviour is handled as Step, the one behaviour that writes text.
  static int32_t Handle(void *instance, const uint8_t *token) {
    RecordingConverter &converter = Of(instance);
    const uint8_t code = token[0];
    const int32_t size = TokenSize(token);
    converter.events.push_back("H" + std::to_string(code));
    // An invalid length is recorded as an empty string, since there is no size to copy by.
    converter.handlerCalls.push_back(
        {code,
         size > 0 ? std::string(reinterpret_cast<const char *>(token), static_cast<size_t>(size)) : ""});
    auto found = converter.behaviour.find(code);
    const HandlerBehaviour behaviour =
        found == converter.behaviour.end() ? HandlerBehaviour::Step : found->second;
    switch (behaviour) {
      case HandlerBehaviour::Fail:
        return -1;
      case HandlerBehaviour::Zero:
        return 0;
      case HandlerBehaviour::Fault:
        *reinterpret_cast<volatile int *>(unmappedAddress) = 1;
        return -1;
      case HandlerBehaviour::Step:
        break;
    }
    if (size < 0) return -1;
    // The answer of the write is not looked at here: a refused write still steps over the token,
    // and the refusal shows up in writeAnswers.
    WriteReadable(converter, token);
    return size;
  }

  static void WriteReadable(RecordingConverter &converter, const uint8_t *token) {
    const char *bytes = reinterpret_cast<const char *>(token);
    switch (token[0]) {
      case TOKEN_TEXT_RUN: {
        const uint32_t n = sx_get_u32(token + TEXT_RUN_COUNT);
        // An empty run sends no request, so it adds nothing to writeAnswers.
        if (n) converter.Write(std::string(bytes + TEXT_RUN_TEXT, n));
        break;
      }
      case TOKEN_FIELD:
        if (token[FIELD_SUBTYPE] == FIELD_DATE) {
          // The text has to be shorter than the date room: with a room of 80, a count of 79 is
          // written while 0 and 80 are skipped.
          const uint32_t m = sx_get_u32(token + DATE_RUN_COUNT);
          if (m && m < SX_DATE_ROOM) converter.Write(std::string(bytes + DATE_RUN_TEXT, m));
        }
        break;
      case TOKEN_SPECIAL_CHAR:
        converter.Write(Utf8(sx_get_u32(token + SPECIAL_CHAR_CODE)));
        break;
      case TOKEN_PARAGRAPH_END:
        if (!converter.paragraphEndText.empty()) converter.Write(converter.paragraphEndText);
        break;
      default:
        break;
    }
  }

  static int32_t Entry(sx_word *table);
};

extern "C" {
// Static member functions cannot have C linkage, so the table gets these thin forwarders instead.
static void *CConverterOpen(ExportJob *job, SxConverterRequestFn request, intptr_t zero1, sx_word *block,
                            sx_word *services, intptr_t zero2, sx_word *options, uint32_t flags) {
  return ConverterAccess::Open(job, request, zero1, block, services, zero2, options, flags);
}
static void CConverterClose(void *instance, intptr_t zero) { ConverterAccess::Close(instance, zero); }
static int32_t CConverterBegin(void *instance, uint32_t flags, uint32_t fontId, int32_t fontSize,
                               uint32_t formatByte, int32_t title, uint32_t noteMode) {
  return ConverterAccess::Begin(instance, flags, fontId, fontSize, formatByte, title, noteMode);
}
static int32_t CConverterEnd(void *instance) { return ConverterAccess::End(instance); }
static intptr_t CConverterPassthrough(void *instance) { return ConverterAccess::Passthrough(instance); }
static int32_t CConverterHandler(void *instance, const uint8_t *token) {
  return ConverterAccess::Handle(instance, token);
}
static int32_t CConverterEntry(sx_word *table) { return ConverterAccess::Entry(table); }
}

// Defined down here because it takes the addresses of the forwarders above, which themselves need
// the complete struct. Answers 0 and leaves the table alone when no module context is set.
int32_t ConverterAccess::Entry(sx_word *table) {
  auto *converter = static_cast<RecordingConverter *>(FakeModuleContext());
  if (!converter) return 0;
  // Built from the settings of the moment, so handlerArraySize and nullHandlers must be set before
  // the entry runs. The table receives the address of this array, so the converter must outlive
  // the table's use.
  converter->handlers_.assign(static_cast<size_t>(converter->handlerArraySize), CConverterHandler);
  // Codes outside the array are ignored: with 40 entries, {5, 60} nulls entry 5 and skips 60.
  for (int code : converter->nullHandlers)
    if (code >= 0 && code < converter->handlerArraySize)
      converter->handlers_[static_cast<size_t>(code)] = nullptr;
  // An absent entry is left as the caller had it, so it reads as null only in a table that was
  // zeroed beforehand.
  auto set = [&](int word, sx_word value) {
    if (!converter->absentEntries.count(word)) table[word] = value;
  };
  set(SX_CONV_CLOSE, reinterpret_cast<sx_word>(CConverterClose));
  set(SX_CONV_HANDLERS, reinterpret_cast<sx_word>(converter->handlers_.data()));
  set(SX_CONV_OPEN, reinterpret_cast<sx_word>(CConverterOpen));
  set(SX_CONV_BEGIN, reinterpret_cast<sx_word>(CConverterBegin));
  set(SX_CONV_END, reinterpret_cast<sx_word>(CConverterEnd));
  set(SX_CONV_PASSTHROUGH, reinterpret_cast<sx_word>(CConverterPassthrough));
  // Stored whatever absentEntries holds, and independent of handlerArraySize, so a test can
  // announce a count that differs from the array.
  table[SX_CONV_HANDLER_COUNT] = static_cast<uint32_t>(converter->handlerCount);
  return 1;
}

RecordingConverter::RecordingConverter() = default;

// Keeps a later Open or Entry on this thread from finding a destroyed converter.
RecordingConverter::~RecordingConverter() { ForgetFakeModuleContext(this); }

SxConverterEntryFn RecordingConverter::entry() { return CConverterEntry; }

// The names share this one object, so calls made through different names end up in the same
// record. The host keeps a bare pointer, so the converter must live as long as its modules are
// used.
void RecordingConverter::Install(FakeHost &host, const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    FakeModule &module = host.RegisterModule(name);
    module.ordinals[SX_CONVERTER_ORDINAL] = reinterpret_cast<void *>(CConverterEntry);
    module.context = this;
  }
}

std::vector<int> RecordingConverter::codes() const {
  std::vector<int> all;
  for (const HandlerCall &call : handlerCalls) all.push_back(call.code);
  return all;
}

// Uses the job and callback of the latest Open and answers 0 before the first one. Close does not
// remove that record, so call this only while the job is alive.
intptr_t RecordingConverter::Request(int32_t code, intptr_t p, intptr_t n) {
  if (opens.empty() || !opens.back().request) return 0;
  return opens.back().request(opens.back().job, code, p, n);
}

// The size passed leaves out the final zero: "ab" is sent as three bytes with a count of 2. The
// buffer lives only until the request returns.
intptr_t RecordingConverter::Write(const std::string &text) {
  const std::string terminated = text + '\0';
  const intptr_t answer =
      Request(CREQ_WRITE, reinterpret_cast<intptr_t>(terminated.data()), static_cast<intptr_t>(text.size()));
  writeAnswers.push_back(answer);
  return answer;
}

}  // namespace sectex::test
