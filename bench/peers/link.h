// The engine link over a fresh bench_peer, for benchmarks that time it.
//
// Each operation is for the benchmark's own thread; the link's tasks are
// its own threads, and StopLink waits until they are gone.
#ifndef BENCH_PEERS_LINK_H_
#define BENCH_PEERS_LINK_H_

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "botwire/gtpcommand.h"
#include "botwire/gtpcommand/cmdclient.h"

namespace bench::peers {

// Starts the peer at `peer_path` with `peer_args` behind a CMDClient and a
// GTPCommand ("version" already asked). Stores the client in *client (the
// caller passes it to StopLink) and returns the exchange; null, with the
// benchmark skipped and the client closed, when either cannot start.
std::shared_ptr<botwire::GTPCommand> StartLink(
    benchmark::State& state, const std::string& peer_path,
    const std::vector<std::string>& peer_args,
    std::shared_ptr<botwire::gtpcommand::CMDClient>* client);

// Closes the link and waits until its tasks are gone, so that the next
// measurement runs on a quiet process. A null client is fine.
void StopLink(std::shared_ptr<botwire::gtpcommand::CMDClient> client);

// `command` through SendCMD once per iteration over a fresh link; a failed
// command skips the benchmark with its error.
void SendLoop(benchmark::State& state, const std::string& peer_path,
              const std::vector<std::string>& peer_args, std::string_view command);

}  // namespace bench::peers

#endif  // BENCH_PEERS_LINK_H_
