// Recording the files that digital models read, at set-up.
#include "eventdriven/models/ModelInputFiles.h"

#include "codemodels/CodeModelRecords.h"
#include "platform/support/RunFiles.h"

// Walks the linked list of models and records, under the given description, the file each one's
// string parameter names; a null, empty or textless parameter records nothing.
void recordModelInputFiles(DEVmodel* models, int param, const char* what) {
  for (DEVmodel* model = models; model; model = model->next) {
    const MIFparamData& file = *mifModel(model)->param[static_cast<std::size_t>(param)];
    if (!file.isNull && !file.element.empty() && file.element[0].stringValue)
      sp_RecordRunInput(YString(file.element[0].stringValue), what);
  }
}
