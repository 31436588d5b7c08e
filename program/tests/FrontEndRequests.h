// A request of the test front end and its answer read back, for the tests of
// the requests the program serves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/support/MessageBlock.h"
#include "program/tests/FakeFrontEnd.h"

namespace fake_front_end {

inline std::vector<unsigned char> blockOf(const CopyDataObject& object) {
  BlockWriter writer;
  object.writeBlock(writer);
  return writer.bytes();
}

// Sends `request` as request `id` and reads the answer as a T.
template <class T> T answerTo(FakeFrontEnd& frontEnd, std::int16_t id, const T& request) {
  std::vector<unsigned char> answer;
  T got;
  EXPECT_TRUE(frontEnd.request(id, blockOf(request), answer));
  BlockReader reader(answer.data(), answer.size());
  EXPECT_TRUE(got.readBlock(reader, nullptr)) << "answer of " << answer.size() << " bytes";
  return got;
}

} // namespace fake_front_end
