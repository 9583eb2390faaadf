/*
 * Opens a link to a peer process, times commands sent through it and takes it down again. SendLoop
 * runs its timed loop between StartLink and StopLink, so neither start nor shutdown is timed.
 * Errors reach the benchmark through SkipWithError.
 */
#include "bench/peers/link.h"

#include <utility>

#include "botwire/gtpcommand/tasks.h"

namespace bench::peers {

using botwire::gtpcommand::CMDClient;
using botwire::Error;

std::shared_ptr<botwire::GTPCommand> StartLink(benchmark::State& state,
                                               const std::string& peer_path,
                                               const std::vector<std::string>& peer_args,
                                               std::shared_ptr<CMDClient>* client) {
  Error err = botwire::gtpcommand::NewCMDClient(peer_path, peer_args, client);
  if (!err.ok()) {
    state.SkipWithError(err.text().c_str());
    return nullptr;
  }
  std::shared_ptr<botwire::GTPCommand> exchange;
  err = botwire::NewGTPCommand(*client, &exchange);
  if (!err.ok()) {
    state.SkipWithError(err.text().c_str());
    (*client)->Close();
    // *client stays set here, so SendLoop still hands it to StopLink, which waits for the tasks.
    return nullptr;
  }
  return exchange;
}

void StopLink(std::shared_ptr<CMDClient> client) {
  if (client) client->Close();
  client.reset();
  botwire::gtpcommand::WaitLiveTasks(1);
}

void SendLoop(benchmark::State& state, const std::string& peer_path,
              const std::vector<std::string>& peer_args, std::string_view command) {
  std::shared_ptr<CMDClient> client;
  std::shared_ptr<botwire::GTPCommand> gtp = StartLink(state, peer_path, peer_args, &client);
  if (!gtp) {
    StopLink(std::move(client));
    return;
  }
  botwire::gtpcommand::Result result;
  for (auto _ : state) {
    Error err = gtp->SendCMD(command, &result);
    if (!err.ok()) {
      state.SkipWithError(err.text().c_str());
      // SkipWithError does not leave the loop by itself.
      break;
    }
  }
  // The exchange was built on the client, so its reference goes before the link is closed.
  gtp.reset();
  StopLink(std::move(client));
}

}  // namespace bench::peers
