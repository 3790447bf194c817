#include <vorn/sig/Vector.h>

#include "support/Wire.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/PortablePair.h>

#include <gmock/gmock.h>

#include <climits>

namespace vorn::sig {
namespace {

using namespace test;
using testing::ElementsAre;

std::vector<double> valuesOf(const VectorOf<double>& vector) { return {vector.begin(), vector.end()}; }

TEST(Vector, TravelsAsABottleOfDoubles) {
    Vector vector{1, 2, 3};
    VectorOf<double> plain{1, 2, 3};
    os::Bottle bottle("1.0 2.0 3.0");
    for (const Form form : {Form::binary, Form::text}) {
        EXPECT_EQ(bytesOf(vector, form), bytesOf(bottle, form));
        EXPECT_EQ(bytesOf(plain, form), bytesOf(bottle, form));
        Vector received(7);
        ASSERT_TRUE(readFrom(bytesOf(vector, form), received, form));
        EXPECT_THAT(valuesOf(received), ElementsAre(1, 2, 3));
    }
}

TEST(Vector, RefusesOtherMessages) {
    for (const std::string& image : {ints({266, 0}), ints({266, -1}), ints({257, 2, 1, 2}), ints({266})}) {
        Vector vector{5};
        EXPECT_FALSE(readFrom(image, vector));
        EXPECT_THAT(valuesOf(vector), ElementsAre(5));
    }
    Vector vector;
    EXPECT_FALSE(readFrom(ints({266, INT_MAX, 0, 0}), vector));
    EXPECT_LT(vector.size(), 100'000U) << "memory was taken on the sender's word";
}

TEST(Vector, GrowsWithZerosAndShowsItsStorage) {
    Vector vector{1, 2};
    vector.setSize(4);
    EXPECT_THAT(valuesOf(vector), ElementsAre(1, 2, 0, 0));
    const Vector::PlainView view = vector.getPlainView();
    EXPECT_EQ(view.size, 4U);
    EXPECT_EQ(view.data[view.stride], 2);
}

TEST(PortablePair, TravelsAsABottleOfTwoListsInBothForms) {
    os::PortablePair<os::Bottle, Vector> sent;
    sent.head.fromString("[poss] 2");
    sent.body = {1.5, -2};
    os::Bottle same("([poss] 2) (1.5 -2.0)");
    for (const Form form : {Form::binary, Form::text}) {
        EXPECT_EQ(bytesOf(sent, form), bytesOf(same, form));
        os::PortablePair<os::Bottle, Vector> received;
        ASSERT_TRUE(readFrom(bytesOf(sent, form), received, form));
        EXPECT_EQ(received.head, sent.head);
        EXPECT_THAT(valuesOf(received.body), ElementsAre(1.5, -2));
    }
}

TEST(PortablePair, LeavesTheBodyAloneWhenTheHeadFails) {
    os::PortablePair<os::Bottle, Vector> pair;
    EXPECT_FALSE(readFrom(ints({256, 2, 256, -1, 266, 1, 0, 0}), pair));
    EXPECT_EQ(pair.body.size(), 0U);
}

} // namespace
} // namespace vorn::sig
