// The statistics of a match or tournament (standings.h) as one JSON
// object, for other tools to read (-summary ... -json). Written with
// nlohmann-json; names that are not valid UTF-8 get U+FFFD for each bad
// byte, so the text is always valid JSON. Numbers that are infinite (the
// Elo of an all-wins score, an open interval end) or undefined (an unrated
// engine) are null; an Elo that is null has its text beside it.
//
//   {"engines":[{"name":"A","games":200,"points":165,"score":0.825,
//                "rated":true,"rating":0,"interval":[0,0]},...],
//    "anchor":{"engine":"A","elo":0},
//    "virtual_draws":false,          (true: "note" follows with the text)
//    "crosstable":[[null,75,90],[25,null,75],[10,25,null]],   points of
//                  row against column; null on the diagonal and where no
//                  game was played
//    "pairings":[{"engines":["A","B"],"games":100,"wins":70,"draws":10,
//                 "losses":20,"score":0.75,"elo":190.8,"elo_text":"+190.8 [...]",
//                 "interval":[122.5,259.2],"los":0.99999,"variance":"trinomial"},
//                 ...],              with pairs also "pairs":[n0,n1,n2,n3,n4]
//                                    and "variance":"pentanomial"
//    "sprt":{"elo0":0,"elo1":5,"alpha":0.05,"beta":0.05,"llr":1.2,
//            "lower":-2.944,"upper":2.944,"state":"continue",
//            "model":"pentanomial","samples":40,
//            "decision":{"pair":38,"llr":2.96}}}   only with a test; "decision"
//                  only once it has decided ("game" without pairs), where it
//                  did and the LLR then; "state" is then the decision's,
//                  "llr" and "samples" are over every sample counted
//
// Scores are fractions of the points; "points" are a win 1, a draw 1/2.
// The text has no line feed; it is empty only when memory ran out. Pure;
// any thread; never throws.
#ifndef BOTWIRE_MATCH_STATS_STATS_JSON_H_
#define BOTWIRE_MATCH_STATS_STATS_JSON_H_

#include <string>

#include "botwire/match/stats/standings.h"

namespace botwire::match::stats {

std::string StatisticsJson(const TournamentSummary& summary);

}  // namespace botwire::match::stats

#endif  // BOTWIRE_MATCH_STATS_STATS_JSON_H_
