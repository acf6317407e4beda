// Reading a dialog template (DLGTEMPLATEEX) back from the program's own resources, so tests can
// compare it field by field with what the dialog must look like.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace tool::testing {

// The predefined window classes as a template names them by atom, and the styles every item shares.
constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kCombo = 0x85;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;

struct Item {
    int id;
    WORD classAtom;  // 0x80 button, 0x81 edit, 0x82 static, 0x85 combo box
    std::wstring text;
    short x, y, cx, cy;
    DWORD style;
};

// What a template says of an item beyond Item: its extended style and its class as written (a
// name, which the resource compiler writes in capitals, or "#n" for an atom).
struct ItemExtras {
    DWORD exStyle = 0;
    std::wstring className;
};

struct Template {
    DWORD style = 0;
    DWORD exStyle = 0;
    short cx = 0, cy = 0;
    std::wstring caption;
    WORD pointSize = 0;
    std::wstring font;
    std::vector<Item> items;
    std::vector<ItemExtras> extras;  // one per item
};

// Reads a DLGTEMPLATEEX.
class Reader {
public:
    explicit Reader(const BYTE* at) : at_(at) {}
    template <class T>
    T Take() {
        T value;
        std::memcpy(&value, at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    std::wstring TakeText() {  // a zero-terminated text, or 0xFFFF and an ordinal (as "#n")
        if (Peek() == 0xFFFF) {
            Take<WORD>();
            return L"#" + std::to_wstring(Take<WORD>());
        }
        std::wstring text;
        for (WORD c; (c = Take<WORD>()) != 0;) text.push_back(static_cast<wchar_t>(c));
        return text;
    }
    WORD Peek() const {
        WORD value;
        std::memcpy(&value, at_, sizeof(value));
        return value;
    }
    void AlignToDword(const BYTE* base) {
        while ((at_ - base) % 4) ++at_;
    }

private:
    const BYTE* at_;
};

inline Template Load(UINT id) {
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    EXPECT_TRUE(found) << "dialog " << id;
    if (!found) return {};
    const BYTE* base = static_cast<const BYTE*>(::LockResource(::LoadResource(module, found)));
    Reader r(base);
    Template t;
    EXPECT_EQ(r.Take<WORD>(), 1);       // dlgVer
    EXPECT_EQ(r.Take<WORD>(), 0xFFFF);  // signature: extended template
    r.Take<DWORD>();                    // helpID
    t.exStyle = r.Take<DWORD>();
    t.style = r.Take<DWORD>();
    const WORD count = r.Take<WORD>();
    r.Take<short>();
    r.Take<short>();
    t.cx = r.Take<short>();
    t.cy = r.Take<short>();
    EXPECT_EQ(r.TakeText(), L"");  // no menu
    EXPECT_EQ(r.TakeText(), L"");  // the standard dialog class
    t.caption = r.TakeText();
    if (t.style & DS_SETFONT) {
        t.pointSize = r.Take<WORD>();
        r.Take<WORD>();
        r.Take<BYTE>();
        r.Take<BYTE>();
        t.font = r.TakeText();
    }
    for (WORD i = 0; i < count; ++i) {
        r.AlignToDword(base);
        Item item;
        ItemExtras extras;
        r.Take<DWORD>();  // helpID
        extras.exStyle = r.Take<DWORD>();
        item.style = r.Take<DWORD>();
        item.x = r.Take<short>();
        item.y = r.Take<short>();
        item.cx = r.Take<short>();
        item.cy = r.Take<short>();
        item.id = static_cast<int>(r.Take<DWORD>());
        const std::wstring cls = r.TakeText();
        extras.className = cls;
        item.classAtom = cls.size() > 1 && cls[0] == L'#' ? static_cast<WORD>(std::stoi(cls.substr(1))) : 0;
        item.text = r.TakeText();
        const WORD extra = r.Take<WORD>();
        for (WORD b = 0; b < extra; ++b) r.Take<BYTE>();
        t.items.push_back(item);
        t.extras.push_back(extras);
    }
    return t;
}

}  // namespace tool::testing
