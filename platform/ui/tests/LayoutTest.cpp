// Pages in a tab control and the status bar, with real windows.
#include "platform/ui/Dialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TabPages.h"
#include "platform/ui/tests/TestDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform::ui {
namespace {

// Takes no arguments, so that the fixture can hold its pages as a plain array.
class Page final : public Dialog {
public:
    Page() : Dialog(::GetModuleHandleW(nullptr), IDD_TEST_PAGE) {}
};

// Reads the page's own style bit. IsWindowVisible would also depend on the parents being visible
// and could report a shown page as hidden.
bool Shown(const Dialog& page) { return (::GetWindowLongW(page.Handle(), GWL_STYLE) & WS_VISIBLE) != 0; }

class TabPagesTest : public ::testing::Test {
protected:
    // The order matters: Item needs the dialog's window, and AddPage refuses a page until Attach
    // has given it the tab control. Label i and page i are added in the same round, which pairs
    // them.
    void SetUp() override {
        dialog_.OnNotify(IDC_TAB, TCN_SELCHANGE, [this](NMHDR&) -> LRESULT {
            // The control has already changed its selection when TCN_SELCHANGE arrives, so reading
            // it back gives the new tab.
            tabs_.ShowSelected();
            return 0;
        });
        ASSERT_TRUE(dialog_.Create(nullptr));
        tabs_.Attach(dialog_.Item(IDC_TAB));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(tabs_.InsertTab(i, L"Tab " + std::to_wstring(i)));
            ASSERT_TRUE(tabs_.AddPage(pages_[i]));
        }
    }
    void UserSelects(int index) {
        // What a click on a tab does: the control changes its selection, then tells its parent.
        ::SendMessageW(tabs_.Tab(), TCM_SETCURSEL, index, 0);
        NMHDR header{tabs_.Tab(), IDC_TAB, static_cast<UINT>(TCN_SELCHANGE)};
        ::SendMessageW(dialog_.Handle(), WM_NOTIFY, IDC_TAB, reinterpret_cast<LPARAM>(&header));
    }
    std::vector<bool> Visible() const { return {Shown(pages_[0]), Shown(pages_[1]), Shown(pages_[2])}; }

    Dialog dialog_{::GetModuleHandleW(nullptr), IDD_TEST_MAIN};
    TabPages tabs_;
    // tabs_ keeps pointers to these objects, so they are members that last as long as it is used,
    // not locals of SetUp.
    Page pages_[3];
};

TEST_F(TabPagesTest, PagesAreChildrenOfTheTabControlAndStartHidden) {
    for (const Page& page : pages_) {
        EXPECT_EQ(::GetParent(page.Handle()), tabs_.Tab());
        EXPECT_FALSE(Shown(page));
    }
    EXPECT_EQ(tabs_.PageCount(), 3u);
    // Labels and pages are counted separately, since InsertTab and AddPage do not check each
    // other.
    EXPECT_EQ(::SendMessageW(tabs_.Tab(), TCM_GETITEMCOUNT, 0, 0), 3);
}

TEST_F(TabPagesTest, SelectingByProgramShowsThePageThoughNoNotificationComes) {
    tabs_.Select(2);
    EXPECT_EQ(tabs_.Selected(), 2);
    EXPECT_EQ(Visible(), (std::vector<bool>{false, false, true}));
    // Going back to a lower index shows that the page shown before is hidden again, wherever it
    // stands in the list.
    tabs_.Select(0);
    EXPECT_EQ(Visible(), (std::vector<bool>{true, false, false}));
}

TEST_F(TabPagesTest, TheUsersSelectionShowsExactlyThatPage) {
    // Starts from a page that is showing, so the first user selection has something to hide.
    tabs_.Select(0);
    UserSelects(1);
    EXPECT_EQ(Visible(), (std::vector<bool>{false, true, false}));
    UserSelects(2);
    EXPECT_EQ(Visible(), (std::vector<bool>{false, false, true}));
}

