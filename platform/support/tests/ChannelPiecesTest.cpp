// Messages longer than a socket buffer takes travel in pieces and arrive
// whole, in order with the short ones; pieces that do not make a message
// are reported as a bad message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/support/DataMessageTranceiver.h"

namespace channel_pieces_test {

// Connects two tranceivers within one process and checks what the receiving one hands to its
// callbacks. Keeper overrides those callbacks to store good messages in arrival order and to count
// bad ones. ChannelPair sets up the connection, and its receive pumps the receiver until the
// expected number has come in, after which the tests compare contents and counts.
struct Keeper : DataMessageTranceiver {
  using DataMessageTranceiver::DataMessageTranceiver;
  void receiveMessage(const unsigned char* message, std::size_t bytes) override {
    messages.emplace_back(message, message + bytes);
  }
  void receiveBadMessage(const unsigned char*, std::size_t) override { ++bad; }
  std::vector<std::vector<unsigned char>> messages;
  int bad = 0;
};

struct ChannelPair {
  // The process id and the counter keep names distinct between test processes running at once and
  // between pairs in this one. The two ends get the same two names in opposite order.
  ChannelPair()
      : name("pieces-" + std::to_string(getpid()) + "-" + std::to_string(++count)),
        receiver(YString(name + "R"), YString(name + "S")), sender(YString(name + "S"), YString(name + "R")) {
    // Both ends live in this process, so the accepted peer is the process itself.
    receiver.setAcceptedPeer(getpid());
    // The receiver must be listening before the sender connects.
    EXPECT_TRUE(receiver.listen());
    EXPECT_TRUE(sender.connect(2000));
  }
  // Receives until `wanted` messages, bad ones included, arrived, for up to 10 s.
  void receive(std::size_t wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline turns a lost message into a failed expectation in the test instead of an
    // endless wait.
    while (receiver.messages.size() + receiver.bad < wanted && std::chrono::steady_clock::now() < deadline)
      receiver.waitForMessage(10);
  }
  static inline int count = 0;
  // Declared before the two ends because their initialisers read it.
  std::string name;
  Keeper receiver;
  Keeper sender;
};

TEST(ChannelPieces, ALongMessageArrivesWholeBetweenShortOnes) {
  ChannelPair pair;
  std::vector<unsigned char> payload(3u << 20);
  // i * 7 alone repeats every 256 bytes; adding i / 251 shifts the pattern, so misplaced pieces
  // show. Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 after the cast.
  for (std::size_t i = 0; i < payload.size(); ++i)
    payload[i] = static_cast<unsigned char>(i * 7 + i / 251);
  const auto longMessage = UserDataMessage::make(6, payload.data(), payload.size(), 5);
  const auto shortMessage = UserDataMessage::make(30, "ok", 2);
  // The sender blocks while the receiver empties the socket.
  std::thread sending([&] {
    EXPECT_TRUE(pair.sender.sendMessage(shortMessage.data(), shortMessage.size()));
    EXPECT_TRUE(pair.sender.sendMessage(longMessage.data(), longMessage.size()));
    EXPECT_TRUE(pair.sender.sendMessage(shortMessage.data(), shortMessage.size()));
  });
  // Receiving comes before the join: the sender may be blocked until the socket is emptied, so
  // joining first could wait forever.
  pair.receive(3);
  sending.join();
  ASSERT_EQ(pair.receiver.messages.size(), 3u);
  EXPECT_EQ(pair.receiver.messages[0], shortMessage);
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of payload.
  EXPECT_TRUE(pair.receiver.messages[1] == longMessage);
  EXPECT_EQ(pair.receiver.messages[2], shortMessage);
  EXPECT_EQ(pair.receiver.bad, 0);
}

TEST(ChannelPieces, PiecesThatMakeNoMessageAreBad) {
  ChannelPair pair;
  const auto whole = UserDataMessage::make(6, "abcdef", 6);
  struct Case {
    const char* what;
    std::vector<std::vector<unsigned char>> pieces;
  } cases[] = {
      {"a length that is not the pieces'", {UserDataMessage::make(UserDataMessage::kPieceType, whole.data(), 10, 0)}},
      {"shorter than a header", {UserDataMessage::make(UserDataMessage::kPieceType, whole.data(), 4, 0)}},
      {"a piece inside pieces",
       {UserDataMessage::make(UserDataMessage::kPieceType,
                              UserDataMessage::make(UserDataMessage::kPieceType, "x", 1).data(), 13, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad count restarts for each case while the stored messages pile up across cases.
    pair.receiver.bad = 0;
    for (const auto& piece : c.pieces)
      ASSERT_TRUE(pair.sender.sendMessage(piece.data(), piece.size()));
    // A whole message after them still arrives.
    ASSERT_TRUE(pair.sender.sendMessage(whole.data(), whole.size()));
    const std::size_t before = pair.receiver.messages.size();
    // Two arrivals are awaited on top of the stored ones, the bad report and the whole message:
    // the first case waits for a total of 2, the second for 3.
    pair.receive(before + 2);
    EXPECT_EQ(pair.receiver.bad, 1);
    ASSERT_EQ(pair.receiver.messages.size(), before + 1);
    EXPECT_EQ(pair.receiver.messages.back(), whole);
  }
}

} // namespace channel_pieces_test
