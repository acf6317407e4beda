// What every dialog template must satisfy whatever its values, so that a wrong number copied
// into both a template and its test is still caught: each item the code names is there exactly
// once, every item lies inside its dialog, and no two items overlap unless a group box encloses
// the other.
#pragma once

#include "tool/resources/tests/DialogTemplateReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tool::testing {

struct Box {
    int left, top, right, bottom;
};

// Where the item sits closed. A drop-down combo box's height in a template is that of its open
// list, which may cover what lies below; closed it is one line of the 8-point font.
inline Box ClosedBox(const Item& item) {
    constexpr short kComboLine = 14;
    const short cy = item.classAtom == kCombo ? std::min(item.cy, kComboLine) : item.cy;
    return {item.x, item.y, item.x + item.cx, item.y + cy};
}

inline bool IsGroupBox(const Item& item) {
    return item.classAtom == kButton && (item.style & BS_TYPEMASK) == BS_GROUPBOX;
}

inline bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline bool Encloses(const Box& outer, const Box& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

inline void ExpectSoundLayout(const Template& t, const std::vector<int>& idsTheCodeUses) {
    for (int id : idsTheCodeUses) {
        const auto count = std::count_if(t.items.begin(), t.items.end(), [id](const Item& item) { return item.id == id; });
        EXPECT_EQ(count, 1) << "ID " << id << " is named by the code";
    }
    for (const Item& item : t.items) {
        EXPECT_TRUE(item.x >= 0 && item.y >= 0 && item.x + item.cx <= t.cx && item.y + item.cy <= t.cy)
            << "ID " << item.id << " \"" << std::string(item.text.begin(), item.text.end())
            << "\" reaches past the dialog";
    }
    for (size_t i = 0; i < t.items.size(); ++i) {
        for (size_t j = i + 1; j < t.items.size(); ++j) {
            const Item& a = t.items[i];
            const Item& b = t.items[j];
            const Box boxA = ClosedBox(a);
            const Box boxB = ClosedBox(b);
            if (!Overlap(boxA, boxB)) continue;
            const bool grouped = (IsGroupBox(a) && Encloses(boxA, boxB)) || (IsGroupBox(b) && Encloses(boxB, boxA));
            EXPECT_TRUE(grouped) << "items " << i << " (ID " << a.id << ") and " << j << " (ID " << b.id
                                 << ") overlap";
        }
    }
}

}  // namespace tool::testing
