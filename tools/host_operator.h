// The host program's optional automatic operator: answers the driver's
// windows from a script (Windows only; on Linux the driver's console operator
// reads the answers from standard input).
#pragma once

#include <memory>
#include <string>

namespace host {

class Operator {
 public:
  virtual ~Operator() = default;  // stops answering and writes the log
};

// Starts answering from `answersPath` (logging to `logPath` when not empty).
// Null with `error` set when it cannot start or the platform has none.
std::unique_ptr<Operator> StartOperator(const std::string& answersPath, const std::string& logPath,
                                        std::string& error);

}  // namespace host
