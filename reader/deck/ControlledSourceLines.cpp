// Controlled-source (E, F, G, H) and coupling (K) lines at read time: the
// PSpice and HSPICE forms are recognised by their form word and rewritten.
#include "reader/deck/Deck.h"
#include "reader/deck/ReadHandlers.h"
#include "reader/line/NetlistTokens.h"
#include "reader/rewrite/Rewriting.h"

namespace {

bool isLotTolMatch(const YString& word) {
  return word.equalsNoCase("LOT") || word.equalsNoCase("TOL") || word.equalsNoCase("MATCH");
}

// Two output nodes, two control nodes, GAIN= and up to three of LOT=, TOL=
// and MATCH=: never rewritten, whatever stands at the form word's place.
bool isGainForm(const std::vector<YString>& tokens) {
  const std::size_t n = tokens.size();
  if (n % 2 == 0 || n < 7 || n > 13 || !tokens[5].equalsNoCase("GAIN"))
    return false;
  for (std::size_t p : {7, 9, 11})
    if (p < n && !isLotTolMatch(tokens[p]))
      return false;
  return true;
}

// Removes the HSPICE form word that names the line's own source kind.
void dropHspiceFormWord(NetlistLine& line, std::vector<YString>& tokens, LineKind first, const char* firstWord,
                        LineKind second, const char* secondWord) {
  if (!line.isHspiceDialect() || tokens.size() <= 3)
    return;
  if ((line.kind == first && tokens[3].equalsNoCase(firstWord)) ||
      (line.kind == second && tokens[3].equalsNoCase(secondWord))) {
    tokens.erase(tokens.begin() + 3);
    line.setTextFromTokens(tokens, false);
  }
}

// Rewrites a form the line's form word names; false when none applies.
bool rewriteVoltageControlledForm(Deck& deck, NetlistLine& line, const std::vector<YString>& tokens) {
  const YString form = tokens.size() > 4 ? tokens[3] : YString();
  const bool isG = line.kind == lkDeviceG;
  if (form.equalsNoCase("POLY")) {
    line.convertVoltagePoly(tokens);
    return true;
  }
  if (form.equalsNoCase("TABLE")) {
    line.convertTable();
    deck.currentScope->noteDialect(line.getDialect());
    return true;
  }
  if (form.equalsNoCase("VALUE") || form.equalsNoCase("VOL") || form.equalsNoCase("CUR") ||
      (isG && form.equalsNoCase("Q")) || (!isG && form.equalsNoCase("F"))) {
    line.convertValue(form);
    deck.currentScope->noteDialect(line.getDialect());
    return true;
  }
  if (isG && form.equalsNoCase("VCR")) {
    if (tokenAt(tokens, 4).equalsNoCase("POLY"))
      line.convertVcrPoly(tokens);
    else
      line.convertVcr(tokens);
    return true;
  }
  if (form.equalsNoCase("LAPLACE") || form.equalsNoCase("FREQ")) {
    YString model;
    if (form.equalsNoCase("LAPLACE") ? line.convertLaplace(deck, model) : line.convertFreq(deck, model))
      deck.addModelReference(line, model, false);
    return true;
  }
  return false;
}

} // namespace

void readVoltageControlledSourceLine(Deck& deck, NetlistLine& line, Source*, bool&) {
  std::vector<YString> tokens = splitNetlistTokens(line.text);
  dropHspiceFormWord(line, tokens, lkDeviceE, "VCVS", lkDeviceG, "VCCS");
  if (!isGainForm(tokens) && rewriteVoltageControlledForm(deck, line, tokens))
    return;
  if (tokens.size() == 5)
    line.convertControlledGain(tokens);
  else if (tokens.size() < 5)
    line.addError("Missing nodes and value");
}

void readCurrentControlledSourceLine(Deck& deck, NetlistLine& line, Source*, bool&) {
  std::vector<YString> tokens = splitNetlistTokens(line.text);
  dropHspiceFormWord(line, tokens, lkDeviceF, "CCCS", lkDeviceH, "CCVS");
  const std::size_t n = tokens.size();
  if (n > 4 && tokens[3].equalsNoCase("POLY")) {
    line.convertCurrentPoly(tokens);
  } else if (n > 4 && tokens[3].equalsNoCase("VALUE")) {
    line.convertValue(tokens[3]);
    deck.currentScope->noteDialect(line.getDialect());
  } else if (n == 4) {
    line.addError("Missing value");
  } else if (n == 3) {
    line.addError("Missing controlling source");
  } else if (n <= 2) {
    line.addError("Missing nodes");
  } else {
    rewritePositionalParams(line, tokens, 2, {"control ", "gain "});
  }
}

void readCouplingLine(Deck&, NetlistLine& line, Source*, bool&) {
  rewritePositionalParams(line, splitNetlistTokens(line.text), 0, {"Inductor1 ", "Inductor2 ", "coefficient "});
}
