// What a model text says about its device: its type name, LEVEL, VERSION and
// LOAD file, read from a variant's text, the device it resolves to, and the
// merging of an "ako:" model with its base.
#pragma once

#include <list>

#include "reader/entry/ModelDefRef.h"

class DeviceDatabaseInterface;
class EmbeddedFileList;
class ModelMapTable;
struct ParamDefault;

enum ModelResolveStatus : std::int32_t {
  modelNotRead = 0,
  modelUnsupportedVersion = 1,
  modelUnknownType = 2,
  modelInvalidLevel = 3,
  modelNoTypeName = 4,
  modelResolved = 5,
};

// Reads type name, LEVEL, VERSION and LOAD of the variant's text; LOAD is
// resolved against the folder of `sourceFile` (embedded files first).
void parseModelText(ModelVariant& variant, const YString& sourceFile, const EmbeddedFileList* embeddedFiles);
// The device index of a resolved variant (the default version's device for
// an unsupported version), or -1; the status records why not.
int resolveDevice(ModelVariant& variant, DeviceDatabaseInterface* devices, const ModelMapTable& table);
// The message of the variant's status; empty when resolved.
const char* statusMessage(const ModelVariant& variant);
// The parameter defaults of the variant's model map entry, and the lookup status.
int getVariantParamDefaults(const ModelVariant& variant, const ModelMapTable& table, std::list<ParamDefault>& out);

// Adds a variant of `bin` made from the text; false when it resolves to
// another device than the definition's earlier variants (it is added anyway).
bool addVariant(const ModelDefRef& definition, DeviceDatabaseInterface* devices, const ModelMapTable& table,
                const YString& text, const YString& sourceFile, const YString& bin, bool isProtected,
                const EmbeddedFileList* embeddedFiles);
// Merges the base's parameters into the derived definition's text; problems
// are appended to `errors`. False when the definition stays unresolved.
bool applyInheritance(const ModelDefRef& derived, DeviceDatabaseInterface* devices, const ModelDefRef& base,
                      std::list<YString>& errors);
