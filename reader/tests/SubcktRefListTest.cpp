// The indexed reference list of a scope finds what a walk from its front
// would find.
#include <gtest/gtest.h>

#include "reader/deck/SubcktRefList.h"

namespace {

TEST(SubcktRefList, FindsTheFirstEqualReferenceInListOrder) {
  SubcktRefList refs;
  // Three references differ only in the case of their names, so a comparison by name could not
  // tell them apart. The checks therefore compare the objects' addresses through get().
  const SubcktDefRef middle = SubcktDefRef::create(YString("amp"), YString());
  const SubcktDefRef last = SubcktDefRef::create(YString("AMP"), YString());
  const SubcktDefRef first = SubcktDefRef::create(YString("Amp"), YString());
  refs.push_back(middle);
  refs.push_back(last);
  refs.push_front(SubcktDefRef::create(YString("other"), YString()));
  // At this point the list runs other, amp, AMP, and the lookup must pass over "other" to reach
  // the first of the two equal names.
  EXPECT_EQ(refs.find(SubcktDefRef::create(YString("aMp"), YString()))->get(), middle.get())
      << "names compare without regard to case; the earlier of two back insertions is first";
  refs.push_front(first);
  EXPECT_EQ(refs.find(SubcktDefRef::create(YString("amp"), YString()))->get(), first.get())
      << "a front insertion comes before every back insertion";
  EXPECT_EQ(refs.find(SubcktDefRef::create(YString("none"), YString())), refs.end());
  // The full walk gives Amp, other, amp, AMP.
  std::vector<const SubcktDef*> order;
  for (const SubcktDefRef& ref : refs)
    order.push_back(ref.get());
  EXPECT_EQ(order.size(), 4u);
  EXPECT_EQ(order.front(), first.get());
  EXPECT_EQ(order.back(), last.get());
}

} // namespace
