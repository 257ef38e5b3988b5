// Searches with a present of ten records a second, against several Z39.50 servers side by side
// in one run: each round runs the same clients against every server in turn (the order turning
// from round to round); it prints each server's median and the median of the rounds' ratios.
//
//   serve_bench [--clients N] [--seconds S] [--rounds R] [--query PQF]... NAME=HOST:PORT/BASE[=FIXED]...
//
// Every client is a thread with a connection of its own (YAZ's ZOOM), searching the queries in
// turn and fetching records 1 to 10 of each result in MARC 21; a search that fails, finds fewer
// than ten records or returns an empty record counts as an error and ends the run with status 1.
// FIXED, when given, is the one query sent to that server instead of the list (yaz-ztest makes up
// its hits, and takes a number as its hit count).
#include <yaz/zoom.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Target {
  std::string name;
  std::string address;  // HOST:PORT/BASE
  std::string fixed;
  std::vector<double> rates;
};

struct Tally {
  std::atomic<long> searches{0};
  std::atomic<long> errors{0};
  std::atomic<long> records{0};
};

void Client(const Target& target, const std::vector<std::string>& queries, int offset,
            std::chrono::steady_clock::time_point end, Tally* tally) {
  ZOOM_options options = ZOOM_options_create();
  ZOOM_options_set(options, "preferredRecordSyntax", "usmarc");
  ZOOM_options_set(options, "count", "10");
  ZOOM_connection c = ZOOM_connection_create(options);
  ZOOM_connection_connect(c, target.address.c_str(), 0);
  const char* message = nullptr;
  const char* info = nullptr;
  if (ZOOM_connection_error(c, &message, &info) != 0) {
    std::fprintf(stderr, "%s: cannot connect: %s %s\n", target.name.c_str(), message, info ? info : "");
    tally->errors++;
  }
  for (size_t i = static_cast<size_t>(offset); std::chrono::steady_clock::now() < end && tally->errors == 0; ++i) {
    const std::string& query = target.fixed.empty() ? queries[i % queries.size()] : target.fixed;
    ZOOM_resultset r = ZOOM_connection_search_pqf(c, query.c_str());
    if (ZOOM_connection_error(c, &message, &info) != 0 || ZOOM_resultset_size(r) < 10) {
      std::fprintf(stderr, "%s: %s: %s %s (%zu hits)\n", target.name.c_str(), query.c_str(), message ? message : "",
                   info ? info : "", r ? ZOOM_resultset_size(r) : 0);
      tally->errors++;
      ZOOM_resultset_destroy(r);
      break;
    }
    ZOOM_record records[10] = {};
    ZOOM_resultset_records(r, records, 0, 10);
    for (ZOOM_record record : records) {
      int length = 0;
      if (record == nullptr || ZOOM_record_get(record, "raw", &length) == nullptr || length <= 0) {
        tally->errors++;
        break;
      }
      tally->records++;
    }
    tally->searches++;
    ZOOM_resultset_destroy(r);
  }
  ZOOM_connection_destroy(c);
  ZOOM_options_destroy(options);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 8, seconds = 5, rounds = 5;
  std::vector<std::string> queries;
  std::vector<Target> targets;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (arg == "--clients") {
      clients = std::atoi(value().c_str());
    } else if (arg == "--seconds") {
      seconds = std::atoi(value().c_str());
    } else if (arg == "--rounds") {
      rounds = std::atoi(value().c_str());
    } else if (arg == "--query") {
      queries.push_back(value());
    } else if (arg.find('=') != std::string::npos) {
      Target t;
      t.name = arg.substr(0, arg.find('='));
      std::string rest = arg.substr(arg.find('=') + 1);
      if (rest.find('=') != std::string::npos) {
        t.fixed = rest.substr(rest.find('=') + 1);
        rest = rest.substr(0, rest.find('='));
      }
      t.address = rest;
      targets.push_back(t);
    } else {
      std::fprintf(stderr, "serve_bench: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (targets.empty() || queries.empty() || clients < 1 || clients > 256 || seconds < 1 || seconds > 600 || rounds < 1 ||
      rounds > 100) {
    std::fprintf(stderr, "usage: serve_bench [--clients N] [--seconds S] [--rounds R] --query PQF... NAME=HOST:PORT/BASE[=FIXED]...\n");
    return 2;
  }
  long errors = 0;
  for (int round = 0; round < rounds && errors == 0; ++round) {
    for (size_t k = 0; k < targets.size() && errors == 0; ++k) {
      Target& target = targets[(k + static_cast<size_t>(round)) % targets.size()];
      Tally tally;
      const auto start = std::chrono::steady_clock::now();
      const auto end = start + std::chrono::seconds(seconds);
      std::vector<std::thread> threads;
      for (int n = 0; n < clients; ++n) threads.emplace_back(Client, std::cref(target), std::cref(queries), n, end, &tally);
      for (std::thread& t : threads) t.join();
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double rate = static_cast<double>(tally.searches) / elapsed;
      target.rates.push_back(rate);
      errors += tally.errors;
      std::printf("round %d  %-10s %8.0f searches/s  (%ld records)\n", round + 1, target.name.c_str(), rate,
                  tally.records.load());
      std::fflush(stdout);
    }
  }
  if (errors != 0) {
    std::printf("serve_bench: %ld errors\n", errors);
    return 1;
  }
  std::printf("\nmedian searches with a present of 10 a second, %d clients, %d rounds of %d s:\n", clients, rounds, seconds);
  // The ratio of each round (the same clients, the same seconds apart) and their median, which
  // a busy machine disturbs less than a ratio of medians.
  for (const Target& t : targets) {
    std::vector<double> ratios;
    for (size_t r = 0; r < t.rates.size(); ++r) ratios.push_back(targets[0].rates[r] / t.rates[r]);
    std::printf("  %-12s %8.0f   %s / %s: median of the rounds' ratios %.2f\n", t.name.c_str(), Median(t.rates),
                targets[0].name.c_str(), t.name.c_str(), Median(ratios));
  }
  return 0;
}
