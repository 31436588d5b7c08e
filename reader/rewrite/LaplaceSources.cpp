// LAPLACE and FREQ forms of E and G sources: the transfer function becomes a
// generated model with the instance that applies it, read right after the
// line. A Laplace expression that parses into polynomials becomes an s_xfer
// code model; other expressions and frequency tables become a Laplace model.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "reader/deck/Deck.h"
#include "reader/line/NetlistLine.h"
#include "reader/line/NetlistTokens.h"
#include "reader/rewrite/Rewriting.h"
#include "platform/support/LaplaceExpression.h"

namespace {

// The line's tokens with quote and brace groups whole and without their
// quote characters.
std::vector<YString> laplaceTokens(const YString& text) {
  std::vector<YString> tokens = splitNetlistTokens(text);
  for (YString& token : tokens)
    token = stripQuotes(token);
  return tokens;
}

// "c+s*(c1)+s^2*(c2)..." over the non-zero coefficients above the constant
// one; the constant is `constant` when given.
std::string polynomialText(const std::vector<double>& coefficients, const char* constant) {
  // Without a given constant the first coefficient is read unchecked, so the list must not be
  // empty. Coefficients 0, 2, 0, 3 with the constant 1e-11 give "1e-11+s*(2)+s^3*(3)".
  std::string text = constant ? std::string(constant) : YString(coefficients[0]).str();
  for (std::size_t k = 1; k < coefficients.size(); ++k) {
    if (coefficients[k] == 0.0)
      continue;
    text += k == 1 ? "+s*(" : "+s^" + std::to_string(k) + "*(";
    text += YString(coefficients[k]).str() + ")";
  }
  return text;
}

// The names the generated text uses, all made from the device name.
struct LaplaceNames {
  // Reads tokens 0 to 4, so callers check the token count first. The model and node names are
  // built from `device`, which must therefore stay declared before them: members are initialised
  // in the order of declaration.
  explicit LaplaceNames(const std::vector<YString>& tokens)
      : device(tokens[0].str()), model("PSPICE_LAPLACE$" + device), internalNode(device + "#internal"),
        plus(tokens[1].str()), minus(tokens[2].str()), input(tokens[4].str()) {}
  std::string device;
  std::string model;
  std::string internalNode;
  std::string plus;
  std::string minus;
  std::string input;
};

// Copies the line's text and position, so it has to run before the caller rewrites the line. The
// deck gets the definition while it is still empty; the callers add its lines afterwards through
// the shared pointer.
std::shared_ptr<GeneratedDefinition> newDefinition(Deck& deck, const NetlistLine& line) {
  auto definition = std::make_shared<GeneratedDefinition>();
  definition->lineText = line.text;
  definition->lineNumber = line.lineNumber;
  definition->fullPath = line.fullPath.isEmpty() ? line.fileName : line.fullPath;
  deck.addGeneratedDefinition(definition);
  return definition;
}

// A source and a resistor that make the input expression a node voltage.
void addInputNode(GeneratedDefinition& definition, const LaplaceNames& names) {
  // The source drives its current from ground into the internal node, and one ohm turns that
  // current into a voltage of the same value and sign.
  definition.lines.emplace_back("G$" + names.model + " 0 " + names.internalNode + " VALUE={" + names.input + "}");
  definition.lines.emplace_back("R$" + names.model + " " + names.internalNode + " 0 1");
}

// The work moves to an A instance in the definition, and the original line stays as an idle
// source. For E1 from 2 to 0 with input V(1) the instance is "A$E1 %vd 1 0 %vd 2 0
// PSPICE_LAPLACE$E1" and the line becomes "E1 2 0 0 0 0".
void makeNumericForm(Deck& deck, NetlistLine& line, const LaplaceNames& names, const std::string& transfer) {
  auto definition = newDefinition(deck, line);
  definition->lines.emplace_back(".model " + names.model + " s_xfer laplace=\"" + transfer + "\" ");
  // An E source drives a voltage port, a G source a current port. This has to be read before the
  // kind is overwritten below.
  const char* output = line.kind == lkDeviceE ? " %vd " : " %id ";
  YString a;
  YString b;
  // A plain V(a) or V(a,b) can feed the instance directly from its nodes; anything else needs the
  // extra node that holds the expression's value.
  if (isSimpleVoltageProbe(YString(names.input), a, b)) {
    definition->lines.emplace_back("A$" + names.device + " %vd " + a.str() + " " + b.str() + output + names.plus +
                                   " " + names.minus + " " + names.model);
  } else {
    addInputNode(*definition, names);
    definition->lines.emplace_back("A$" + names.device + " %vd " + names.internalNode + " 0" + output + names.plus +
                                   " " + names.minus + " " + names.model);
  }
  // Control nodes 0 0 and gain 0: the device keeps its name and nodes in the circuit but adds no
  // current, so the kind can be G for E sources too.
  line.text = YString(names.device + " " + names.plus + " " + names.minus + " 0 0 0");
  line.kind = lkDeviceG;
  line.fixDialect(dialectPSpice);
  line.setTerminalCounts(4, 4);
}

// Unlike the numeric form, the line itself becomes the instance that applies the model, under the
// name "U$" plus the device name. The definition holds the model and, where needed, the input
// node. An empty `delay` leaves the DELAY parameter out.
void makeExpressionForm(Deck& deck, NetlistLine& line, const LaplaceNames& names, const std::string& transfer,
                        const std::string& delay) {
  auto definition = newDefinition(deck, line);
  definition->lines.emplace_back(".model " + names.model + " Laplace EXPR=\"" + transfer + "\" PSPICE_COMPAT=1.0" +
                                 (delay.empty() ? std::string() : " DELAY=" + delay));
  // The U line no longer shows whether it came from E or G, so the mode carries that; the kind is
  // changed only at the end.
  const char* voltageMode = line.kind == lkDeviceE ? "1" : "0";
  YString a;
  YString b;
  std::string controls;
  if (isSimpleVoltageProbe(YString(names.input), a, b)) {
    controls = a.str() + " " + b.str();
  } else {
    addInputNode(*definition, names);
    controls = names.internalNode + " 0";
  }
  line.text = YString("U$" + names.device + " " + names.plus + " " + names.minus + " " + controls + " " +
                      names.model + " VOLTAGE_MODE=" + voltageMode);
  line.fixDialect(dialectPSpice);
  line.setTerminalCounts(4, 4);
  line.kind = lkDeviceU;
}

} // namespace

