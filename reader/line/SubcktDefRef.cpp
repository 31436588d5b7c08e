// Subcircuit definition handles.
#include "reader/line/SubcktDefRef.h"

#include <climits>

#include "reader/line/NetlistLine.h"

// Works on subcircuit definitions through handles that may be null: setters then do nothing, and
// getters give an empty name or a count of 0. Device lines are counted recursively through nested
// subcircuit calls, and the total is kept in the definition for later calls. Sums of these
// non-negative counts stop at INT_MAX instead of overflowing.
int addLineCounts(int a, int b) { return a > INT_MAX - b ? INT_MAX : a + b; }

SubcktDefRef SubcktDefRef::create(const YString& name, const YString& origin) {
  SubcktDefRef ref;
  ref.def_ = std::make_shared<SubcktDef>();
  ref.def_->name = name;
  ref.def_->origin = origin;
  return ref;
}

bool SubcktDefRef::operator==(const SubcktDefRef& other) const {
  if (def_ == other.def_)
    return true;
  return def_ && other.def_ && def_->name.equalsNoCase(other.def_->name.view());
}

void SubcktDefRef::setName(const YString& name) {
  if (def_)
    def_->name = name;
}

YString SubcktDefRef::getQualifiedName() const {
  if (!def_)
    return YString();
  return def_->prefix.isEmpty() ? def_->name : YString(def_->prefix.str() + def_->name.str());
}

void SubcktDefRef::setPrefix(const YString& prefix) {
  if (def_)
    def_->prefix = prefix;
}

void SubcktDefRef::setDefined() {
  if (def_)
    def_->defined = true;
}

void SubcktDefRef::setImported() {
  if (def_)
    def_->imported = true;
}

int SubcktDefRef::countDeviceLines() const {
  if (!def_)
    return 0;
  if (def_->deviceLineCount >= 0)
    return def_->deviceLineCount;
  // Counted as nothing while it is being counted, so a recursive call ends.
  def_->deviceLineCount = 0;
  int count = 0;
  for (const NetlistLine* line : def_->lines) {
    // A call to a defined subcircuit adds its body's count instead of 1: three resistors and a
    // call to a ten-line body give 13.
    count = addLineCounts(count, line->kind == lkDeviceX && line->subckt.isDefined() ? line->subckt.countDeviceLines() : 1);
  }
  def_->deviceLineCount = count;
  return count;
}
