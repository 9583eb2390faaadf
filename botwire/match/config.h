// The -config file of the match program: options in a JSON file, so that a
// tournament of many engines needs no long command line.
//
// The file holds one JSON object. Its keys are the options' names without
// the dash ("games", "size", "tournament", "time", ...), each with the
// value the option takes: a text or a number for an option with a value
// (a number is written as the command line would write it), true or false
// for a switch, a list of texts for a repeatable option ("summary") and
// for each per-engine option ("engine-name": ["lz=Leela Zero"]). The key "engines" holds the engines of a tournament, a list
// of objects, one per engine, in order:
//   {"name": "lz", "command": "leelaz -g -w net.gz",   (both required)
//    "time": "10m",                      -engine-time lz=10m
//    "gtp": ["lz-setoption name x"],     -engine-gtp lz=..., in order
//    "dir": "/engines/lz",               -engine-dir lz=/engines/lz
//    "env": {"OMP_NUM_THREADS": "2"}}    -engine-env lz=OMP_NUM_THREADS=2
// Relative paths are taken from the match's working directory, as on the
// command line. The options' own checks (ParseMatchOptions) apply to the
// values as they do on the command line.
//
// Pure but for the read of the file; any thread.
#ifndef BOTWIRE_MATCH_CONFIG_H_
#define BOTWIRE_MATCH_CONFIG_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"

namespace botwire::match {

// The most a -config file may hold.
inline constexpr size_t kMaxConfigBytes = 1 << 20;

// One value the file gives an option, as the command line would give it.
struct ConfigValue {
  std::string option;   // the option's name, without its dash: "engine-gtp"
  std::string value;    // its value: "lz=lz-setoption name x"; "true" / "false" for a switch
  std::string shown;    // the value as the file holds it, for messages: "lz-setoption name x"
  std::string where;    // its place in the file: "games", "engines[2].gtp[0]"
  bool of_engine = false;  // given by an object of "engines"
};

// Reads the file at `path` into *values: every value it gives, in the
// file's order, an engine object's after its "engine" NAME=CMD. Failures
// (kRefused, nothing useful in *values), with their exact texts:
//   -config PATH: ERRNO TEXT                 (it cannot be read)
//   -config PATH: larger than 1 MiB
//   -config PATH: not JSON: parse error at line L, column C: ...
//   -config PATH: not a JSON object
//   -config PATH: KEY: no such option        (also "config": no file names another)
//   -config PATH: KEY: not a text or a number
//   -config PATH: KEY: not true or false
//   -config PATH: KEY: not a list of strings
//   -config PATH: engines: not a list of objects
//   -config PATH: engines[I]: no "name" | no "command"
//   -config PATH: engines[I].KEY: unknown key
//   -config PATH: engines[I].KEY: not a string
//   -config PATH: engines[I].name: empty or holds "="
//   -config PATH: engines[I].gtp: not a list of strings
//   -config PATH: engines[I].env: not an object of strings
Error ReadMatchConfig(const std::string& path, std::vector<ConfigValue>* values);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_CONFIG_H_