// Splits at blanks, parentheses and commas, keeping the last two as tokens, then compares the
// whole list with the two accepted shapes. "V(1)*2" splits into V ( 1 ) *2, five tokens, and is
// refused. `a` and `b` are set only when the result is true.
bool isSimpleVoltageProbe(const YString& expression, YString& a, YString& b) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : expression.str()) {
    if (c == ' ' || c == '\t' || c == '(' || c == ')' || c == ',') {
      if (!current.empty())
        tokens.push_back(current);
      current.clear();
      if (c != ' ' && c != '\t')
        tokens.emplace_back(1, c);
    } else {
      current += c;
    }
  }
  if (!current.empty())
    tokens.push_back(current);
  const bool isV = !tokens.empty() && (tokens[0] == "V" || tokens[0] == "v");
  if (!isV || tokens.size() < 4 || tokens[1] != "(")
    return false;
  if (tokens.size() == 4 && tokens[3] == ")") {
    a = YString(tokens[2]);
    b = YString("0");
    return true;
  }
  if (tokens.size() == 6 && tokens[3] == "," && tokens[5] == ")") {
    a = YString(tokens[2]);
    b = YString(tokens[4]);
    return true;
  }
  return false;
}

bool NetlistLine::convertLaplace(Deck& deck, YString& modelName) {
  const std::vector<YString> tokens = laplaceTokens(text);
  // The expected order is name, two nodes, keyword, input, transfer function. The count alone
  // tells which of the last two is absent.
  if (tokens.size() < 6) {
    addError(tokens.size() == 5   ? "Missing Laplace expression"
             : tokens.size() == 4 ? "Missing input expression"
                                  : "Unexpected error reading LAPLACE device");
    return false;
  }
  const LaplaceNames names(tokens);
  std::string transfer = tokens[5].str();
  LaplaceCoefficients coefficients;
  // For 1/s the denominator coefficients are 0 and 1, so the text is rebuilt as
  // "(1)/(1e-11+s*(1))". With a non-zero constant the text goes on as written.
  const bool parsed = sp_ParseLaplaceExpression(transfer.c_str(), coefficients);
  // A pure integrator or differentiator gets a small constant in its
  // denominator, so that its operating point exists.
  if (parsed && coefficients.denominator[0] == 0.0)
    transfer = "(" + polynomialText(coefficients.numerator, nullptr) + ")/(" +
               polynomialText(coefficients.denominator, "1e-11") + ")";
  if (parsed) {
    makeNumericForm(deck, *this, names, transfer);
    // Empty because the rewritten line names no model; only the A instance in the definition does.
    modelName = YString();
  } else {
    makeExpressionForm(deck, *this, names, transfer, std::string());
    modelName = YString(names.model);
  }
  return true;
}

