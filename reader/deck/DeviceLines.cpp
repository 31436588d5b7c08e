// Device lines at read time: shape checks, foreign forms through the
// converters, and the model names a line may use.
#include <cstring>
#include <string>

#include "reader/deck/Deck.h"
#include "reader/deck/DeviceLineConverter.h"
#include "reader/deck/DeviceLineSplit.h"
#include "reader/deck/ReadHandlers.h"
#include "reader/entry/ParamsSection.h"
#include "devicetypes/DeviceLetterTable.h"
#include "reader/line/NetlistTokens.h"
#include "reader/rewrite/Rewriting.h"
#include "platform/support/Tokenizer.h"

namespace {

// The position and word a converter would recognise, or position 0.
struct ConverterProbe {
  std::size_t position = 0;
  YString word;
};

// A line's text split in the device-line way: the text with its '<...>'
// groups rewritten, the tokens and the cursor after the last of them.
struct DeviceSplit {
  std::string text;
  std::vector<YString> tokens;
  std::size_t cursor = 0;
  bool valid = false;
};

DeviceSplit splitDeviceText(const YString& text, std::size_t plainLast, std::size_t bracketLast) {
  DeviceSplit split;
  split.text = text.str();
  split.tokens.reserve(plainLast + 3 < 16 ? plainLast + 3 : 16);
  splitDeviceLine(split.text, split.cursor, split.tokens, plainLast, bracketLast);
  split.valid = true;
  return split;
}

// For a line of fixed terminals the split made here is kept in `split`, so
// that the line's shape check need not split it again.
ConverterProbe probeOf(const NetlistLine& line, const DeviceLetterRow& row, DeviceSplit& split) {
  ConverterProbe probe;
  if (row.maxTerminals == -1) {
    const ScanSpec spec{" (),\t", "=:[]", nullptr};
    const std::vector<ScannedToken> tokens = sp_ScanLine(line.text.c_str(), spec);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const char separator = tokens[i].separator;
      if (separator == ':' || separator == '[' || separator == ']')
        return probe;
      if (separator == '=') {
        if (i >= 2 && i - 2 > 1) {
          probe.position = i - 2;
          probe.word = tokens[i - 2].text;
        }
        return probe;
      }
    }
    return probe;
  }
  const std::size_t last = static_cast<std::size_t>(row.maxTerminals);
  split = splitDeviceText(line.text, last, last + 1);
  probe.position = last + 1;
  probe.word = tokenAt(split.tokens, last + 1);
  return probe;
}

// Applies a converter that recognises the line; gives the "$$" model name.
YString applyConverter(Deck& deck, NetlistLine& line, const DeviceLetterRow*& row, DeviceSplit& split) {
  const ConverterProbe probe = probeOf(line, *row, split);
  if (probe.position == 0 || probe.word.isEmpty())
    return YString();
  const YRef<DeviceLineConverter> converter = findDeviceLineConverter(
      DeviceLineConverterTest(line.kind, probe.word, static_cast<std::int32_t>(probe.position)));
  if (!converter || !converter->matches(line))
    return YString();
  const ConvertedDevice replacement = converter->getReplacement();
  split.valid = false;
  line.appendText(replacement.parameterText);
  const YString dollarModel("$$" + replacement.modelName.str());
  const ModelDefRef model = ModelDefRef::create(dollarModel, YString(), lkDeviceU, false, YString());
  if (findModel(deck.currentScope->models, model).isNull()) {
    deck.entry.addModelVariant(model, deck.deviceDatabase, deck.modelMap.get(), replacement.modelName, line.fileName,
                               YString());
    deck.currentScope->models.add(model, model);
  }
  line.kind = static_cast<LineKind>(replacement.lineKind);
  row = findDeviceLetterRow(line.kind);
  return dollarModel;
}

// Splits the line's text in the device-line way, keeping the rewriting of
// '<...>' groups in the text.
std::vector<YString> splitLineText(NetlistLine& line, std::size_t plainLast, std::size_t bracketLast,
                                   bool& textLeft) {
  DeviceSplit split = splitDeviceText(line.text, plainLast, bracketLast);
  textLeft = split.text.find_first_not_of(kNetlistDelimiters, split.cursor) != std::string::npos;
  line.text = YString(std::move(split.text));
  return std::move(split.tokens);
}

