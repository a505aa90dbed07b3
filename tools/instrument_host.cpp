// instrument-host: loads a driver plug-in by path, resolves its thirteen
// functions and runs the order of use from the command line, printing the
// spectrum as a table and a terminal plot and writing CSV or CGATS files.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host_operator.h"
#include "host_output.h"
#include "instrument_driver.h"
#include "platform/library.h"

namespace {

// Process exit codes, as listed at the end of the help text. Run returns at the first failed
// stage, but any buffer finding replaces kNoMeasurement or kCannotWrite with kBufferCheckFailed.
enum ExitCode : int {
  kOk = 0,
  kUsage = 2,
  kCannotLoad = 3,
  kInitializeFailed = 4,
  kCalibrationFailed = 5,
  kNoMeasurement = 6,
  kBufferCheckFailed = 7,
  kCannotWrite = 8,
};

// Printed to stdout for --help, and to stderr after every usage error.
constexpr const char* kHelp =
    "Usage: instrument-host DRIVER [options]\n"
    "Loads the driver plug-in DRIVER (a path to a .so or .dll), initialises the\n"
    "instrument and runs the steps asked for, in this order:\n"
    "  --language ID      choose the driver's language first (1033 US English, 0 the\n"
    "                     thread's language)\n"
    "  --configure        open the configuration window, then initialise again\n"
    "  --calibrate        calibrate the instrument\n"
    "  --measure          measure and print the spectrum\n"
    "  --measure-wait SECONDS\n"
    "                     when the instrument has not finished as Instrument_Measure\n"
    "                     returns, ask for the spectrum every 100 ms for up to\n"
    "                     SECONDS (default 10; 0 gives up at once)\n"
    "  --poll SECONDS     wait up to SECONDS for a measurement started at the\n"
    "                     instrument (asks every 100 ms), then print it\n"
    "  --info             print model, serial number, range, measurement type and\n"
    "                     configuration text\n"
    "  --csv FILE         also write the spectrum as CSV\n"
    "  --cgats FILE       also write the spectrum as CGATS.17\n"
    "  --no-plot          print the table without the plot\n"
    "  --check-buffers    self-test of the driver's buffer handling and results\n"
    "                     (guard bytes around every buffer, 0/1 truth values)\n"
    "  --answers FILE     (Windows) answer the driver's windows from FILE\n"
    "  --answers-log FILE (Windows) record the windows answered\n"
    "  --trace FILE       append the driver's wire trace to FILE (sets\n"
    "                     INSTRUMENT_TRACE for this run)\n"
    "  --load-only        load DRIVER, check that it has the thirteen functions\n"
    "                     and stop (nothing is initialised)\n"
    "  --version          print this program's version\n"
    "  --help             show this text\n"
    "On Linux the driver asks the operator on the terminal and reads the answers\n"
    "from standard input; this program never reads standard input itself.\n"
    "Every buffer handed to the driver has guard bytes; a driver that writes past\n"
    "a buffer is reported.\n"
    "Exit codes: 0 done, 2 usage error, 3 the driver cannot be loaded or lacks a\n"
    "function, 4 initialisation failed, 5 calibration failed, 6 no measurement,\n"
    "7 the buffer check failed, 8 an output file cannot be written.\n";

// The parsed command line; an empty string means the option was not given, and measureWaitSeconds
// keeps 10 unless --measure-wait sets it.
struct Options {
  std::string driver;
  std::optional<int> language;
  bool configure = false;
  bool calibrate = false;
  bool measure = false;
  double measureWaitSeconds = 10;
  std::optional<double> pollSeconds;
  bool info = false;
  bool plot = true;
  bool checkBuffers = false;
  std::string csv;
  std::string cgats;
  std::string answers;
  std::string answersLog;
  std::string trace;
  bool version = false;
  bool loadOnly = false;
};

// Thrown by the parsers and caught in main, which prints the text, then the help text, and exits
// with kUsage.
struct UsageError {
  std::string text;
};

// Whole-string base-10 parse: "1033" gives 1033, while "" or "10x" give nullopt because the parse
// must end at the terminator.
std::optional<long long> ParseInteger(std::string_view value) {
  if (value.empty()) return std::nullopt;
  // strtoll needs a zero-terminated string, which a string_view does not promise.
  std::string copy(value);
  char* end = nullptr;
  const long long number = std::strtoll(copy.c_str(), &end, 10);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return number;
}

// Accepts fractions such as "0.5". Empty text or trailing characters such as "5s" are rejected,
// and the negated range test also rejects NaN because every comparison with NaN is false.
double ParseSeconds(const std::string& text, std::string_view option) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 86400)) {
    throw UsageError{std::string(option) + " needs a number of seconds (0 to 86400)"};
  }
  return seconds;
}

