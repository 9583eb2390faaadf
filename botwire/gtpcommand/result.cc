/*
 * Builds the printed form of a record once, as seven views, and joins them when one string is
 * wanted.
 */
#include "botwire/gtpcommand/result.h"

namespace botwire::gtpcommand {

std::array<std::string_view, 7> FormPieces(const Result& result) {
  return {"{", result.Command, " ", result.Result, " ", result.ErrOut, "}"};
}

std::string FormatResult(const Result& result) {
  std::string text;
  for (std::string_view piece : FormPieces(result)) text += piece;
  return text;
}

}  // namespace botwire::gtpcommand
