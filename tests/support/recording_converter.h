// A converter module for tests that records every call the module makes and
// writes a readable text through the module's write request: the text of
// text runs and date fields, paragraphEndText for paragraph ends, the UTF-8
// character of a special character. Handlers step tokens by the framing rules
// (a date field by its length field plus 80). Behaviour per code and failing
// entries are settable.
//
//   RecordingConverter converter;
//   converter.Install(host);  // as plainemit.dll, webemit.dll and tagemit.dll
#ifndef SECTEX_TESTS_SUPPORT_RECORDING_CONVERTER_H
#define SECTEX_TESTS_SUPPORT_RECORDING_CONVERTER_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sectex/converter.h"
#include "tests/support/fake_host.h"

namespace sectex::test {

struct OpenCall {
  ExportJob *job;
  SxConverterRequestFn request;
  intptr_t zero1;
  sx_word *block;
  sx_word *services;
  intptr_t zero2;
  sx_word *options;
  uint32_t flags;
};

struct BeginCall {
  uint32_t flags;
  uint32_t fontId;
  int32_t fontSize;
  uint32_t formatByte;
  int32_t title;
  uint32_t noteMode;
};

struct HandlerCall {
  uint8_t code;
  std::string token;  // the bytes the handler stepped over
};

enum class HandlerBehaviour {
  Step,  // write the readable text and answer the token's size
  Fail,  // answer -1
  Zero,  // answer 0 (a broken converter)
  Fault  // raise a real SIGSEGV by writing to an unmapped address
};

class RecordingConverter {
 public:
  RecordingConverter();
  ~RecordingConverter();
  RecordingConverter(const RecordingConverter &) = delete;
  RecordingConverter &operator=(const RecordingConverter &) = delete;

  // Registers this converter under each name with its ordinal-26 entry.
  void Install(FakeHost &host,
               const std::vector<std::string> &names = {"plainemit.dll", "webemit.dll", "tagemit.dll"});
  static SxConverterEntryFn entry();

  // --- configuration ---------------------------------------------------
  int32_t handlerCount = 0;       // HandlerCount stored by the entry (0: the module's default)
  int32_t handlerArraySize = 40;  // entries in the Handlers array
  std::set<int> nullHandlers;     // codes whose Handlers entry is null
  std::map<int, HandlerBehaviour> behaviour;
  // Entries left null (SX_CONV_CLOSE, SX_CONV_PASSTHROUGH, ...).
  std::set<int> absentEntries;
  bool openFails = false;
  bool beginFails = false;
  bool endFails = false;
  intptr_t passthroughAnswer = 7;
  std::string paragraphEndText = "\n";

  // --- record ----------------------------------------------------------
  std::vector<OpenCall> opens;
  std::vector<BeginCall> begins;
  std::vector<HandlerCall> handlerCalls;
  int ends = 0, closes = 0, passthroughs = 0;
  // Begin, H<code>, End, Close, Passthrough in order of arrival.
  std::vector<std::string> events;
  // Every write request's answer, in order.
  std::vector<intptr_t> writeAnswers;

  // Codes of the handler calls in order.
  std::vector<int> codes() const;
  // Calls the module's request callback as the converter would.
  intptr_t Request(int32_t code, intptr_t p, intptr_t n);
  // Writes text through CREQ_WRITE (zero-terminated after its bytes).
  intptr_t Write(const std::string &text);

 private:
  friend struct ConverterAccess;
  std::vector<SxTokenHandlerFn> handlers_;
};

}  // namespace sectex::test

#endif
