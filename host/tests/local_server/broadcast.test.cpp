/*
 * Tests a broadcast channel of shared const values with capacity 32. A Sender keeps at most that
 * many recent values, and subscribe() makes Receivers that read them in order through try_recv. A
 * read reports a value, empty or closed, and how many values were skipped when the receiver fell
 * too far behind. A held value is released once every receiver has read past it or been dropped.
 * on_ready registers a waker that fires once, on the next send or when the last sender goes away.
 */
#include "local_server/broadcast.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quenlark {
namespace {

using Channel = Broadcast<int>;
using Status = Channel::Receiver::Status;

// Reads until the status is no longer value, so it stops at empty and at closed alike.
std::vector<int> drain(Channel::Receiver& r) {
  std::vector<int> out;
  for (;;) {
    auto got = r.try_recv();
    if (got.status != Status::value) return out;
    out.push_back(*got.value);
  }
}

void send_range(Channel::Sender& tx, int from, int to) {
  for (int i = from; i <= to; ++i) tx.send(std::make_shared<const int>(i));
}

TEST(Broadcast, SendWithoutReceiverFailsAndKeepsNothing) {
  Channel::Sender tx(32);
  { auto dropped = tx.subscribe(); }
  EXPECT_FALSE(tx.send(std::make_shared<const int>(1)));
  EXPECT_EQ(tx.held_count(), 0u);
  auto rx = tx.subscribe();
  EXPECT_TRUE(tx.send(std::make_shared<const int>(2)));
  EXPECT_EQ(drain(rx), std::vector<int>{2}) << "a receiver sees only what was sent after it came";
}

TEST(Broadcast, LaggingReceiverSkipsToTheOldestHeldAndMemoryStaysBounded) {
  Channel::Sender tx(32);
  auto slow = tx.subscribe();
  auto fast = tx.subscribe();
  for (int i = 1; i <= 40; ++i) {
    tx.send(std::make_shared<const int>(i));
    EXPECT_EQ(drain(fast), std::vector<int>{i});
    EXPECT_LE(tx.held_count(), 32u);
  }
  // fast read each value as it came, slow read none. After 40 sends with room for 32, values 9 to
  // 40 are held, so slow starts at 9 having skipped 1 to 8.
  auto first = slow.try_recv();
  ASSERT_EQ(first.status, Status::value);
  EXPECT_EQ(*first.value, 9);
  EXPECT_EQ(first.skipped, 8u);
  std::vector<int> rest = drain(slow);
  ASSERT_EQ(rest.size(), 31u);
  EXPECT_EQ(rest.front(), 10);
  EXPECT_EQ(rest.back(), 40);
  EXPECT_EQ(tx.held_count(), 0u) << "values every receiver has taken are released";
}

TEST(Broadcast, WakesWaitersAndClosesWithTheLastSender) {
  auto tx = std::make_unique<Channel::Sender>(32);
  auto rx = tx->subscribe();
  int woken = 0;
  rx.on_ready([&] { ++woken; });
  send_range(*tx, 1, 2);
  // Two sends but one wake: a waker is used up when it fires and must be registered again.
  EXPECT_EQ(woken, 1) << "a waker fires once";
  EXPECT_EQ(drain(rx), (std::vector<int>{1, 2}));
  {
    // A copy is a second sender on the same channel; destroying it at the end of this block makes
    // it the last sender to go, which fires the waker and closes the channel.
    Channel::Sender copy = *tx;
    rx.on_ready([&] { ++woken; });
    tx.reset();
    EXPECT_EQ(woken, 1) << "a remaining sender keeps the channel open";
    EXPECT_EQ(rx.try_recv().status, Status::empty);
  }
  EXPECT_EQ(woken, 2);
  EXPECT_EQ(rx.try_recv().status, Status::closed);
}

TEST(Broadcast, AWakeMayDropOtherReceiversWaitAgainOrSendAndEachWaiterFiresOnce) {
  Channel::Sender tx(32);
  std::vector<std::optional<Channel::Receiver>> rx;
  for (int i = 0; i < 6; ++i) rx.emplace_back(tx.subscribe());
  std::vector<int> woken(6, 0);
  std::optional<Channel::Receiver> late;
  for (int i = 0; i < 6; ++i) {
    rx[i]->on_ready([&, i] {
      ++woken[i];
      if (i == 0) rx[4].reset();  // dropped before its own turn: never called
      if (i == 1) rx[1]->on_ready([&] { ++woken[1]; });  // waits again, for the next send
      if (i == 2) late.emplace(tx.subscribe());
      if (i == 3) tx.send(std::make_shared<const int>(2));  // a send from inside a wake
    });
  }
  rx[5]->on_ready(nullptr);  // stopped waiting
  tx.send(std::make_shared<const int>(1));
  // Receiver 0 wakes once. Receiver 1 wakes for send 1, registers again and wakes for the nested
  // send 2. Receivers 2 and 3 wake once. Receiver 4 was dropped by 0's waker and 5 cleared its
  // waker.
  EXPECT_EQ(woken, (std::vector<int>{1, 2, 1, 1, 0, 0}))
      << "the nested send wakes only what waits again; a dropped or stopped waiter is skipped";
  EXPECT_EQ(drain(*rx[0]), (std::vector<int>{1, 2}));
  // late subscribed inside receiver 2's waker, before receiver 3's waker sent 2, so it sees only
  // 2.
  EXPECT_EQ(drain(*late), std::vector<int>{2}) << "subscribed during the wake, before the send";
  tx.send(std::make_shared<const int>(3));
  EXPECT_EQ(woken, (std::vector<int>{1, 2, 1, 1, 0, 0})) << "nobody waits any more";
}

TEST(Broadcast, DroppedReceiverReleasesWhatItHeldBack) {
  Channel::Sender tx(32);
  auto keeps_up = tx.subscribe();
  {
    auto stalled = tx.subscribe();
    send_range(tx, 1, 5);
    drain(keeps_up);
    EXPECT_EQ(tx.held_count(), 5u);
  }
  EXPECT_EQ(tx.held_count(), 0u);
  EXPECT_EQ(tx.receiver_count(), 1u);
}

TEST(Broadcast, ReceiversSpreadOverManyPositionsEachGoOnFromTheirOwn) {
  Channel::Sender tx(32);
  std::vector<std::optional<Channel::Receiver>> rx;
  for (int i = 0; i < 50; ++i) rx.emplace_back(tx.subscribe());
  // Receiver i takes the values 1 to i, then stops reading: its next value is i + 1.
  for (int v = 1; v <= 50; ++v) {
    tx.send(std::make_shared<const int>(v));
    // Receiver i reads value v only while v <= i, so it ends having read 1 to i.
    for (int i = v; i < 50; ++i) {
      auto got = rx[i]->try_recv();
      ASSERT_EQ(got.status, Status::value);
      EXPECT_EQ(*got.value, v);
    }
    EXPECT_LE(tx.held_count(), 32u);
  }
  // Values 19 to 50 are held; a receiver that wanted an older one skips to 19.
  for (int i : {0, 10, 17}) {
    auto got = rx[i]->try_recv();
    ASSERT_EQ(got.status, Status::value) << i;
    EXPECT_EQ(*got.value, 19);
    // Receiver i next wants i + 1. For example receiver 10 wants 11, but only 19 to 50 are held,
    // so it skips 11 to 18, which is 18 - 10 = 8 values.
    EXPECT_EQ(got.skipped, static_cast<std::uint64_t>(18 - i));
  }
  for (int i = 0; i < 40; ++i) rx[i].reset();
  // Receiver 40 is now the oldest and still needs 41 to 50, which is 10 values.
  EXPECT_EQ(tx.held_count(), 10u) << "only what the oldest remaining receiver still needs";
  for (int i = 40; i < 50; ++i) {
    std::vector<int> rest = drain(*rx[i]);
    ASSERT_EQ(rest.size(), static_cast<std::size_t>(50 - i)) << i;
    EXPECT_EQ(rest.front(), i + 1);
    // Once receiver i is drained, receiver i + 1 is the oldest and needs i + 2 to 50, which is 49
    // - i values; after the last one nothing is held.
    EXPECT_EQ(tx.held_count(), static_cast<std::size_t>(i == 49 ? 0 : 49 - i)) << i;
  }
}

}  // namespace
}  // namespace quenlark
