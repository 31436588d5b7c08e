// Subcircuit definitions: one counted definition per .subckt (or per name a
// call refers to before its definition is read), with the handle that shares it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "reader/entry/ParamDefinition.h"
#include "reader/line/LineList.h"
#include "platform/support/YString.h"

// The sum of two line counts, held at the largest int: a hierarchy of calls
// can describe more lines than an int counts.
int addLineCounts(int a, int b);

struct SubcktDef {
  std::vector<YString> pinNames;
  LineList lines; // the body, in entry order once sorted; owned by the deck
  YString name;
  YString prefix; // "<group>" of a call written <group>name
  YString origin; // file of the line that made an undefined reference
  bool defined = false; // a .subckt or .block line has been read for it
  bool imported = false; // read from a library by the library pass
  bool expansionFlag = true;
  std::list<ParamDefinition> params; // from "params:" of the .subckt line
  std::list<YString> paramNames;     // names that .param lines of the body define
  std::list<NamedFlag> localNames;   // functions defined in the body, newest first
  std::int32_t deviceLineCount = -1; // not counted yet
};

class SubcktDefRef {
public:
  SubcktDefRef() = default;
  static SubcktDefRef create(const YString& name, const YString& origin);

  // Same definition, or both set with names equal without regard to case.
  bool operator==(const SubcktDefRef& other) const;

  bool isNull() const { return !def_; }
  SubcktDef* get() const { return def_.get(); }

  YString getName() const { return def_ ? def_->name : YString(); }
  void setName(const YString& name);
  // The prefix followed by the name when there is a prefix, else the name.
  YString getQualifiedName() const;
  YString getOrigin() const { return def_ ? def_->origin : YString(); }
  void setPrefix(const YString& prefix);

  bool isDefined() const { return def_ && def_->defined; }
  void setDefined();
  bool isImported() const { return def_ && def_->imported; }
  void setImported();
  LineList* getLines() const { return def_ ? &def_->lines : nullptr; }

  // Lines of the definition, each call of a defined subcircuit counted by the
  // lines of its definition, at most the largest int; cached. A definition
  // that calls itself counts its own call as nothing the second time round.
  int countDeviceLines() const;

private:
  std::shared_ptr<SubcktDef> def_;
};
