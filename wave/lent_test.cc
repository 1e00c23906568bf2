/*
 * Builds and ends loans on one thread and counts the objects made, to show which come from a slot
 * and which are new. Counts and slots are static and outlive a test, so each test takes its own
 * tag.
 */
#include "wave/lent.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <set>
#include <vector>

namespace {

// Counts its makings, so a test sees whether a loan reused a kept object.
template <int kTag>
struct Counted {
  Counted() {
    if (fail_next) {
      fail_next = false;
      throw std::bad_alloc();
    }
    ++made;
  }
  static inline int made = 0;
  static inline bool fail_next = false;
};

TEST(Lent, EachLoanHasItsOwnObjectAndKeptOnesAreLentAgain) {
  using Room = Counted<0>;
  std::vector<std::unique_ptr<Lent<Room>>> loans;
  std::set<Room*> objects;
  for (int i = 0; i < 40; ++i) {  // more than the slots
    loans.push_back(std::make_unique<Lent<Room>>());
    objects.insert(&**loans.back());
  }
  EXPECT_EQ(objects.size(), 40u);
  EXPECT_EQ(Room::made, 40);
  loans.clear();
  for (int i = 0; i < 16; ++i) loans.push_back(std::make_unique<Lent<Room>>());
  EXPECT_EQ(Room::made, 40) << "every slot's object is lent again, none made anew";
}

TEST(Lent, ALoanWhoseObjectFailsToBeMadeKeepsNoSlot) {
  using Room = Counted<1>;
  // Twenty failures outnumber the 16 slots: had each kept its slot, the five loans below would
  // each make an object of their own and made would be 5.
  for (int i = 0; i < 20; ++i) {
    Room::fail_next = true;
    EXPECT_THROW(const Lent<Room> failed, std::bad_alloc);
  }
  for (int i = 0; i < 5; ++i) const Lent<Room> loan;
  EXPECT_EQ(Room::made, 1) << "one slot made its object once and lent it five times";
}

}  // namespace