// The same for a line of fixed terminals, taken from the converter probe's
// split where that read the same tokens: with as many terminals at least as
// at most, the probe read one group token more, which tells whether text is
// left; a '<' group there was rewritten in the probe's text, so such a line
// is split again.
std::vector<YString> splitFixedLineText(NetlistLine& line, std::size_t minimum, std::size_t maximum,
                                        DeviceSplit& probeSplit, bool& textLeft) {
  const std::size_t kept = maximum + 2;
  if (!probeSplit.valid || minimum != maximum ||
      (probeSplit.tokens.size() > kept && probeSplit.tokens[kept][0] == '<'))
    return splitLineText(line, minimum, maximum, textLeft);
  textLeft = probeSplit.tokens.size() > kept;
  if (textLeft)
    probeSplit.tokens.resize(kept);
  line.text = YString(std::move(probeSplit.text));
  return std::move(probeSplit.tokens);
}

void readVariableTerminalLine(Deck& deck, NetlistLine& line, const YString& dollarModel) {
  insertParamsKeyword(line.text);
  bool textLeft = false;
  std::vector<YString> tokens = splitLineText(line, 0, SIZE_MAX - 1, textLeft);
  const std::size_t position = findParamsSection(tokens).position;
  if (!dollarModel.isEmpty() && position < tokens.size())
    tokens[position] = dollarModel;
  line.setTextFromTokens(tokens, true);
  if (position == 0) {
    line.addError("Missing or ambiguous model name");
    return;
  }
  const std::int32_t terminals = static_cast<std::int32_t>(position) - 1;
  line.setTerminalCounts(terminals, terminals);
  deck.addModelReference(line, tokens[position], true);
}

void readFixedTerminalLine(Deck& deck, NetlistLine& line, const DeviceLetterRow& row, DeviceSplit& probeSplit) {
  const std::size_t minimum = static_cast<std::size_t>(row.minTerminals);
  const std::size_t maximum = static_cast<std::size_t>(row.maxTerminals);
  bool textLeft = false;
  const std::vector<YString> tokens = splitFixedLineText(line, minimum, maximum, probeSplit, textLeft);
  const std::size_t n = tokens.size();
  if (line.kind == lkDeviceC && tokenAt(tokens, 3).equalsNoCase("Q") && textLeft) {
    // The charge form C a b Q=... is an arbitrary source.
    line.kind = lkDeviceB;
    line.fixDialect(dialectChargeCapacitor);
    deck.currentScope->noteDialect(line.getDialect());
  }
  if (n <= minimum) {
    if (row.minTerminals == row.maxTerminals)
      line.addError("Missing nodes. This device has %d terminals", row.maxTerminals);
    else
      line.addError("Missing nodes. This device must have a minimum of %d terminals", row.minTerminals);
    return;
  }
  if (n == minimum + 1) {
    if (row.valueDefaultsToZero)
      line.appendText(" 0");
    else
      line.addError("Missing %s", row.acceptsModel && row.requiresModel ? "model"
                                  : row.acceptsModel                    ? "value or model"
                                                                        : "value");
    return;
  }
  if (!row.acceptsModel)
    return;
  bool registered = false;
  for (std::size_t i = minimum + 1; i <= maximum + 1 && i < n; ++i)
    registered = deck.addModelReference(line, tokens[i], row.requiresModel) || registered;
  if (!registered && row.requiresModel)
    line.addError("Missing or ambiguous model name");
}

} // namespace

void readDeviceLine(Deck& deck, NetlistLine& line, Source*, bool&) {
  const DeviceLetterRow* row = findDeviceLetterRow(line.kind);
  if (!row)
    return;
  DeviceSplit probeSplit;
  const YString dollarModel = applyConverter(deck, line, row, probeSplit);
  if (!row)
    return;
  if (line.kind == lkDeviceA) {
    const std::vector<YString> tokens = sp_SplitTokens(line.text.c_str(), kNetlistDelimiters);
    const std::size_t position = findParamsSection(tokens).position;
    if (position > 0)
      deck.addModelReference(line, tokens[position], true);
    else
      line.addError("No model name specified");
    return;
  }
  if (line.kind == lkDeviceB) {
    line.fixDialect(dialectNative);
    deck.currentScope->noteDialect(line.getDialect());
  }
  if (row->maxTerminals == -1)
    readVariableTerminalLine(deck, line, dollarModel);
  else
    readFixedTerminalLine(deck, line, *row, probeSplit);
}

bool Deck::addModelReference(NetlistLine& line, const YString& token, bool numericNamesAllowed) {
  if (token.isEmpty() || token[0] == '"' || token[0] == '\'' || token[0] == '{' || token == "0")
    return false;
  if (!numericNamesAllowed && startsLikeNumber(token))
    return false;
  const ModelDefRef reference = ModelDefRef::create(token, YString(), line.kind, false, line.fileName);
  line.modelRefs.push_back(findOrInsertModel(currentScope->models, reference));
  return true;
}
