// The host android::Vector: appending, removing in order, and elements handled only by their
// own copy and destruction.

#include <utils/String8.h>
#include <utils/Vector.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"

using android::String8;
using android::Vector;

namespace orv_test {
namespace {

/** An element that counts its live instances and owns a text, as dump entries own names. */
struct Tracked {
    // Both constructors raise sLive and the destructor lowers it, so the count is off as soon as
    // an element is moved bytewise, leaked or destroyed twice. Declaring the copy constructor
    // suppresses the implicit move, so each transfer counts as a copy.
    explicit Tracked(int v) : value(v), text(std::to_string(v).c_str()) { ++sLive; }
    Tracked(const Tracked& other) : value(other.value), text(other.text) {
        ++sLive;
        ++sCopies;
    }
    // Assignment reuses an existing instance, so neither counter changes.
    Tracked& operator=(const Tracked& other) {
        value = other.value;
        text = other.text;
        return *this;
    }
    ~Tracked() { --sLive; }

    int value;
    String8 text;
    static int sLive;
    static int sCopies;
};

int Tracked::sLive = 0;
int Tracked::sCopies = 0;

std::vector<int> valuesOf(const Vector<Tracked>& items) {
    std::vector<int> values;
    for (size_t i = 0; i < items.size(); ++i) {
        // The number and its text must still agree, which exposes an element whose string was
        // damaged or only half copied.
        EXPECT_EQ(std::to_string(items[i].value), items[i].text.c_str());
        values.push_back(items[i].value);
    }
    return values;
}

Vector<Tracked> zeroToFive() {
    Vector<Tracked> items;
    // Each temporary dies at the end of its statement, leaving only the array's own copies alive.
    for (int v = 0; v < 6; ++v) items.add(Tracked(v));
    return items;
}

TEST(VectorOps, AddAppendsCopiesInOrder) {
    Vector<Tracked> items;
    EXPECT_EQ(0u, items.size());
    Tracked item(1);
    // add returns the index of the new element, 0 for the first and 1 for the second.
    EXPECT_EQ(0, items.add(item));
    item.value = 2;
    item.text.setTo("2");
    EXPECT_EQ(1, items.add(item));
    item.value = 99;  // the stored copies do not follow the original
    item.text.setTo("99");
    EXPECT_EQ((std::vector<int>{1, 2}), valuesOf(items));
}

TEST(VectorOps, GrowingKeepsEveryElementAlive) {
    // The counters are shared by all tests in this file, so each test that checks them resets them
    // first.
    Tracked::sLive = 0;
    {
        Vector<Tracked> items;
        for (int v = 0; v < 1000; ++v) {
            items.add(Tracked(v));
            // The temporary is already gone here, so equality also means that growth destroyed the
            // elements left in the old storage.
            ASSERT_EQ(static_cast<int>(items.size()), Tracked::sLive);
        }
        std::vector<int> expected(1000);
        for (int v = 0; v < 1000; ++v) expected[v] = v;
        EXPECT_EQ(expected, valuesOf(items));
    }
    EXPECT_EQ(0, Tracked::sLive);  // destroying the array destroys its elements
}

TEST(VectorOps, GrowingUsesTheElementsCopy) {
    Vector<Tracked> items;
    Tracked::sCopies = 0;
    for (int v = 0; v < 100; ++v) items.add(Tracked(v));
    EXPECT_GT(Tracked::sCopies, 100);  // one per add, more when the storage moved
}

struct RemoveCase {
    const char* name;
    size_t index;
    size_t count;
    std::vector<int> expected;
};

class VectorRemove : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(VectorRemove, LaterElementsMoveUpInOrder) {
    Tracked::sLive = 0;
    {
        Vector<Tracked> items = zeroToFive();
        // On success the call returns the index it was given, not the number of elements removed.
        EXPECT_EQ(static_cast<ssize_t>(GetParam().index),
                  items.removeItemsAt(GetParam().index, GetParam().count));
        EXPECT_EQ(GetParam().expected, valuesOf(items));
        // A removal that shifts elements but forgets to destroy the vacated ones at the end would
        // leave more instances alive than the size says.
        EXPECT_EQ(static_cast<int>(items.size()), Tracked::sLive);
        items.add(Tracked(42));  // the array stays usable
        EXPECT_EQ(42, items[items.size() - 1].value);
    }
    EXPECT_EQ(0, Tracked::sLive);
}

// The cases act on the values 0 to 5. "ThreeFromSecond" removes indices 1 to 3 and leaves 0, 4, 5;
// "NoneAtEnd" shows that an index equal to the size is valid when the count is 0.
const RemoveCase kRemoveCases[] = {
        {"First", 0, 1, {1, 2, 3, 4, 5}},
        {"Middle", 2, 1, {0, 1, 3, 4, 5}},
        {"Last", 5, 1, {0, 1, 2, 3, 4}},
        {"ThreeFromSecond", 1, 3, {0, 4, 5}},
        {"All", 0, 6, {}},
        {"NoneAtEnd", 6, 0, {0, 1, 2, 3, 4, 5}},
};

INSTANTIATE_TEST_SUITE_P(Ranges, VectorRemove, ::testing::ValuesIn(kRemoveCases), CaseName());

TEST(VectorOps, RemovingOutOfRangeChangesNothing) {
    Vector<Tracked> items = zeroToFive();
    // The array has 6 elements: 6 + 1 and 4 + 3 both reach past the end, and index 7 lies beyond
    // it even with a count of 0. Each call must return a negative value and remove nothing, not
    // even the part that is in range.
    EXPECT_LT(items.removeItemsAt(6, 1), 0);
    EXPECT_LT(items.removeItemsAt(4, 3), 0);
    EXPECT_LT(items.removeItemsAt(7, 0), 0);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), valuesOf(items));
}

TEST(VectorOps, CopiedArrayIsIndependent) {
    Vector<Tracked> original = zeroToFive();
    Vector<Tracked> copy(original);
    copy.removeItemsAt(0, 1);
    copy.add(Tracked(6));
    Vector<Tracked> assigned;
    // The target already holds an element, so the assignment must discard the 9 and not append to
    // it.
    assigned.add(Tracked(9));
    assigned = original;
    // The original is changed after both copies were made; each array must then show its own edits
    // only.
    original.removeItemsAt(5, 1);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), valuesOf(copy));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), valuesOf(assigned));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), valuesOf(original));
}

}  // namespace
}  // namespace orv_test
