// Internal behavioural sources of ddt and sdt calls.
#include "kernel/expr/DdtSource.h"

#include <memory>
#include <string>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ModelCreator.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/expr/INPparseTree.h"

namespace {

// The source's expression: the argument alone, resolved in the circuit.
std::unique_ptr<INPparseTree> buildArgument(Circuit* circuit, const INPparseNode* argument, ExprMessageList& messages,
                                            std::int32_t parseFlags, const YString& contextName) {
  // The tree is held by a unique_ptr until it is known to build, so a failed build frees it and
  // the null return is the caller's sole sign of failure, apart from the messages.
  auto tree = std::make_unique<INPparseTree>();
  tree->contextName = contextName;
  const ParseTreeOptions options(0, contextName, parseFlags, false, false);
  // The tree gets its own copy of the argument, because the request's node still belongs to the
  // calling expression.
  if (!tree->build(circuit, tree->copyNode(argument), messages, options))
    return nullptr;
  return tree;
}

} // namespace

bool CKTmakeDdtSource(Circuit* circuit, const DdtSourceRequest& request, ExprMessageList& messages,
                      std::int32_t parseFlags, int createFlag, const YString& contextName) {
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  const int type = database ? database->findDevice("ASRC") : -1;
  const IFparamInfo* param = nullptr;
  // A missing database leaves type at -1, and the test on type comes first, so the null pointer is
  // not followed. The parameter chosen here, "integ" or "diff", is the one set at the end.
  if (type < 0 || !database->instanceParamByName(request.integral ? "integ" : "diff", type, &param) || !param)
    return false;
  // The argument is built first, so that an argument that fails leaves no
  // node or source behind.
  std::unique_ptr<INPparseTree> argument =
      buildArgument(circuit, request.argument, messages, parseFlags, contextName);
  if (!argument)
    return false;

  CKTnode* node = nullptr;
  CKTnode* ground = nullptr;
  DEVmodel* model = nullptr;
  DEVinstance* instance = nullptr;
  const char* nodeName = CKTinternName(circuit, request.nodeName.c_str());
  if (CKTfindOrCreateNode(circuit, nodeName, "", &node, createFlag) != OK || !node ||
      CKTfindNodeByNumber(circuit, &ground, 0) != OK || !ground)
    return false;
  // E_EXISTS counts as success because all these sources share one "$default" model: the first
  // call makes it, later ones find it.
  const int created = CKTcreateModelThroughHook(circuit, type, &model, "$default");
  if ((created != OK && created != E_EXISTS) || !model)
    return false;
  // The node's number keeps instance names apart: node 12 gives "$$ddt_internal12".
  const std::string instanceName = "$$ddt_internal" + std::to_string(node->number);
  if (CKTcreateInternalInstance(circuit, model, &instance, instanceName.c_str()) != OK || !instance)
    return false;
  // The derivative follows its argument at once; convergence is judged on
  // the argument's own nodes.
  if (!request.integral) {
    node->convExcluded = 1;
    ++circuit->nodeConvSettingsVersion;
  }
  // The order is part of the connection: ground is the first terminal and the result node the
  // second.
  const char* const terminals[] = {ground->name, nodeName};
  if (CKTconnectInstanceNodes(circuit, database, instance, terminals, 2, createFlag) != OK)
    return false;
  IFparamValue value;
  // From here the value holds the tree and the unique_ptr no longer frees it, so this comes after
  // the last step that can fail before the parameter is set.
  value.setParseTree(argument.release());
  return CKTsetInstanceParam(circuit, instance, param->id, &value, -1) == OK;
}
