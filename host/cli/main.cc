// sectex: splits documents into sections and writes them as text, HTML or XML.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <thread>

#include "host/batch.h"
#include "host/charsets.h"
#include "host/cli/batch_progress.h"
#include "host/cli/cli_options.h"
#include "host/cli/option_flags.h"
#include "host/cli/progress_bar.h"
#include "host/cli/signals.h"
#include "host/cli/toc_printer.h"
#include "host/conversion.h"
#include "host/time_zone.h"
#include "host/version.h"

namespace sectex::cli {
namespace {

using host::FailureKind;

// Shown below the help text. The numbers are written out by hand while the program returns
// host::ExitCode values, so both must change together.
const char *const kExitCodes = R"(Exit codes:
  0  every document was converted
  1  several documents failed, for different reasons
  2  the command line is wrong
  3  a document is missing or cannot be read
  4  no reader for a document (unknown format)
  5  a document is damaged or refused
  6  out of memory
  7  cancelled (Ctrl-C)
  8  the output cannot be written
  9  a module of sectex is missing or does not load (see --modules)
 10  a module failed while rendering)";

// The lines a conversion leaves on standard error: its warnings and its
// failure, and with verbose what it did and the modules' messages.
std::string ReportText(const host::ConversionReport &report, bool verbose) {
  std::string text;
  // Every line names its document, because in a batch the lines of several documents follow each
  // other.
  const std::string prefix = "sectex: " + report.input.string() + ": ";
  char line[256];
  for (const std::string &warning : report.warnings) text += prefix + "warning: " + warning + "\n";
  // A failure is shown with or without verbose, the success line only with it. A conversion
  // without warnings or failure therefore gives an empty text when verbose is off.
  if (report.failure) {
    text += prefix + report.failure.message + "\n";
  } else if (verbose) {
    std::snprintf(line, sizeof line, "%zu sections into %s, peak heap %.1f MiB\n", report.sections.size(),
                  report.output.c_str(), static_cast<double>(report.memory.peakBytes) / (1024 * 1024));
    text += prefix + line;
  }
  if (verbose) {
    if (report.memory.liveBytes != 0) {
      std::snprintf(line, sizeof line, "the job left %llu bytes in %llu blocks unfreed\n",
                    static_cast<unsigned long long>(report.memory.liveBytes),
                    static_cast<unsigned long long>(report.memory.liveBlocks));
      text += prefix + line;
    }
    for (const std::string &message : report.diagnostics) text += prefix + message + "\n";
  }
  return text;
}

void Report(const host::ConversionReport &report, bool verbose) {
  std::fputs(ReportText(report, verbose).c_str(), stderr);
}

// Returns the exit code as well, so that a caller can print the message and leave with one return
// statement.
int Usage(const std::string &message) {
  std::fprintf(stderr, "sectex: %s\n", message.c_str());
  return host::ExitCode(FailureKind::kUsage);
}

// The long options of the chosen sub-command and the global ones.
std::vector<std::string> KnownOptions(const CLI::App &app) {
  std::vector<std::string> names;
  std::vector<const CLI::App *> apps = {&app};
  // get_subcommands() without a filter gives the sub-commands that were parsed, so this list is
  // complete only after app.parse.
  for (const CLI::App *command : app.get_subcommands()) apps.push_back(command);
  for (const CLI::App *command : apps) {
    for (const CLI::Option *option : command->get_options()) {
      // CLI11 keeps long names without their dashes. They are put back because UnexpectedArgument
      // compares them with the argument as typed.
      for (const std::string &name : option->get_lnames()) names.push_back("--" + name);
    }
  }
  return names;
}

// Takes the folder from --modules, then from the environment, then from the default, and writes
// the choice back into directory. An environment variable that is set but empty counts as not set.
// On failure the message is already printed and the result is null, so the caller only has to
// choose the exit code.
std::unique_ptr<host::ExportModule> LoadModule(std::string &directory) {
  if (directory.empty()) {
    if (const char *fromEnvironment = std::getenv("SECTEX_MODULE_DIR")) directory = fromEnvironment;
  }
  if (directory.empty()) directory = host::DefaultModuleDirectory().string();
  if (directory.empty()) {
    std::fprintf(stderr,
                 "sectex: cannot find the sectex modules (libsectex.so); name their folder with --modules\n");
    return nullptr;
  }
  std::string error;
  auto module = host::ExportModule::Load(directory, error);
  if (!module) std::fprintf(stderr, "sectex: %s\n", error.c_str());
  return module;
}

// What the command line asked for.
struct CommandLine {
  std::string modules;
  bool verbose = false;
  // One object serves both convert and toc, so Main applies the flags the same way whichever of
  // them was chosen.
  OptionFlags flags;
  std::vector<std::string> inputs;
  // For convert exactly one of outDir and single is filled; Main refuses both and neither.
  std::string outDir, single, type = "html";
  // hardware_concurrency() may return 0 when the number of cores is unknown, hence the lower bound
  // of 1.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  bool resume = false, quiet = false;
  std::string input;  // of toc and tokens
  bool json = false;
};

// The document an argument names; "-" is standard input.
host::InputSource SourceOf(const std::filesystem::path &argument) {
  // Only the exact argument "-" is special, so a file of that name can still be given as "./-".
  return argument == "-" ? host::InputSource::StandardInput() : host::InputSource(argument);
}

int RunTokens(const host::ExportModule &module, const host::JobSettings &settings, const CommandLine &line) {
  // Everything for standard output goes through std::cout here, so the costly syncing with stdio
  // can go. Output through printf added later could then appear out of order.
  std::ios::sync_with_stdio(false);
  const host::InputSource source = SourceOf(line.input);
  const host::Failure failure = host::DumpTokens(module, settings, source, std::cout);
  // Pushes the tokens out before a failure message is written, so that the message follows them on
  // a terminal.
  std::cout.flush();
  if (failure) {
    std::fprintf(stderr, "sectex: %s: %s\n", source.DisplayName().c_str(), failure.message.c_str());
  }
  // Success takes this path too, so the kind of an unset Failure has to keep mapping to 0.
  return host::ExitCode(failure.kind);
}

int RunToc(const host::ExportModule &module, host::JobSettings &settings, const CommandLine &line) {
  // Replaces the kind that Main took from --type, an option that toc does not have.
  settings.kind = host::OutputKind::kText;
  ProgressBar bar(std::filesystem::path(line.input).filename().string());
  // The callback refers to the local bar, so settings must not start another job after this
  // function returns.
  settings.readProgress = [&bar](double fraction) { bar.Update("reading", fraction); };
  const host::ConversionReport report = host::ReadSectionTree(module, settings, SourceOf(line.input));
  // The bar is ended before anything else is written, or the report would land on its line.
  bar.Done();
  Report(report, line.verbose);
  // Warnings and the failure are already on standard error; leaving here keeps a partial tree off
  // standard output.
  if (report.failure) return host::ExitCode(report.failure.kind);
  const std::string text = line.json ? host::SectionsJson(report, settings, "") : TocText(report.sections);
  // A reader that stopped reading (| head) ends the tree; no failure.
  if ((std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) && errno != EPIPE) {
    // The flush is part of the test because fputs may only fill the buffer, so a full disk can
    // show up as late as the flush.
    std::fprintf(stderr, "sectex: cannot write the section tree: %s\n", std::strerror(errno));
    return host::ExitCode(FailureKind::kOutput);
  }
  return 0;
}

// Several documents, or the documents of folders, each into its own folder
// under -o, with failures.jsonl and a summary at the end.
int RunBatch(const host::ExportModule &module, const host::JobSettings &settings, const CommandLine &line,
             const std::vector<std::filesystem::path> &arguments) {
  // Declared before progress, which keeps a reference to it; RunBatch updates the same counts that
  // Tick shows.
  host::BatchCounts counts;
  BatchProgress progress(counts, !line.quiet);
  const host::BatchOptions options{line.jobs, line.resume};
  const host::BatchResult result = host::RunBatch(
      module, settings, arguments, line.outDir, options, counts,
      [&](const host::BatchItem &, const host::ConversionReport &report, host::BatchOutcome outcome) {
        // Without verbose only failed documents print their lines, so the warnings of a converted
        // document stay silent in a batch.
        if (outcome != host::BatchOutcome::kFailed && !line.verbose) return;
        // The message goes through Print and not straight to stderr, because Print takes the lock
        // that keeps it apart from a redraw.
        if (std::string text = ReportText(report, line.verbose); !text.empty()) progress.Print(text);
      },
      [&] { progress.Tick(); });
  // Ends the progress line first, so that the summary starts on a line of its own.
  progress.Done();
  const std::filesystem::path report = std::filesystem::path(line.outDir) / host::kFailureReportName;
  std::fputs(BatchSummaryText(counts, result, report).c_str(), stderr);
  return host::ExitCode(result.overall);
}

int RunConvert(const host::ExportModule &module, host::JobSettings &settings, const CommandLine &line,
               const std::vector<std::filesystem::path> &documents) {
  // documents is never empty here, since the inputs option is required, so documents[0] exists.
  if (!host::DocumentWalk::IsBatch(documents)) {
    ProgressBar bar(documents[0].filename().string());
    // With --single - the document itself goes to standard output, so no progress is drawn that
    // could mix with it on a terminal.
    if (line.single != "-") {
      settings.readProgress = [&bar](double fraction) { bar.Update("reading", fraction); };
      settings.progress = [&bar](double fraction) { bar.Update("writing", fraction); };
    }
    const host::InputSource source = SourceOf(documents[0]);
    // Main made sure that exactly one of single and outDir is set, so an empty single means that
    // outDir is valid.
    const host::ConversionReport report =
        line.single.empty() ? host::ConvertToDirectory(module, settings, source, line.outDir)
                            : host::ConvertToFile(module, settings, source, line.single);
    bar.Done();
    Report(report, line.verbose);
    return host::ExitCode(report.failure.kind);
  }
  return RunBatch(module, settings, line, documents);
}

}  // namespace

