// No automatic operator on this platform: the console operator reads stdin.
#include "host_operator.h"

namespace host {

std::unique_ptr<Operator> StartOperator(const std::string&, const std::string&,
                                        std::string& error) {
  error =
      "--answers is available on Windows only; here the driver reads the operator's answers "
      "from standard input";
  return nullptr;
}

}  // namespace host
