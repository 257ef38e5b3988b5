// The server's answers on YAZ's generic frontend server (GFS): the bend_* handlers of every
// session, over the bases opened at start. A session (one association) keeps its named
// result sets; everything else is shared and read-only. Every request is checked against
// the limits below and answered with a Bib-1 diagnostic (SRU: the diagnostic YAZ maps it to)
// when it passes one; no handler lets an error of ours end the connection or the server.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <yaz/backend.h>

#include "serve/served_base.h"

struct ServeLimits {
  int records_a_present = 100;   // records in one present or SRU response
  int result_sets = 16;          // named result sets of one session
  int scan_terms = 100;          // terms in one scan response
};

struct ServeState {
  std::vector<std::unique_ptr<ServedBase>> bases;
  ServeLimits limits;
  std::string listen;  // as given, for explain
};

// The state the handlers answer from; set once before the server starts.
void SetServeState(ServeState* state);

// The base of a name (case is ignored, as Z39.50 clients send names in any case), or nullptr.
ServedBase* FindBase(const ServeState& state, const char* name);

bend_initresult* ServeInit(bend_initrequest* request);
void ServeClose(void* handle);

// The ZeeRex record of one base (or of the server and its bases for any other name), for
// SRU explain.
std::string ExplainRecord(const ServeState& state, const ServedBase* base);
