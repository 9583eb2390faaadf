#include "botwire/gtpcommand/loop_client.h"

namespace botwire::gtpcommand {

Error LoopClient::Start(EventLoop* loop, std::string_view command_line,
                        const ClientOptions& options, LoopTarget* target,
                        std::unique_ptr<LoopClient>* client) {
  (void)loop, (void)command_line, (void)options, (void)target, (void)client;
  return Error::Failure("exec: not implemented yet");
}
LoopClient::~LoopClient() { *alive_ = false; }
Error LoopClient::Write(std::string_view line) {
  (void)line;
  return Error::Failure("write: file already closed");
}
bool LoopClient::Retract() { return false; }
void LoopClient::CloseInput() {}
bool LoopClient::Kill(int sig) {
  (void)sig;
  return false;
}

}  // namespace botwire::gtpcommand
