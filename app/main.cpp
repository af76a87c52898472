// hotelbill: asks for a hotel's prices and a party's stay, prints the bill
// and waits for a key.
#include <cstddef>
#include <string_view>

#include "app/confinement/confinement.h"
#include "app/terminal/key_wait.h"
#include "billing/cost_rules.h"
#include "billing/stay_records.h"
#include "console/bill_report.h"
#include "console/continue_watch.h"
#include "console/descriptor_buffers.h"
#include "console/entry_dialogue.h"
#include "console/lines.h"
#include "console/messages.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;  // as grep and diff give for one

enum class Request { kBill, kHelp, kVersion, kUnknown };

struct Arguments {
  Request request = Request::kBill;
  const char* unknown = nullptr;  // the argument refused, with kUnknown
};

// What the arguments ask for, read in order as getopt reads them: the
// first decides. --help or --version is answered, whatever follows; any
// other argument is refused, even before --help; "--" ends the options, and
// nothing may follow it.
Arguments requestOf(int argc, char** argv) {
  // argv[0] is the program's own name, whatever the caller made it.
  if (argc < 2) return {};
  const std::string_view first = argv[1];
  if (first == "--help") return {Request::kHelp};
  if (first == "--version") return {Request::kVersion};
  if (first != "--") return {Request::kUnknown, argv[1]};
  return argc == 2 ? Arguments{} : Arguments{Request::kUnknown, argv[2]};
}

// Says on err that the run failed; returns the exit status.
int failed(OutputBuffer& err, Failure failure, int error) {
  writeFailure(err, failure, error);
  return kFailed;
}

// The three standard descriptors through buffers of our own, which wait on
// a descriptor that is not ready rather than take it for failed. They live
// outside main's stack frame: with stack-clash protection a frame of 72 KiB
// is probed page by page on entry, a page fault each, where static storage
// is touched only as far as it is used.
constexpr int kStandardError = 2;  // where the complaints go
InputBuffer in(0);
OutputBuffer out(1);
OutputBuffer err(kStandardError);

}  // namespace

int main(int argc, char** argv) {
  // The width that complaints fit, asked while the terminal may be asked.
  const std::size_t columns = terminalColumns(kStandardError);
  // Nothing the caller left open is written to; the key's terminal is
  // opened while files can be, and a failure told after the bill.
  closeInheritedDescriptors();
  const int terminal = openTerminal();
  // From here on the program reads, writes and waits, and nothing more.
  confineProcess();
  if (const Arguments arguments = requestOf(argc, argv);
      arguments.request != Request::kBill) {
    if (arguments.request == Request::kUnknown) {
      // err is flushed as the program ends, as after any other failure.
      writeUnknownArgument(err, arguments.unknown);
      return kUsageError;
    }
    if (arguments.request == Request::kHelp) {
      writeHelp(out);
    } else {
      writeVersion(out);
    }
    return out.flush() ? 0 : failed(err, Failure::kWrite, out.writeError());
  }

  DialogueContext console{in, out, err, standardInputIsTerminal()};
  console.columns = columns;
  Tariff tariff;
  Party party;
  Usage usage;
  Bill bill;

  // At a terminal, a question left open by a stop is asked again once the
  // program is back in the foreground.
  if (console.atTerminal) {
    startContinueWatch();
    in.endInterruptedReadsWhen(continuedInForeground);
  }
  // The compiler adds a way out for a value that is no DialogueEnd at all,
  // which nothing can take.
  switch (runEntryDialogue(console, tariff, party, usage)) {  // GCOVR_EXCL_BR_LINE
    case DialogueEnd::kComplete:
      break;
    case DialogueEnd::kInputFailed:
      return kFailed;
    case DialogueEnd::kReadFailed:
      return failed(err, Failure::kRead, in.readError());
    case DialogueEnd::kOutputFailed:
      return failed(err, Failure::kWrite, out.writeError());
  }

  computeBill(tariff, party, usage, bill);
  if (const std::size_t figure = firstNonFiniteFigure(bill);
      figure < kFigureCount) {
    endOpenLine(console);
    writeOutOfRange(err, figureName(figure), console.atTerminal, columns);
    return kFailed;
  }

  printBill(out, bill);
  if (!out) return failed(err, Failure::kWrite, out.writeError());

  if (const int error = waitForKey(terminal); error != 0) {
    return failed(err, Failure::kOpenTerminal, error);
  }
  // EQUIVALENT_MUTANT(statement removed): The last statement of main: main
  // returns 0 without it.
  return 0;
}
