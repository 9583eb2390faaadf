#include "botwire/gtpcommand/line_framer.h"

#include <utility>

namespace botwire::gtpcommand {

bool LineFramer::Feed(std::string_view bytes, Sink* sink) {
  for (size_t lf; (lf = bytes.find('\n')) != std::string_view::npos;) {
    std::string_view line = bytes.substr(0, lf + 1);
    bytes.remove_prefix(lf + 1);
    if (dropping_) {
      dropping_ = false;
      if (lf > 0 && !sink->Dropped(lf)) return false;
    } else if (max_line_ != 0 && partial_.size() + lf > max_line_) {
      const size_t head = max_line_ - partial_.size();
      if (!HandCut(line.substr(0, head), sink)) return false;
      if (!sink->Dropped(lf - head)) return false;
    } else if (partial_.empty()) {
      if (!sink->Line(line)) return false;
    } else {
      partial_.Append(line);
      if (!sink->GatheredLine(partial_.Take())) return false;
    }
  }
  if (dropping_) return bytes.empty() || sink->Dropped(bytes.size());
  if (max_line_ != 0 && partial_.size() + bytes.size() > max_line_) {
    // Set first: after the sink's calls the framer may be gone.
    dropping_ = true;
    const size_t head = max_line_ - partial_.size();
    if (!HandCut(bytes.substr(0, head), sink)) return false;
    return sink->Dropped(bytes.size() - head);
  }
  partial_.Append(bytes);
  return true;
}

bool LineFramer::End(Sink* sink) {
  if (last_line_ == LastLine::kDrop || partial_.empty()) {
    partial_.Clear();
    return true;
  }
  return sink->GatheredLine(partial_.Take());
}

bool LineFramer::MayHandLine(std::string_view bytes) const {
  return max_line_ != 0 || bytes.find('\n') != std::string_view::npos;
}

bool LineFramer::HandCut(std::string_view head, Sink* sink) {
  partial_.Append(head);
  partial_.Append("\n");
  if (!sink->GatheredLine(partial_.Take())) return false;
  return sink->Cut();
}

}  // namespace botwire::gtpcommand