// Arguments are read left to right. --version and --help return at once, so later arguments, even
// bad ones, and the missing-driver check are skipped.
Options ParseOptions(int argc, char** argv, bool& help) {
  Options options;
  help = false;
  // Takes the next argument as the option's value and moves i past it; an option given as the last
  // argument throws.
  auto value = [&](int& i, std::string_view option) -> std::string {
    if (i + 1 >= argc) throw UsageError{std::string(option) + " needs a value"};
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      options.version = true;
      return options;
    }
    if (arg == "--help" || arg == "-h") {
      help = true;
      return options;
    } else if (arg == "--language") {
      const auto id = ParseInteger(value(i, arg));
      // Language ids must lie in 0..0xFFFF.
      if (!id || *id < 0 || *id > 0xFFFF) throw UsageError{"--language needs a language id"};
      options.language = static_cast<int>(*id);
    } else if (arg == "--configure") {
      options.configure = true;
    } else if (arg == "--calibrate") {
      options.calibrate = true;
    } else if (arg == "--measure") {
      options.measure = true;
    } else if (arg == "--measure-wait") {
      options.measureWaitSeconds = ParseSeconds(value(i, arg), arg);
    } else if (arg == "--poll") {
      options.pollSeconds = ParseSeconds(value(i, arg), arg);
    } else if (arg == "--info") {
      options.info = true;
    } else if (arg == "--no-plot") {
      options.plot = false;
    } else if (arg == "--check-buffers") {
      options.checkBuffers = true;
    } else if (arg == "--csv") {
      options.csv = value(i, arg);
    } else if (arg == "--cgats") {
      options.cgats = value(i, arg);
    } else if (arg == "--answers") {
      options.answers = value(i, arg);
    } else if (arg == "--answers-log") {
      options.answersLog = value(i, arg);
    } else if (arg == "--load-only") {
      options.loadOnly = true;
    } else if (arg == "--trace") {
      options.trace = value(i, arg);
      if (options.trace.empty()) throw UsageError{"--trace needs a file name"};
    } else if (arg.starts_with("-")) {
      throw UsageError{"unknown option " + std::string(arg)};
    } else if (options.driver.empty()) {
      options.driver = arg;
    } else {
      throw UsageError{"only one driver can be loaded"};
    }
  }
  // These cross-checks run after the whole scan, so the order of the options does not affect them.
  if (options.driver.empty()) throw UsageError{"no driver given"};
  if (options.measure && options.pollSeconds) {
    throw UsageError{"--measure and --poll exclude each other"};
  }
  // File output needs a spectrum, which only --measure or --poll produce.
  if ((!options.csv.empty() || !options.cgats.empty()) && !options.measure &&
      !options.pollSeconds) {
    throw UsageError{"--csv and --cgats need --measure or --poll"};
  }
  if (!options.answersLog.empty() && options.answers.empty()) {
    throw UsageError{"--answers-log needs --answers"};
  }
  return options;
}

