/*
 * Checks a table that finds action receivers by three codes taken together: the receiver's own,
 * its host's and its page's. Most tests drive a table directly with Insert, Find and Remove; the
 * last two go through Register and Unregister, which reach the table held by a RecordingApp. Find
 * goes by key and Remove by identity, so receivers with equal keys can be stored side by side, the
 * earliest one being found. The table hands back the address of the object inserted, which is why
 * results are compared as pointers.
 */
#include "engine/receiver_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/coded_object.h"
#include "tests/support/recording_app.h"

namespace {

class Receiver : public KSTActionReceiver {
 public:
  // The base wants the class code and the instance apart, so the object code is split here.
  Receiver(KSTObjectCode code, KSTObjectCode host, KSTObjectCode page)
      : KSTActionReceiver(code.GetClassCode(), code.instance), host_(host), page_(page) {}
  KSTObjectCode GetHostCode() const override { return host_; }
  KSTObjectCode GetPageCode() const override { return page_; }
  // Changes part of the lookup key without telling any table, which leaves a stored entry filed
  // under the old host.
  void SetHost(KSTObjectCode host) { host_ = host; }

 private:
  KSTObjectCode host_, page_;
};

// The two views differ in their instance alone, so telling them apart needs the whole host code.
const KSTObjectCode kView1{0, 3, 1};
const KSTObjectCode kView2{0, 3, 2};
const KSTObjectCode kPage{0, 4, 7};

TEST(ReceiverTable, FindsByObjectViewAndPageCodes) {
  KSTActionReceiverTable table;
  // One stored object shown in two views: same object and page codes.
  Receiver inView1({1, 2, 5}, kView1, kPage);
  Receiver inView2({1, 2, 5}, kView2, kPage);
  Receiver otherPage({1, 2, 5}, kView1, {0, 4, 8});
  table.Insert(inView1);
  table.Insert(inView2);
  table.Insert(otherPage);

  EXPECT_EQ(table.Find({1, 2, 5}, kView1, kPage), &inView1);
  EXPECT_EQ(table.Find({1, 2, 5}, kView2, kPage), &inView2);
  EXPECT_EQ(table.Find({1, 2, 5}, kView1, {0, 4, 8}), &otherPage);
  // Each of the three misses changes one part of a stored key: the instance, then the view, then
  // the group.
  EXPECT_EQ(table.Find({1, 2, 6}, kView1, kPage), nullptr);
  EXPECT_EQ(table.Find({1, 2, 5}, {0, 3, 3}, kPage), nullptr);
  EXPECT_EQ(table.Find({2, 2, 5}, kView1, kPage), nullptr);
  EXPECT_EQ(table.GetCount(), 3u);
}

TEST(ReceiverTable, EqualKeysFindTheFirstAndRemoveByIdentity) {
  KSTActionReceiverTable table;
  auto first = std::make_unique<Receiver>(KSTObjectCode{1, 3, 1}, kView1, kPage);
  auto second = std::make_unique<Receiver>(KSTObjectCode{1, 3, 1}, kView1, kPage);
  table.Insert(*first);
  table.Insert(*second);
  EXPECT_EQ(table.Find({1, 3, 1}, kView1, kPage), first.get());

  // Taking the second out must not take the first's entry with it.
  EXPECT_GE(table.Remove(*second), 0);
  // Destroying the second at once means a Find that still reached its entry would return a
  // dangling pointer instead of the first.
  second.reset();
  EXPECT_EQ(table.Find({1, 3, 1}, kView1, kPage), first.get());

  auto third = std::make_unique<Receiver>(KSTObjectCode{1, 3, 1}, kView1, kPage);
  table.Insert(*third);
  // The third was added while the first was still stored, so it becomes findable only when the
  // first goes.
  EXPECT_GE(table.Remove(*first), 0);
  first.reset();
  EXPECT_EQ(table.Find({1, 3, 1}, kView1, kPage), third.get());
  EXPECT_GE(table.Remove(*third), 0);
  EXPECT_EQ(table.Find({1, 3, 1}, kView1, kPage), nullptr);
  EXPECT_EQ(table.GetCount(), 0u);
}

TEST(ReceiverTable, TheFirstOfEqualKeysStaysFirstWhenTheTableGrows) {
  KSTActionReceiverTable table;
  Receiver first({1, 3, 1}, kView1, kPage);
  Receiver second({1, 3, 1}, kView1, kPage);
  table.Insert(first);
  table.Insert(second);
  // The receivers are held by pointer because the table keeps their addresses; a vector of
  // Receiver objects would move them as it grew.
  std::vector<std::unique_ptr<Receiver>> others;
  for (int i = 0; i < 5000; ++i) {
    others.push_back(std::make_unique<Receiver>(KSTObjectCode{1, 5, i}, kView1, kPage));
    table.Insert(*others.back());
    // Every i divisible by three goes out again, 1667 of the 5000, so 3333 of them stay beside the
    // two equal receivers.
    if (i % 3 == 0) table.Remove(*others.back());  // tombstones to sweep as well
  }
  EXPECT_GT(table.GetCapacity(), 256u);
  EXPECT_EQ(table.Find({1, 3, 1}, kView1, kPage), &first);
  // With the first gone the second must turn up, which shows that growing kept both entries and
  // their order.
  table.Remove(first);
  EXPECT_EQ(table.Find({1, 3, 1}, kView1, kPage), &second);
}

TEST(ReceiverTable, RemovalKeepsOthersFindableThroughGrowthAndChurn) {
  KSTActionReceiverTable table;
  std::vector<std::unique_ptr<Receiver>> receivers;
  for (int i = 0; i < 3000; ++i) {
    receivers.push_back(std::make_unique<Receiver>(KSTObjectCode{1, 4, i}, kView1, kPage));
    table.Insert(*receivers.back());
  }
  // 3000 entries with at least 6000 slots means the table is at most half full.
  EXPECT_GE(table.GetCapacity(), 6000u);
  for (int i = 0; i < 3000; i += 2) EXPECT_GE(table.Remove(*receivers[i]), 0);
  for (int i = 0; i < 3000; ++i) {
    EXPECT_EQ(table.Find({1, 4, i}, kView1, kPage), i % 2 ? receivers[i].get() : nullptr) << i;
  }
  // Insert and remove many times: the freed slots are reused, the table
  // does not grow without bound.
  const std::size_t capacity = table.GetCapacity();
  Receiver passing({2, 0, 1}, kView1, kPage);
  for (int n = 0; n < 100000; ++n) {
    table.Insert(passing);
    // An assertion that stops the test, so a failure is not reported up to 100000 times.
    ASSERT_EQ(table.Find({2, 0, 1}, kView1, kPage), &passing);
    ASSERT_GE(table.Remove(passing), 0);
  }
  EXPECT_EQ(table.GetCapacity(), capacity);
  for (int i = 1; i < 3000; i += 2) EXPECT_EQ(table.Find({1, 4, i}, kView1, kPage), receivers[i].get()) << i;
}

TEST(ReceiverTable, RemovingWhatIsNotStoredChangesNothing) {
  KSTActionReceiverTable table;
  Receiver stored({1, 2, 1}, kView1, kPage);
  Receiver lookalike({1, 2, 1}, kView1, kPage);
  table.Insert(stored);
  // Remove reports -1 when this very object is not stored, even though an equal key is.
  EXPECT_EQ(table.Remove(lookalike), -1);
  EXPECT_EQ(table.Find({1, 2, 1}, kView1, kPage), &stored);
  EXPECT_EQ(table.GetCount(), 1u);
}

TEST(ReceiverTable, ReceiverWhoseKeyChangedIsStillRemoved) {
  KSTActionReceiverTable table;
  auto moving = std::make_unique<Receiver>(KSTObjectCode{1, 2, 1}, kView1, kPage);
  table.Insert(*moving);
  // A search by the current key would now look under kView2, so Remove has to find the entry in
  // another way.
  moving->SetHost(kView2);
  EXPECT_GE(table.Remove(*moving), 0);
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_EQ(table.Find({1, 2, 1}, kView1, kPage), nullptr);
}

TEST(ActionReceiver, RegistersOnceAndLeavesTheTableWhenDestroyed) {
  kst_test::RecordingApp app;
  auto receiver = std::make_unique<Receiver>(KSTObjectCode{1, 2, 9}, kView1, kPage);
  EXPECT_EQ(receiver->Unregister(), 0);  // never registered
  receiver->Register();
  // The second call must not add another entry, as the count of one below shows.
  receiver->Register();
  EXPECT_TRUE(receiver->IsRegistered());
  EXPECT_EQ(app.receiverTable.GetCount(), 1u);
  EXPECT_EQ(app.FindReceiver({1, 2, 9}, kView1, kPage), receiver.get());

  // A copy takes over the code but not the registration, since the table holds the original's
  // address and not the copy's.
  Receiver copy(*receiver);
  EXPECT_FALSE(copy.IsRegistered());
  EXPECT_EQ(copy.GetCode(), receiver->GetCode());

  receiver.reset();
  EXPECT_EQ(app.receiverTable.GetCount(), 0u);
  EXPECT_EQ(app.FindReceiver({1, 2, 9}, kView1, kPage), nullptr);
}

TEST(ActionReceiver, UnregisteringAfterTheApplicationWentChangesNothing) {
  // Held by pointer so that the application can be destroyed while the receiver is still alive.
  auto app = std::make_unique<kst_test::RecordingApp>();
  Receiver receiver({1, 2, 9}, kView1, kPage);
  receiver.Register();
  app.reset();
  EXPECT_EQ(receiver.Unregister(), 0);
  // The registered flag stays set, because Unregister returned 0 without changing the receiver.
  EXPECT_TRUE(receiver.IsRegistered());
}

}  // namespace
