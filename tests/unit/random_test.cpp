#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "core/Random.h"

namespace {

std::vector<int> Draws(CRandom& random, int n) {
    std::vector<int> values(n);
    for (int& v : values)
        v = random.Next();
    return values;
}

}  // namespace

// The strokes and tiles of pictures rendered before each render had its own generator came from
// the C library's rand(); the sequence must stay the same.
TEST(Random, GivesTheCLibrarySequenceForEverySeed) {
    for (unsigned seed : {0u, 1u, 10u, 10000u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        CRandom random(seed);
        std::srand(seed);
        for (int i = 0; i < 10000; ++i)
            ASSERT_EQ(random.Next(), std::rand()) << "draw " << i;
    }
}

TEST(Random, ReseedingStartsTheSequenceAgain) {
    CRandom random(77);
    const std::vector<int> first = Draws(random, 100);
    random.Seed(77);
    EXPECT_EQ(Draws(random, 100), first);
}

TEST(Random, GeneratorsOnTwoThreadsKeepTheirOwnSequences) {
    CRandom a(5), b(9);
    const std::vector<int> expectedA = Draws(a, 50000), expectedB = Draws(b, 50000);
    std::vector<int> gotA, gotB;
    std::thread one([&] { CRandom r(5); gotA = Draws(r, 50000); });
    std::thread two([&] { CRandom r(9); gotB = Draws(r, 50000); });
    one.join();
    two.join();
    EXPECT_EQ(gotA, expectedA);
    EXPECT_EQ(gotB, expectedB);
}