// The thirteen functions, resolved by name.
struct Driver {
  // Each pointer stays null until ResolveAll finds its symbol; Run calls none of them unless all
  // thirteen were found.
  Instrument_Initialize_Fn Initialize = nullptr;
  Instrument_Configure_Fn Configure = nullptr;
  Instrument_Calibrate_Fn Calibrate = nullptr;
  Instrument_Measure_Fn Measure = nullptr;
  Instrument_IsDataAvailable_Fn IsDataAvailable = nullptr;
  Instrument_GetReflectances_Fn GetReflectances = nullptr;
  Instrument_IsReflectance_Fn IsReflectance = nullptr;
  Instrument_GetModel_Fn GetModel = nullptr;
  Instrument_GetSerialNo_Fn GetSerialNo = nullptr;
  Instrument_GetLoWavelength_Fn GetLoWavelength = nullptr;
  Instrument_GetHiWavelength_Fn GetHiWavelength = nullptr;
  Instrument_GetConfigString_Fn GetConfigString = nullptr;
  Instrument_SetLanguage_Fn SetLanguage = nullptr;
};

// Looks up one exported name and casts it to the declared pointer type. A missing name is added to
// `missing` instead of stopping, so all absent functions are reported together.
template <class Fn>
void Resolve(const plat::SharedLibrary& library, const char* name, Fn& function,
             std::vector<std::string>& missing) {
  function = reinterpret_cast<Fn>(library.Symbol(name));
  if (function == nullptr) missing.push_back(name);
}

// The returned list is empty only when every one of the thirteen names resolved.
std::vector<std::string> ResolveAll(const plat::SharedLibrary& library, Driver& driver) {
  std::vector<std::string> missing;
  Resolve(library, "Instrument_Initialize", driver.Initialize, missing);
  Resolve(library, "Instrument_Configure", driver.Configure, missing);
  Resolve(library, "Instrument_Calibrate", driver.Calibrate, missing);
  Resolve(library, "Instrument_Measure", driver.Measure, missing);
  Resolve(library, "Instrument_IsDataAvailable", driver.IsDataAvailable, missing);
  Resolve(library, "Instrument_GetReflectances", driver.GetReflectances, missing);
  Resolve(library, "Instrument_IsReflectance", driver.IsReflectance, missing);
  Resolve(library, "Instrument_GetModel", driver.GetModel, missing);
  Resolve(library, "Instrument_GetSerialNo", driver.GetSerialNo, missing);
  Resolve(library, "Instrument_GetLoWavelength", driver.GetLoWavelength, missing);
  Resolve(library, "Instrument_GetHiWavelength", driver.GetHiWavelength, missing);
  Resolve(library, "Instrument_GetConfigString", driver.GetConfigString, missing);
  Resolve(library, "Instrument_SetLanguage", driver.SetLanguage, missing);
  return missing;
}

// Collects what the buffer checks found; any finding fails the run.
struct Findings {
  std::vector<std::string> problems;
  // Records `what` only when `ok` is false; nothing stops the run at the moment a problem is
  // found.
  void Check(bool ok, const std::string& what) {
    if (!ok) problems.push_back(what);
  }
};

// Keeps the function's integer result next to the text so CheckBuffers can test it against the
// buffer size.
struct Text {
  std::string value;
  int result = 0;
};

// Text from a buffer of `size` bytes, checked for writes past it and for a
// terminator inside it when `terminated`.
template <class Fn>
Text ReadText(Fn function, std::size_t size, const char* what, bool terminated,
              Findings& findings) {
  // The buffer starts full of the guard pattern, not zeros. A driver that writes no terminator
  // therefore leaves no zero, and Text() returns all `size` bytes. With `terminated` set, text of
  // length `size` is reported as unterminated.
  host::GuardedBuffer<char> buffer(size);
  Text text;
  text.result = function(buffer.data());
  findings.Check(buffer.Intact(), std::string(what) + ": the driver wrote past its " +
                                      std::to_string(size) + "-byte buffer");
  text.value = buffer.Text();
  if (terminated) {
    findings.Check(text.value.size() < size, std::string(what) + ": no terminating zero");
  }
  return text;
}

