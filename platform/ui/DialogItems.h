// Reading and setting a dialog's items by ID: check boxes, texts, combo boxes, enabling. Each is
// one message to the item; none caches anything.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::ui {

bool IsChecked(HWND dialog, int id);  // BST_CHECKED
void SetChecked(HWND dialog, int id, bool checked);

std::wstring ItemText(HWND dialog, int id);  // the whole text, any length
void SetItemText(HWND dialog, int id, std::wstring_view text);

void EnableItem(HWND dialog, int id, bool enabled);
bool IsItemEnabled(HWND dialog, int id);

// Combo boxes. ComboSelection is CB_ERR (-1) when no item is selected (for example after the
// user typed into the edit field); ComboItemData of index -1 is then CB_ERR (-1) as well, the
// value the box itself answers.
int AddComboItem(HWND dialog, int id, std::wstring_view text, LPARAM data);  // index, CB_ERR on failure
int ComboSelection(HWND dialog, int id);
void SetComboSelection(HWND dialog, int id, int index);
LPARAM ComboItemData(HWND dialog, int id, int index);
int ComboCount(HWND dialog, int id);
std::wstring ComboItemText(HWND dialog, int id, int index);

}  // namespace platform::ui
