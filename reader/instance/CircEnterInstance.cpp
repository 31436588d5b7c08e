// The circuit description's entry of a device line for the deck.
#include "devicetypes/ModelMapTable.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/instance/InstanceEntry.h"
#include "reader/line/NetlistLine.h"
#include "reader/subckt/SubcktCallContext.h"

void CircuitDescription::enterInstance(NetlistLine& line, SubcktContext& context, ModelMapTable* modelMap,
                                       bool codeModel, YString& expandedText, YString& secondText) {
  // The cast is unchecked, so the context passed in must be a SubcktCallContext.
  auto& callContext = static_cast<SubcktCallContext&>(context);
  // A null model map falls back to the shared table.
  InstanceEntry entry(*this, line, callContext, modelMap ? *modelMap : *getModelMapTable(),
                      callContext.isProtectedScope());
  if (codeModel)
    entry.enterCodeModel();
  else
    entry.enterDevice();
  // Both texts are copied even when the entry stopped early, so they hold whatever was built by
  // then.
  expandedText = entry.expandedText();
  secondText = entry.modelText();
}