// Only exactly 0 or 1 pass; for example, 2 or -1 is a finding.
bool TruthValue(int value) {
  return value == 0 || value == 1;
}

// Current UTC time in ISO 8601 form ending in Z; an empty string when gmtime fails.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  char text[32] = "";
  // The result of gmtime is copied at once because it points at storage shared by later calls.
  if (const std::tm* utc = std::gmtime(&now)) {
    parts = *utc;
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  }
  return text;
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  // Closed before the stream is tested, so a failure while flushing on close also counts; true
  // only when opening, writing and closing all succeeded.
  file.close();
  return static_cast<bool>(file);
}

struct Info {
  Text model, serial, config;
  int lo = 0, hi = 0, reflectance = 0;
};

Info ReadInfo(const Driver& driver, Findings& findings) {
  Info info;
  // The model text need not be zero-terminated; only the configuration text is checked for a
  // terminator.
  info.model = ReadText(driver.GetModel, INSTRUMENT_MODEL_BUFFER_SIZE, "model", false, findings);
  // The serial number may fill all 50 bytes without a terminator.
  info.serial =
      ReadText(driver.GetSerialNo, INSTRUMENT_SERIAL_BUFFER_SIZE, "serial number", false, findings);
  info.config = ReadText(driver.GetConfigString, INSTRUMENT_CONFIG_BUFFER_SIZE,
                         "configuration text", true, findings);
  // These three answers are used as returned; their ranges are checked only by CheckBuffers.
  info.lo = driver.GetLoWavelength();
  info.hi = driver.GetHiWavelength();
  info.reflectance = driver.IsReflectance();
  return info;
}

// The self-test behind --check-buffers: results and buffers of every query,
// and the once-only hand-over of a spectrum.
void CheckBuffers(const Driver& driver, const Info& info, Findings& findings) {
  // A low wavelength of 0 passes. The limits in the messages, 340 and 780 nm, are the first and
  // last points of the output grid.
  findings.Check(TruthValue(info.reflectance), "Instrument_IsReflectance is not 0 or 1");
  findings.Check(info.lo <= info.hi, "the wavelength range is reversed");
  findings.Check(info.lo >= host::kFirstNm || info.lo == 0, "the low wavelength is below 340 nm");
  findings.Check(info.hi <= host::kFirstNm + host::kStepNm * (host::kRowValues - 1),
                 "the high wavelength is above 780 nm");
  // The length result must lie between 0 and the buffer size; a larger value claims more text than
  // the driver could have written.
  findings.Check(info.model.result >= 0 && info.model.result <= INSTRUMENT_MODEL_BUFFER_SIZE,
                 "Instrument_GetModel returned more than the buffer holds");
  findings.Check(info.serial.result >= 0 && info.serial.result <= INSTRUMENT_SERIAL_BUFFER_SIZE,
                 "Instrument_GetSerialNo returned more than the buffer holds");
  findings.Check(TruthValue(driver.IsDataAvailable()), "Instrument_IsDataAvailable is not 0 or 1");
  // Whatever waits is fetched once; afterwards nothing may be written.
  host::GuardedBuffer<float> first(INSTRUMENT_SPECTRUM_VALUES);
  // Whatever spectrum waits is taken here. If the driver reports nothing copied, the buffer must
  // still hold its fill pattern.
  const bool copied = driver.GetReflectances(first.data());
  findings.Check(first.Intact(), "Instrument_GetReflectances wrote past 90 floats");
  if (!copied) findings.Check(first.Untouched(), "Instrument_GetReflectances wrote without data");
  host::GuardedBuffer<float> second(INSTRUMENT_SPECTRUM_VALUES);
  // A second fetch right after must return false, write nothing into the buffer and leave the
  // guards intact.
  findings.Check(!driver.GetReflectances(second.data()) && second.Untouched() && second.Intact(),
                 "a second Instrument_GetReflectances wrote to the buffer");
}