TEST_F(TabPagesTest, PlacePagesMovesEveryPageIntoTheArea) {
    RECT client = tabs_.ClientRect();
    // Four different insets, so that swapped edges or a right edge passed as a width would show.
    // With a client 200 wide, left is 1 and right 196; the width passed on is 195, and 1 + 195 is
    // 196 again.
    const RECT area{client.left + 1, client.top + 21, client.right - 4, client.bottom - 23};
    tabs_.PlacePages(area);
    for (const Page& page : pages_) {
        // GetWindowRect answers in screen coordinates; mapping both corners into the tab control
        // makes them comparable with area.
        RECT r{};
        ::GetWindowRect(page.Handle(), &r);
        ::MapWindowPoints(HWND_DESKTOP, tabs_.Tab(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, area.left);
        EXPECT_EQ(r.top, area.top);
        EXPECT_EQ(r.right, area.right);
        EXPECT_EQ(r.bottom, area.bottom);
    }
}

// ---- status bar ----------------------------------------------------------------------------------

struct StatusBarSize {
    int panes;
    int width;
    int height;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StatusBarSize; a failing case then prints its size in words.
void PrintTo(const StatusBarSize& s, std::ostream* out) {
    *out << s.panes << " panes, " << s.width << " x " << s.height;
}

class StatusBarTest : public ::testing::TestWithParam<StatusBarSize> {
protected:
    Dialog dialog_{::GetModuleHandleW(nullptr), IDD_TEST_MAIN};
    StatusBar bar_;
};

TEST_P(StatusBarTest, PanesShareTheWidthEquallyAndFollowTheDialogsSize) {
    ASSERT_TRUE(dialog_.Create(nullptr));
    ASSERT_TRUE(bar_.Create(dialog_, 0xE801, GetParam().panes));
    EXPECT_EQ(::GetDlgCtrlID(bar_.Handle()), 0xE801);
    // Resized by the user (WM_SIZE reaches the dialog); twice, so the second size is a change.
    for (int grow : {0, 137}) {
        ::SetWindowPos(dialog_.Handle(), nullptr, 0, 0, GetParam().width + grow, GetParam().height + grow,
                       SWP_NOMOVE | SWP_NOZORDER);
        // Read anew in each round: the size set above is that of the whole window, and the frame
        // takes its part before the bar gets the rest.
        RECT client{};
        ::GetClientRect(dialog_.Handle(), &client);
        RECT bar{};
        ::GetWindowRect(bar_.Handle(), &bar);
        ::MapWindowPoints(HWND_DESKTOP, dialog_.Handle(), reinterpret_cast<POINT*>(&bar), 2);
        EXPECT_EQ(bar.left, 0);
        EXPECT_EQ(bar.right, client.right);
        EXPECT_EQ(bar.bottom, client.bottom);

        // With no array to fill, SB_GETPARTS just returns the number of panes.
        const int count = static_cast<int>(::SendMessageW(bar_.Handle(), SB_GETPARTS, 0, 0));
        ASSERT_EQ(count, GetParam().panes);
        int total = 0;
        for (int pane = 0; pane < count; ++pane) {
            RECT r{};
            ASSERT_TRUE(::SendMessageW(bar_.Handle(), SB_GETRECT, pane, reinterpret_cast<LPARAM>(&r)));
            // Integer division drops the remainder: a client 437 wide with 3 panes gives 145 and
            // leaves 2 pixels over, which the tolerance of 3 covers.
            const int expected = client.right / count;
            // Whole pixels: each pane is the fair share, give or take the rounding and the border.
            EXPECT_LE(std::abs((r.right - r.left) - expected), 3) << "pane " << pane << " of width " << client.right;
            // Overwritten, not summed: after the loop it holds the right edge of the last pane.
            total = r.right;
        }
        EXPECT_GE(total, client.right - 3);  // together they fill the bar
    }
}

// Outer window sizes. The single pane is the case where the fair share is the whole width.
INSTANTIATE_TEST_SUITE_P(Sizes, StatusBarTest,
                         ::testing::Values(StatusBarSize{3, 600, 400}, StatusBarSize{3, 451, 300},
                                           StatusBarSize{2, 1000, 500}, StatusBarSize{1, 300, 200}));

TEST(StatusBarText, EachPaneKeepsItsOwnText) {
    Dialog dialog{::GetModuleHandleW(nullptr), IDD_TEST_MAIN};
    ASSERT_TRUE(dialog.Create(nullptr));
    StatusBar bar;
    ASSERT_TRUE(bar.Create(dialog, 0xE801, 3));
    // All three are written before any is read, so a text that landed in the wrong pane or
    // replaced another would be noticed.
    bar.SetText(0, L"Idle, Claimed, Enabled");
    bar.SetText(1, L"Data Event Enabled : True");
    bar.SetText(2, L"Data Count: 3");
    EXPECT_EQ(bar.Text(0), L"Idle, Claimed, Enabled");
    EXPECT_EQ(bar.Text(1), L"Data Event Enabled : True");
    EXPECT_EQ(bar.Text(2), L"Data Count: 3");
}

}  // namespace
}  // namespace platform::ui
