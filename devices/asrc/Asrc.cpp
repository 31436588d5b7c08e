// The arbitrary source's descriptor, parameter table and loader: model type
// "$$arb", letter B.
#include <iterator>

#include "kernel/expr/ExpressionCost.h"
#include "kernel/expr/INPparseTree.h"
#include "loadservices/Truncation.h"
#include "devices/asrc/Asrc.h"
#include "devices/support/DescriptorBasics.h"
#include "devices/support/DescriptorLoader.h"
#include "devices/support/DeviceQueryAnswers.h"

namespace {

// Describes one device type to the simulator through a parameter table, two terminals and a set of
// handler pointers. The AsrcDescriptor constructor fills in the basic data through describeDevice
// and then assigns the handlers, and a static loader at the end receives the finished descriptor.
// The weight, audit and expression-data handlers work on the instance record that asrc() gives,
// and the first two allow for an instance that has no expression yet.
constexpr int kExpression = 0x2080;
constexpr int kRealSetAsk = IF_REAL | IF_ASK | IF_SET;
constexpr int kUnlisted = 0x213004;

// The second column is the id by which a parameter is known to the handlers, and it does not
// follow the row order: "ip" comes first with 15, while "v" has 0. Rows may move, but an id must
// keep matching its handler code.
constexpr IFparamInfo kAsrcParams[] = {
    {"ip", 15, IF_REAL | IF_ASK, "PT_AMP", {}, -1, 0, 0, ""},
    {"i", 2, kExpression, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"v", 0, kExpression, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"q", 3, kExpression, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"diff", 7, kExpression, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"integ", 8, kExpression, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"flux", 4, kExpression, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"min", 5, kRealSetAsk, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"max", 6, kRealSetAsk, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"maxslew", 17, kRealSetAsk, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"tree", 10, 0x1080, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"noconv", 9, kRealSetAsk, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"toloverride", 18, kUnlisted, "PT_UNKNOWN", {}, -1, 0, 0, ""},
    {"$multiplier", 11, kUnlisted, "PT_UNKNOWN", IFparamDefault::ofReal(1.0), -1, 0, 0, ""},
    {"scale", 12, kUnlisted, "PT_UNKNOWN", IFparamDefault::ofReal(1.0), -1, 0, 0, ""},
    {"m", 13, kUnlisted, "PT_UNKNOWN", IFparamDefault::ofReal(1.0), -1, 0, 0, ""},
    {"$linkinst", 19, 0x2040, "PT_UNKNOWN", IFparamDefault::ofReal(1.0), -1, 0, 0, ""},
    {"type", 20, 0x1020, "PT_UNKNOWN", {}, -1, 0, 0, ""},
};

// The load weight: what one evaluation of the expression and its
// derivatives costs; a record without an expression yet counts the least.
void weight(Circuit*, DEVinstance* instance, double* out) {
  *out = kLeastExpressionCost;
  if (const INPparseTree* expression = asrc(instance).expression)
    estimateExpressionCost(*expression, out);
}

// The places of the expression where Newton iteration can get into trouble.
void modelAudit(Circuit* circuit, DEVinstance* instance, YList<AuditEntry>* audit) {
  // Without an expression the audit list is left as it was.
  if (INPparseTree* expression = asrc(instance).expression)
    expression->collectWarnings(circuit, instance, audit);
}

const char* const kTerminals[] = {"p", "n"};
const IFterminalInfo kTerminalInfo[] = {{"", IF_TERMINAL_PAIR, 1, 15, 1, 0, nullptr}};

} // namespace

AsrcDescriptor::AsrcDescriptor() {
  // The parameter and terminal-info counts follow their arrays, but the terminal count 2 is
  // written by hand and must change together with kTerminals.
  describeDevice(*this, {"ASRC", "Arbitrary Source ", 2, kTerminals, std::size(kAsrcParams), kAsrcParams,
                         sizeof(ASRCinstance), std::size(kTerminalInfo), kTerminalInfo});
  DEVparam = ASRCparam;
  DEVask = ASRCask;
  DEVsetup = ASRCsetup;
  // Both setup hooks run the same function, so a change to ASRCsetup affects both.
  DEVsetup2 = ASRCsetup;
  DEVbindMatrix = ASRCbindMatrix;
  DEVgroupLoad = noGroupLoad;
  DEVinstLoad = ASRCinstLoad;
  DEVinstLoadExt = ASRCinstLoadExt;
  DEVinstLoadQuad = ASRCinstLoadQuad;
  DEVacLoad = ASRCacLoad;
  DEVtrunc = ASRCtrunc;
  DEVtruncExt = ASRCtruncExt;
  DEVtruncQuad = ASRCtruncQuad;
  DEVconvTest = ASRCconvTest;
  DEVinternalNodeNames = ASRCinternalNodeNames;
  DEVfindBranch = ASRCfindBranch;
  DEVrenumberNodes = ASRCrenumberNodes;
  DEVexpressionData = [](Circuit*, DEVinstance* instance) -> void* {
    // The cast to the sink type comes before the conversion to void*, because the receiver can
    // only cast back to exactly that type. The pointer refers into the instance record and is
    // valid no longer than the instance.
    return static_cast<ExpressionProbeSink*>(&asrc(instance).convSources);
  };
  DEVnewInstance = ASRCnewInstance;
  DEVfreeInstance = ASRCfreeInstance;
  DEVadvancedIteration = linearDeviceAdvancedIteration;
  DEVweight = weight;
  DEVmodelAudit = modelAudit;
}

AsrcDescriptor ASRC_dev;

// Must stay below ASRC_dev: statics of one source file are initialized in order of definition, so
// the descriptor's constructor has run before the loader takes its address.
static DescriptorLoader DeviceLoader_ASRC(&ASRC_dev, "$$arb", 'B', true);