// Asks Instrument_IsDataAvailable every 100 ms until a spectrum waits or
// `seconds` have passed (at least once). True when one waits.
bool PollForData(const Driver& driver, double seconds, Findings& findings) {
  // The loop asks once even with 0 seconds; with 1 second it asks at about 0, 0.1 … 1.0 s before
  // giving up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const int available = driver.IsDataAvailable();
    // Every answer is checked; anything other than 1, including values that are not truth values,
    // keeps the loop waiting.
    findings.Check(TruthValue(available), "Instrument_IsDataAvailable is not 0 or 1");
    if (available == 1) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Runs the stages in the order the help text gives. The auto-operator and the trace variable are
// set up before the driver is loaded, so they are in place before any driver call.
int Run(const Options& options) {
  std::string error;
  std::unique_ptr<host::Operator> autoOperator;
  if (!options.answers.empty()) {
    // A failure here, including the refusal on platforms without an auto-operator, exits as a
    // usage error.
    autoOperator = host::StartOperator(options.answers, options.answersLog, error);
    if (!autoOperator) {
      std::cerr << "instrument-host: " << error << "\n";
      return kUsage;
    }
  }

  if (!options.trace.empty()) {
    // The driver reads the variable when it opens its port; putenv keeps the
    // string, so it lives as long as the process.
    static std::string traceVariable;
    traceVariable = "INSTRUMENT_TRACE=" + options.trace;
    putenv(traceVariable.data());
  }
  const std::unique_ptr<plat::SharedLibrary> library =
      plat::LoadSharedLibrary(options.driver, error);
  if (!library) {
    std::cerr << "instrument-host: cannot load " << options.driver << ": " << error << "\n";
    return kCannotLoad;
  }
  Driver driver;
  // Every function is resolved before any is called, so a driver with one function missing is
  // never initialised.
  const std::vector<std::string> missing = ResolveAll(*library, driver);
  if (!missing.empty()) {
    std::cerr << "instrument-host: " << options.driver << " is not an instrument driver; missing:";
    for (const std::string& name : missing) std::cerr << " " << name;
    std::cerr << "\n";
    return kCannotLoad;
  }
  // --load-only stops before any driver function is called.
  if (options.loadOnly) {
    std::cout << options.driver << ": loaded; all thirteen functions found\n";
    return kOk;
  }

  Findings findings;
  if (options.language) {
    // SetLanguage runs before Initialize; a result other than 1 is only recorded as a finding.
    const int result = driver.SetLanguage(*options.language);
    findings.Check(result == 1, "Instrument_SetLanguage did not return 1");
  }
  const int initialized = driver.Initialize();
  findings.Check(TruthValue(initialized), "Instrument_Initialize is not 0 or 1");
  // A result of 0 or a value that is not a truth value ends the run here, before the findings are
  // reported.
  if (initialized != 1) {
    std::cerr << "instrument-host: the instrument was not initialised\n";
    return kInitializeFailed;
  }
  if (options.configure) {
    // The result of Configure is not used; only the second Initialize decides whether the run goes
    // on.
    driver.Configure();
    if (driver.Initialize() != 1) {
      std::cerr << "instrument-host: the instrument was not initialised after configuring\n";
      return kInitializeFailed;
    }
  }
  // The result of Calibrate is read as a boolean, so any nonzero value counts as success.
  if (options.calibrate && !driver.Calibrate()) {
    std::cerr << "instrument-host: calibration failed\n";
    return kCalibrationFailed;
  }

  // Some queries talk to the instrument: ask only what is needed.
  Info info;
  // The CGATS header needs the model and serial number, so --cgats also triggers the full read. A
  // plain measurement asks only for the range that limits the grid.
  if (options.info || options.checkBuffers || !options.cgats.empty()) {
    info = ReadInfo(driver, findings);
  } else if (options.measure || options.pollSeconds) {
    info.lo = driver.GetLoWavelength();
    info.hi = driver.GetHiWavelength();
  }
  if (options.info) {
    // Any reflectance value other than 1 is printed as transmittance.
    std::cout << "model: " << info.model.value << "\n"
              << "serial number: " << info.serial.value << "\n"
              << "range: " << info.lo << "-" << info.hi << " nm\n"
              << "type: " << (info.reflectance == 1 ? "reflectance" : "transmittance") << "\n"
              << "configuration: " << info.config.value << "\n";
  }

  int status = kOk;
  if (options.measure || options.pollSeconds) {
    bool waiting = false;
    if (options.measure) {
      const int measured = driver.Measure();
      findings.Check(TruthValue(measured), "Instrument_Measure is not 0 or 1");
      // A result of 1 means a spectrum is ready to fetch right away.
      waiting = measured == 1;
      // A driver may return 0 while the instrument is still measuring and
      // collect the spectrum at a later poll.
      if (!waiting && options.measureWaitSeconds > 0)
        waiting = PollForData(driver, options.measureWaitSeconds, findings);
    } else {
      // A measurement the operator starts at the instrument: ask until it arrives.
      waiting = PollForData(driver, *options.pollSeconds, findings);
    }
    host::Spectrum spectrum;
    // The printed and written rows are limited to the range the driver reported.
    spectrum.loNm = info.lo;
    spectrum.hiNm = info.hi;
    host::GuardedBuffer<float> values(INSTRUMENT_SPECTRUM_VALUES);
    // Because of the short-circuit, GetReflectances is called only when a spectrum is reported
    // waiting; otherwise the buffer stays untouched and its guards still pass.
    const bool copied = waiting && driver.GetReflectances(values.data());
    findings.Check(values.Intact(), "Instrument_GetReflectances wrote past 90 floats");
    if (!copied) {
      std::cerr << "instrument-host: no measurement\n";
      status = kNoMeasurement;
    } else {
      // Both rows are copied in the driver's order: row 0 first, then row 1.
      std::copy(values.data(), values.data() + INSTRUMENT_SPECTRUM_VALUES, spectrum.values.begin());
      std::cout << host::FormatTable(spectrum);
      if (options.plot) std::cout << "\n" << host::FormatPlot(spectrum);
      // A failed write sets kCannotWrite, but the other file is still tried and the run goes on to
      // the checks.
      if (!options.csv.empty() && !WriteFile(options.csv, host::FormatCsv(spectrum))) {
        std::cerr << "instrument-host: cannot write " << options.csv << "\n";
        status = kCannotWrite;
      }
      if (!options.cgats.empty() &&
          !WriteFile(options.cgats,
                     host::FormatCgats(spectrum, info.model.value, info.serial.value, Today()))) {
        std::cerr << "instrument-host: cannot write " << options.cgats << "\n";
        status = kCannotWrite;
      }
    }
  }

  // The self-test runs last, after any measurement. A spectrum the measurement already fetched
  // must then not be handed over again.
  if (options.checkBuffers) CheckBuffers(driver, info, findings);
  // Findings from every stage count, not only those of --check-buffers, and all of them are
  // printed before exiting.
  if (!findings.problems.empty()) {
    for (const std::string& problem : findings.problems) {
      std::cerr << "instrument-host: buffer check: " << problem << "\n";
    }
    return kBufferCheckFailed;
  }
  // "passed" is printed only when there are no findings at all.
  if (options.checkBuffers) std::cout << "buffer check: passed\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  bool help = false;
  Options options;
  try {
    // Parsing happens before anything is loaded, so a usage error never touches the driver.
    options = ParseOptions(argc, argv, help);
  } catch (const UsageError& error) {
    std::cerr << "instrument-host: " << error.text << "\n\n" << kHelp;
    return kUsage;
  }
  if (help) {
    std::cout << kHelp;
    return kOk;
  }
  if (options.version) {
    std::cout << "instrument-host " << DRIVERS_VERSION << "\n";
    return kOk;
  }
  // unitbuf flushes stdout after each output, so printed lines are not held back while a driver
  // call runs or the driver writes to the same terminal.
  std::cout.setf(std::ios::unitbuf);
  return Run(options);
}
