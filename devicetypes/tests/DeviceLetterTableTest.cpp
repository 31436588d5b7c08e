// The device-letter rows: letters to line kinds and back, and the growth of a
// row's largest terminal count.
#include <gtest/gtest.h>

#include "devicetypes/DeviceLetterTable.h"

namespace {

// Checks the device letter table from three sides: letters to line kinds, kinds back to rows and
// letters, and growth of a row's largest terminal count. Letters are accepted in either case,
// while anything without a row, such as '$', -1 or 0xE9, gives lkNonLetter. The lookups only read,
// but the growth test writes to the rows that the other tests read too.
TEST(DeviceLetterTable, LettersGiveTheirRowsKinds) {
  const struct {
    int letter;
    LineKind kind;
  } cases[] = {{0, lkDeviceA}, {'!', lkDeviceU}, {'q', lkDeviceQ}, {'Q', lkDeviceQ}, {'$', lkNonLetter},
               {'x', lkDeviceX}, {'Z', lkDeviceZ}, {-1, lkNonLetter}, {0xE9, lkNonLetter}};
  for (const auto& c : cases)
    EXPECT_EQ(lineKindFromLetter(c.letter), c.kind) << "letter " << c.letter;
}

TEST(DeviceLetterTable, KindsFindTheirRowsAndLetters) {
  const DeviceLetterRow* u = findDeviceLetterRow(lkDeviceU);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(deviceLetterOf(u), 'U');
  EXPECT_EQ(letterOfLineKind(lkDeviceU), 'u');
  EXPECT_EQ(letterOfLineKind(lkModel), 0);
  EXPECT_EQ(findDeviceLetterRow(lkModel), nullptr);
  EXPECT_EQ(getDefaultDeviceLetter(), "a");
  const DeviceLetterRow* q = findDeviceLetterRow(lkDeviceQ);
  EXPECT_EQ(q->minTerminals, 3);
  EXPECT_EQ(q->maxTerminals, 4);
  EXPECT_TRUE(q->requiresModel);
  EXPECT_TRUE(findDeviceLetterRow(lkDeviceV)->valueDefaultsToZero);
}

TEST(DeviceLetterTable, RowsGrowToTheLargestRegisteredTerminalCountOnly) {
  DeviceLetterRow& q = DeviceLetterTable['Q' - 'A'];
  // The row is shared by the whole test program, so its count is put back below; left at 5 it
  // would break the lookup test, which expects 4 for Q.
  const std::int32_t saved = q.maxTerminals;
  growLetterMaxTerminals(lkDeviceQ, 5);
  EXPECT_EQ(q.maxTerminals, 5);
  growLetterMaxTerminals(lkDeviceQ, 3);
  EXPECT_EQ(q.maxTerminals, 5) << "rows are never lowered";
  q.maxTerminals = saved;

  growLetterMaxTerminals(lkDeviceW, 9);
  EXPECT_EQ(DeviceLetterTable['W' - 'A'].maxTerminals, -1) << "any number stays any number";
  growLetterMaxTerminals(lkModel, 9); // no row of that kind: nothing happens
}

} // namespace
