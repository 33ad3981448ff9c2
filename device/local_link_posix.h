// The Linux local link's listening socket as a plain descriptor, for the benchmarks' own servers.
#pragma once

#include <string>

namespace qv7 {

// A listening SOCK_SEQPACKET socket at `path`, bound under a staging name and renamed into place once it listens.
// Returns the descriptor, or -1 with `error` saying why.
int listenForHost(const std::string& path, std::string& error);

}  // namespace qv7
