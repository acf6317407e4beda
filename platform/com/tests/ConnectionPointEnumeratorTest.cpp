// The enumerator EnumConnectionPoints hands out, over three connection points of a small
// container of the test's own: COM's rules for Next, Skip, Reset and Clone, and the container
// kept alive by what the enumerator holds.
#include "platform/com/ConnectionPoint.h"
#include "platform/com/ConnectionPointEnumerator.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace platform::com {
namespace {

const IID kEvents[] = {
    {0x1B6B0C01, 0x0A1D, 0x4E20, {0x9A, 0x51, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01}},
    {0x1B6B0C01, 0x0A1D, 0x4E20, {0x9A, 0x51, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02}},
    {0x1B6B0C01, 0x0A1D, 0x4E20, {0x9A, 0x51, 0x11, 0x22, 0x33, 0x44, 0x55, 0x03}},
};

class Container final : public IConnectionPointContainer {
public:
    STDMETHODIMP QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override {
        ConnectionPointEnumerator::Points all;
        for (ConnectionPoint& point : points) all.emplace_back(&point);
        return ConnectionPointEnumerator::Create(std::move(all), out);
    }
    STDMETHODIMP FindConnectionPoint(REFIID, IConnectionPoint**) override { return E_NOTIMPL; }

    ULONG references = 1;
    std::array<ConnectionPoint, 3> points{ConnectionPoint(this, kEvents[0]), ConnectionPoint(this, kEvents[1]),
                                          ConnectionPoint(this, kEvents[2])};
};

// Which of the container's points each fetched pointer is (-1: none), releasing them.
std::vector<int> Identify(const Container& container, IConnectionPoint** fetched, ULONG count) {
    std::vector<int> which;
    for (ULONG i = 0; i < count; ++i) {
        int index = -1;
        for (int p = 0; p < 3; ++p)
            if (fetched[i] == &container.points[p]) index = p;
        which.push_back(index);
        if (fetched[i]) fetched[i]->Release();
        fetched[i] = nullptr;
    }
    return which;
}

TEST(ConnectionPointEnumeratorTest, NextHandsOutThePointsInOrderAndSaysWhenFewerWereLeft) {
    Container container;
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container.EnumConnectionPoints(points.Put()), S_OK);
    EXPECT_EQ(container.references, 4u);  // each point held keeps its container

    IConnectionPoint* fetched[3] = {};
    ULONG count = 99;
    EXPECT_EQ(points->Next(2, fetched, &count), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Identify(container, fetched, 3), (std::vector<int>{0, 1, -1}));
    EXPECT_EQ(points->Next(2, fetched, &count), S_FALSE);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(Identify(container, fetched, 3), (std::vector<int>{2, -1, -1}));
    EXPECT_EQ(points->Next(1, fetched, nullptr), S_FALSE);  // one asked for: the count may be left out
    EXPECT_EQ(fetched[0], nullptr);
    EXPECT_EQ(points->Next(2, fetched, nullptr), E_POINTER);
    EXPECT_EQ(points->Next(1, nullptr, &count), E_POINTER);
    EXPECT_EQ(points->Next(0, fetched, &count), S_OK);
    EXPECT_EQ(count, 0u);

    points.Reset();
    EXPECT_EQ(container.references, 1u);
}

TEST(ConnectionPointEnumeratorTest, SkipResetAndCloneMoveOnlyTheirOwnPosition) {
    Container container;
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container.EnumConnectionPoints(points.Put()), S_OK);
    IConnectionPoint* fetched[3] = {};
    ULONG count = 0;

    EXPECT_EQ(points->Skip(1), S_OK);
    ComPtr<IEnumConnectionPoints> clone;
    ASSERT_EQ(points->Clone(clone.Put()), S_OK);
    EXPECT_EQ(points->Clone(nullptr), E_POINTER);

    EXPECT_EQ(clone->Next(3, fetched, &count), S_FALSE);  // the clone starts where the original stood
    EXPECT_EQ(Identify(container, fetched, count), (std::vector<int>{1, 2}));
    EXPECT_EQ(points->Next(1, fetched, &count), S_OK);  // and the original has not moved
    EXPECT_EQ(Identify(container, fetched, count), (std::vector<int>{1}));

    EXPECT_EQ(points->Skip(5), S_FALSE);
    EXPECT_EQ(points->Next(1, fetched, &count), S_FALSE);
    EXPECT_EQ(points->Reset(), S_OK);
    EXPECT_EQ(points->Skip(0), S_OK);
    EXPECT_EQ(points->Next(1, fetched, &count), S_OK);
    EXPECT_EQ(Identify(container, fetched, count), (std::vector<int>{0}));

    points.Reset();  // the clone holds the points on its own
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Skip(2), S_OK);
    EXPECT_EQ(clone->Next(1, fetched, &count), S_OK);
    EXPECT_EQ(Identify(container, fetched, count), (std::vector<int>{2}));
    clone.Reset();
    EXPECT_EQ(container.references, 1u);
}

}  // namespace
}  // namespace platform::com
