// The wire trace: one line per event on the line, appended and flushed at
// once so that a trace survives the host's crash.
#include "core/wire_trace.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/utf.h"

namespace {

// Any result other than these four ids is traced as "?", so a box answered with a button outside
// this set still gets a line.
const char* AnswerName(int answer) {
  switch (answer) {
    case form::kIdOk: return "OK";
    case form::kIdCancel: return "Cancel";
    case form::kIdYes: return "Yes";
    case form::kIdNo: return "No";
    default: return "?";
  }
}

// A text for a trace line: the operator's texts on one line.
std::string OneLine(std::u16string_view text) {
  // The text goes to UTF-8 first and is escaped byte by byte; UTF-8 never uses 0x0A or 0x0D inside
  // a multibyte character, so only real line breaks turn into the two-character escapes.
  std::string out;
  for (const char c : plat::Utf16ToUtf8(text)) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// start_ is set here so that time stamps have a base before any port opens; Open later moves that
// base to the opening.
WireTrace::WireTrace(std::u16string_view driver)
    : driver_(plat::Utf16ToUtf8(driver)), start_(std::chrono::steady_clock::now()) {}

WireTrace::~WireTrace() = default;

void WireTrace::Refresh() {
  // An unset variable counts as an empty path, which turns the trace off.
  const char* value = std::getenv(kVariable);
  const std::string path = value != nullptr ? value : "";
  // A new name closes the old file so that the next Line opens the new one, and it clears warned_
  // so that a failure on the new name gets its own message. The same name keeps the open file.
  if (path != path_) {
    if (file_.is_open()) file_.close();
    path_ = path;
    warned_ = false;
  }
  on_ = !path_.empty();
}

// For example, the bytes 'O', 'K', 0x0D give "OK\r" | 4F 4B 0D, and no bytes give "" | with
// nothing after it.
std::string WireTrace::Bytes(const std::uint8_t* bytes, std::size_t length) {
  std::string text = "\"";
  std::string hex;
  // This holds the longest piece, "\x" and two hex digits, with its terminating zero.
  char part[8];
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = bytes[i];
    if (b == '\r') {
      text += "\\r";
    } else if (b == '\n') {
      text += "\\n";
    } else if (b == '"' || b == '\\') {
      text += '\\';
      text += static_cast<char>(b);
    } else if (b >= 0x20 && b < 0x7F) {
      text += static_cast<char>(b);
    } else {
      std::snprintf(part, sizeof part, "\\x%02X", b);
      text += part;
    }
    std::snprintf(part, sizeof part, i == 0 ? "%02X" : " %02X", b);
    hex += part;
  }
  return text + "\" | " + hex;
}

void WireTrace::Line(const std::string& event) {
  // The file is opened at the first line, not in Refresh; append mode keeps earlier traces and
  // other drivers' lines, and binary mode writes '\n' unchanged.
  if (!file_.is_open()) {
    file_.open(std::filesystem::path(path_), std::ios::out | std::ios::app | std::ios::binary);
    // Each later Line tries to open again, so the trace starts once the file can be opened.
    if (!file_.is_open()) {
      // The driver goes on without its trace; said once per file name.
      if (!warned_) {
        std::fprintf(stderr, "%s: cannot open the trace file %s named by %s; no trace is kept\n",
                     driver_.c_str(), path_.c_str(), kVariable);
        warned_ = true;
      }
      return;
    }
  }
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start_)
                      .count();
  char stamp[32];
  // These are microseconds since start_, right-aligned in 12 columns so the lines sort by time.
  std::snprintf(stamp, sizeof stamp, "%12lld ", static_cast<long long>(us));
  const std::string line = stamp + driver_ + ' ' + event + '\n';
  // Never more than two files of kRollOverBytes: the full one becomes <file>.old.
  const std::streamoff at = file_.tellp();
  // at > 0 lets a line longer than the limit go into an empty file instead of rolling over again
  // and again. For example, with 4,194,000 bytes written, a 400-byte line makes 4,194,400, which
  // is more than 4,194,304, so the file rolls over.
  if (at > 0 && static_cast<std::uintmax_t>(at) + line.size() > kRollOverBytes) {
    file_.close();
    std::error_code error;
    // rename replaces an existing .old, so older traces are dropped; the error_code overload
    // reports a failure instead of throwing.
    std::filesystem::rename(std::filesystem::path(path_), std::filesystem::path(path_ + ".old"),
                            error);
    file_.open(std::filesystem::path(path_), std::ios::out | std::ios::trunc | std::ios::binary);
    // If the reopen fails, this line is lost and the next Line tries to open the file again.
    if (!file_.is_open()) return;
  }
  file_ << line;
  file_.flush();
}

void WireTrace::Open(std::u16string_view port, std::string_view mode, bool opened,
                     std::u16string_view error) {
  // The clock restarts before the on_ test, so the base moves even while tracing is off.
  start_ = std::chrono::steady_clock::now();
  if (!on_) return;
  std::string event = "open " + plat::Utf16ToUtf8(port) + " \"" + std::string(mode) + "\"";
  event += opened ? " done" : " FAILED: " + OneLine(error);
  Line(event);
}

void WireTrace::Close() {
  if (on_) Line("close");
}

void WireTrace::Purge() {
  if (on_) Line("purge receive queue");
}

void WireTrace::Write(const std::uint8_t* bytes, std::size_t length) {
  if (on_) Line("-> " + std::to_string(length) + " bytes " + Bytes(bytes, length));
}

void WireTrace::Read(const std::uint8_t* bytes, std::size_t length, std::uint32_t waitMs,
                     ReadEnd end) {
  if (!on_) return;
  // Any end other than the terminator or the maximum is reported as a timeout.
  const char* how = end == ReadEnd::kTerminator ? "ended at the terminator"
                    : end == ReadEnd::kMaximum  ? "ended at the maximum count"
                                                : "TIMED OUT";
  Line("<- " + std::to_string(length) + " bytes " + Bytes(bytes, length) + " (wait " +
       std::to_string(waitMs) + " ms per byte, " + how + ")");
}

void WireTrace::Error(std::u16string_view message) {
  if (on_) Line("instrument error: " + OneLine(message));
}

void WireTrace::Box(std::u16string_view caption, std::u16string_view text, int answer) {
  Refresh();  // a box can come before any port was opened
  if (on_) {
    Line("box \"" + OneLine(caption) + "\" \"" + OneLine(text) + "\" answered " +
         AnswerName(answer));
  }
}

int TracedUi::MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                         plat::Buttons buttons) {
  // The backend shows the box whether tracing is on or off; the answer is returned unchanged after
  // it is traced.
  const int answer = ui_.MessageBox(owner, text, caption, buttons);
  trace_.Box(caption, text, answer);
  return answer;
}
