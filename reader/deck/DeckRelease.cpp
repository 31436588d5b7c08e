// Dropping the lines of an entered deck that the rest of the run no longer
// reads, so that a large netlist's text and line records do not stay in
// memory through the analysis.
#include <unordered_map>

#include "reader/analysis/AnalysisTable.h"
#include "reader/deck/Deck.h"

namespace {

bool isReportedLine(const NetlistLine& line) {
  return line.hasMessages() || line.kind == lkAnalysis || isAnalysisLine(line.text);
}

template <class List>
void releaseStorage(List& list) {
  List().swap(list);
}

} // namespace

void Deck::keepReportedLinesOnly() {
  std::deque<NetlistLine> kept;
  std::unordered_map<const NetlistLine*, NetlistLine*> movedTo;
  auto keep = [&](NetlistLine* line) {
    auto [at, added] = movedTo.try_emplace(line, nullptr);
    if (added)
      at->second = &kept.emplace_back(std::move(*line));
    return at->second;
  };
  std::list<NetlistLine*> keptAnalysis;
  for (NetlistLine* line : analysisLines)
    keptAnalysis.push_back(keep(line));
  std::vector<NetlistLine*> keptListed;
  for (NetlistLine* line : listedLines)
    if (isReportedLine(*line))
      keptListed.push_back(keep(line));
  analysisLines.swap(keptAnalysis);
  listedLines.swap(keptListed);
  // The subcircuit bodies point into the lines about to go.
  for (SubcktDefRef& ref : topScope->subcktRefs)
    if (LineList* body = ref.getLines())
      releaseStorage(*body);
  for (NetlistLine& line : kept)
    if (LineList* body = line.subckt.getLines())
      releaseStorage(*body);
  releaseStorage(topLines);
  releaseStorage(expandedLines);
  allLines.swap(kept);
}