// Checks the command line in full before it loads the modules, so a usage error is reported even
// where no module is installed. The order is command word, parse, leftover arguments, flags, the
// rules of convert, module, signal handlers, and then the chosen command.
int Main(int argc, char **argv) {
  CLI::App app{
      "sectex: splits documents into sections at their headings and writes each section, with its "
      "notes, as text, HTML or XML."};
  app.footer(kExitCodes);
  app.require_subcommand(1);
  // Global options also after the sub-command: the sub-commands hand what
  // they do not know to the top, which collects what nobody takes.
  app.fallthrough();
  // Sub-commands inherit these two settings when they are created, so both must come before
  // add_subcommand. Extras do not make the parse fail; they are turned into an error with a hint
  // after it.
  app.allow_extras();
  CommandLine line;
  app.add_option("--modules", line.modules,
                 "folder of the sectex modules (else $SECTEX_MODULE_DIR, else the installed ones)")
      ->type_name("DIR");
  app.add_flag("-v,--verbose", line.verbose, "say what was done, with the modules' messages");
  app.set_version_flag("--version", std::string("sectex ") + host::kVersion);

  CLI::App *convert = app.add_subcommand("convert", "write the sections of documents as files");
  convert->add_option("inputs", line.inputs, "documents, or folders of documents; - for standard input")
      ->required();
  convert
      ->add_option("-o,--output", line.outDir,
                   "folder for the output (one subfolder per document when several)")
      ->type_name("DIR");
  // Each name accepted here must be known to OutputKindByName, whose result is dereferenced below
  // without a test.
  convert->add_option("-t,--type", line.type, "text, html, xml, md or json (default html)")
      ->check(CLI::IsMember({"text", "html", "xml", "md", "markdown", "json"}));
  convert->add_option("--single", line.single, "write all sections into FILE (- for standard output)")
      ->type_name("FILE");
  convert->add_option("-j,--jobs", line.jobs, "documents converted at the same time (default: all cores)")
      ->check(CLI::Range(1u, 1024u));
  convert->add_flag("--resume", line.resume,
                    "skip documents whose output folder an earlier run completed from the same file");
  convert->add_flag("-q,--quiet", line.quiet, "no progress line; failures and the summary only");
  line.flags.AddTo(convert);

  CLI::App *toc = app.add_subcommand("toc", "print the section tree of a document");
  toc->add_option("input", line.input, "the document; - for standard input")->required();
  toc->add_flag("--json", line.json, "print it as JSON");
  line.flags.AddTo(toc);

  CLI::App *tokens =
      app.add_subcommand("tokens", "print the token stream that the reader makes of a document");
  tokens->add_option("input", line.input, "the document; - for standard input")->required();

  // The program's name is left out, as CommandWordProblem expects.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Runs before the parse so that its hints come ahead of the parser's own errors. A new
  // sub-command, or a new global option with a value, must be added to these lists: without
  // "--modules" here, "--modules lib toc x" would complain about "lib".
  if (std::string problem = CommandWordProblem(args, {"convert", "toc", "tokens"}, {"--modules"});
      !problem.empty())
    return Usage(problem);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    // CLI11 also throws for --help and --version. exit() prints the text and returns 0 for those
    // two, and its various error codes are all replaced by the one for usage.
    const int code = app.exit(e);
    if (code != 0) return host::ExitCode(FailureKind::kUsage);
    // --help and --version: their text is output as well.
    if (!std::cout.flush() && errno != EPIPE) {
      std::fprintf(stderr, "sectex: cannot write to standard output: %s\n", std::strerror(errno));
      return host::ExitCode(FailureKind::kOutput);
    }
    return 0;
  }
  // Only the first leftover is reported.
  if (!app.remaining().empty()) return Usage(UnexpectedArgument(app.remaining().front(), KnownOptions(app)));

  host::JobSettings settings;
  std::string error;
  if (!line.flags.Apply(settings, error)) return Usage(error);
  // Settings hold the flag's address, not its value, so a cancellation that comes while a job runs
  // can still be seen.
  settings.cancel = &CancelFlag();
  settings.kind = *host::OutputKindByName(line.type);
  std::vector<std::filesystem::path> documents;
  if (*convert) {
    documents.assign(line.inputs.begin(), line.inputs.end());
    const bool batch = host::DocumentWalk::IsBatch(documents);
    // Equal means both are empty or both are given, and either is an error: there must be one
    // destination.
    if (line.single.empty() == line.outDir.empty())
      return Usage("convert needs either -o DIR or --single FILE");
    if (!line.single.empty() && batch) return Usage("--single takes one document");
    if (settings.module.embedImages && settings.kind != host::OutputKind::kHtml)
      return Usage(host::kEmbedImagesProblem);
    if (batch && std::count(documents.begin(), documents.end(), "-"))
      return Usage("- (standard input) is converted alone, not with other documents");
    if (line.resume && !batch) return Usage("--resume is for folders and several documents");
    // A walk made only for this test asks for the first document, so an empty folder ends here as
    // a usage error. RunBatch gets the arguments again, not this walk.
    if (batch && !host::DocumentWalk(documents, line.outDir).Next()) return Usage("no documents to convert");
  }

  // Owned here until the command returns; the functions below only borrow the module by reference.
  std::unique_ptr<host::ExportModule> module = LoadModule(line.modules);
  if (!module) return host::ExitCode(FailureKind::kInstallation);
  settings.moduleDirectory = module->directory();
  // Installed only now, so that a Ctrl-C during the checks and the module loading still ends the
  // process in the default way.
  InstallSignalHandlers();
  if (*tokens) return RunTokens(*module, settings, line);
  if (*toc) return RunToc(*module, settings, line);
  // Exactly one sub-command is required, so what remains is convert, the one for which documents
  // was filled.
  return RunConvert(*module, settings, line, documents);
}

}  // namespace sectex::cli

int main(int argc, char **argv) {
  // The user's locale for the names in date fields and the charset guess;
  // numbers stay in the C form.
  std::setlocale(LC_ALL, "");
  // Must follow the LC_ALL call, which sets LC_NUMERIC too. In a locale with a decimal comma the
  // rate "1.5/s" would otherwise read "1,5/s".
  std::setlocale(LC_NUMERIC, "C");
  sectex::host::PinLocalTimeZone();
  // What no job caught ends the command with its exit code, not an abort.
  try {
    return sectex::cli::Main(argc, argv);
  } catch (const std::bad_alloc &) {
    // A fixed text through fputs needs no string to be built, which matters when memory has run
    // out. This handler stands first because bad_alloc is also a std::exception.
    std::fputs("sectex: out of memory\n", stderr);
    return sectex::host::ExitCode(sectex::host::FailureKind::kOutOfMemory);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "sectex: %s\n", error.what());
    return sectex::host::ExitCode(sectex::host::FailureKind::kInternal);
  }
}
