// The host program's automatic operator on Windows: the auto-operator thread
// answering the driver's windows from a script file.
#include <fstream>
#include <sstream>

#include "host_operator.h"
#include "win32_auto_operator.h"

namespace host {

namespace {

// Wraps the auto-operator behind the Operator interface: its answering thread starts when this
// object is built, and the log is written only when it is destroyed.
class ScriptedOperator : public Operator {
 public:
  ScriptedOperator(std::vector<autoop::Step> steps, std::string logPath)
      : operator_(std::move(steps)), logPath_(std::move(logPath)) {
    operator_.Start();
  }
  // Stops the thread before reading its log, so the file holds every recorded line plus the final
  // result line; with an empty logPath nothing is written.
  ~ScriptedOperator() override {
    operator_.Stop();
    if (!logPath_.empty()) {
      std::ofstream log(logPath_, std::ios::binary | std::ios::trunc);
      log << operator_.LogText();
      log << (operator_.Succeeded() ? "result: all steps done\n" : "result: FAILED\n");
    }
  }

 private:
  autoop::AutoOperator operator_;
  std::string logPath_;
};

}  // namespace

std::unique_ptr<Operator> StartOperator(const std::string& answersPath, const std::string& logPath,
                                        std::string& error) {
  // Reads the whole script in binary mode and parses it before anything starts, so a bad line
  // starts no thread.
  std::ifstream file(answersPath, std::ios::binary);
  if (!file) {
    error = "cannot read the answers file " + answersPath;
    return nullptr;
  }
  std::ostringstream script;
  script << file.rdbuf();
  std::vector<autoop::Step> steps;
  if (!autoop::ParseScript(script.str(), steps, error)) {
    error = answersPath + ": " + error;
    return nullptr;
  }
  return std::make_unique<ScriptedOperator>(std::move(steps), logPath);
}

}  // namespace host
