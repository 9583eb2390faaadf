// The command exchange as the driver uses it: start a command, wait for its
// answer, know the engine's version. It is also the link's target (see
// link_target.h), which feeds it the engine's lines.
#ifndef BOTWIRE_GTPCOMMAND_COMMAND_INTERFACE_H_
#define BOTWIRE_GTPCOMMAND_COMMAND_INTERFACE_H_

#include <string>
#include <string_view>

#include "botwire/gtpcommand/error.h"
#include "botwire/gtpcommand/link_target.h"
#include "botwire/gtpcommand/result.h"

namespace botwire::gtpcommand {

class CommandInterface : public LinkTarget {
 public:
  ~CommandInterface() override = default;

  // Waits for the answer of the command just started and stores its record
  // in *out. Caller's flow only.
  virtual Error Result(std::string_view command, gtpcommand::Result* out) = 0;

  // Prepares for a new command and writes it to the engine. Caller's flow
  // only.
  virtual Error Start(std::string_view command) = 0;

  // StdErr and StdOut as LinkTarget describes them: the engine's lines,
  // called by the link's readers concurrently.
  void StdErr(std::string_view line) override = 0;
  void StdOut(std::string_view line) override = 0;

  // The engine's version as a number (0 when unknown).
  virtual double Version() = 0;
};

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_COMMAND_INTERFACE_H_