// Works in two passes over the tokens from 5 on: the first takes out the delay and the format
// words, the second joins the numbers that are left into the table.
bool NetlistLine::convertFreq(Deck& deck, YString& modelName) {
  std::vector<YString> tokens = laplaceTokens(text);
  if (tokens.size() < 5) {
    addError(tokens.size() == 4 ? "Missing input expression" : "Unexpected error reading LAPLACE device");
    return false;
  }
  std::string delay;
  std::vector<std::string> words;
  for (std::size_t i = 5; i < tokens.size(); ++i) {
    if (tokens[i].equalsNoCase("DELAY") && i + 1 < tokens.size()) {
      delay = tokens[i + 1].str();
      // Used tokens are blanked, not erased, so the indices hold and the table pass can skip them
      // even between numbers.
      tokens[i] = YString();
      tokens[i + 1] = YString();
      ++i;
    } else if (tokens[i].equalsNoCase("MAG") || tokens[i].equalsNoCase("DB") || tokens[i].equalsNoCase("RAD") ||
               tokens[i].equalsNoCase("DEG") || tokens[i].equalsNoCase("R_I")) {
      std::string word = tokens[i].str();
      for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      words.push_back(word);
      tokens[i] = YString();
    }
  }
  bool magnitude = false;
  bool radians = false;
  bool realImaginary = false;
  // R_I overrides the other words wherever it stands. DB and DEG set no flag and so lead to the
  // plain TABLE; MAG with RAD gives TABLE_MR.
  for (const std::string& word : words) {
    if (word == "R_I") {
      realImaginary = true;
      break;
    }
    magnitude = magnitude || word == "MAG";
    radians = radians || word == "RAD";
  }
  const char* table = realImaginary            ? "TABLE_RI"
                      : magnitude && radians   ? "TABLE_MR"
                      : magnitude              ? "TABLE_M"
                      : radians                ? "TABLE_R"
                                               : "TABLE";
  std::string values;
  // The first token that does not start like a number ends the table. Tokens 1k, 0, 0, 10k, -20,
  // -90 give "1k,0,0,10k,-20,-90".
  for (std::size_t i = 5; i < tokens.size(); ++i) {
    if (tokens[i].isEmpty())
      continue;
    if (!startsLikeNumber(tokens[i]))
      break;
    values += (values.empty() ? "" : ",") + tokens[i].str();
  }
  // Tokens 0 to 4 are still whole, as blanking began at 5.
  const LaplaceNames names(tokens);
  makeExpressionForm(deck, *this, names, std::string(table) + "(" + values + ")", delay);
  modelName = YString(names.model);
  return true;
}
