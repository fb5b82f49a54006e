// The news list from the Recommend tab's "资讯" box and a news page from one of its cards; the about,
// help and feedback screens from the Me tab's settings menu.
#include "Information/AboutUsViewController.h"
#include "Information/FeedbackViewController.h"
#include "Information/HelpViewController.h"
#include "Information/InfoWebViewController.h"
#include "Information/InformationViewController.h"
#include "Home/MySalesViewController_iPhone.h"
#include "Home/RecommendViewController_iPhone.h"
#include "Tour/TourWalker.h"
#include "UIKit/UIBarButtonItem.h"

namespace {

// Whether a view under `root` shows a text containing `part`.
bool shows(const std::shared_ptr<UIView>& root, const std::string& part) {
    // A null root or an empty search text is never a match, so the wait in newsList cannot pass on
    // a title that is still empty.
    if (!root || part.empty()) return false;
    // Depth-first: the view's own text is checked before its subviews, and the first hit ends the
    // search.
    if (root->visibleText().find(part) != std::string::npos) return true;
    for (const auto& v : root->subviews())
        if (shows(v, part)) return true;
    return false;
}

// Starts at tab 0's root, opens the news list from the "资讯" box in the recommend header, then the
// first card's page. It passes only once that page shows the list's post title.
bool newsList(TourWalker& w) {
    if (!w.toTabRoot(0)) return false;
    auto tab = w.topAs<RecommendViewController_iPhone>();
    auto core = tab ? tab->core() : nullptr;
    if (!core) return w.fail("no Recommend tab");
    // The box lives in the header, so both the header and at least one recommend row must exist
    // before the search.
    if (!w.waitFor([&] { return core->headerView_ && !core->recommend_arr.empty(); })) return w.fail("no recommend list");
    // Scrolled to the top so the header, and the box in it, is on screen for the tap.
    core->tableRecommend_->setContentOffset(CGPointMake(0, 0));
    w.driver().settle();
    std::shared_ptr<UIView> box;
    // Only labels inside the header count, and the last one found wins. Its superview is the box
    // that is tapped; with no match the box stays null and w.tap fails.
    for (const auto& label : w.driver().findAllByText("资讯"))
        if (label->isDescendantOfView(core->headerView_.get())) box = label->superview();
    if (!w.tap(box, "资讯")) return false;
    if (!w.waitForTop<InformationViewController>("news list")) return false;
    auto list = w.topAs<InformationViewController>();
    // Re-read on each call because the scroll view and its cards appear after the list screen is
    // on top. The first card carries kCardTagBase.
    auto firstCard = [&] { return list->myScroll() ? list->myScroll()->viewWithTag(InformationViewController::kCardTagBase) : nullptr; };
    if (!w.waitFor([&] { return firstCard() != nullptr; })) return w.fail("no news cards");
    if (!w.shot("news-list")) return false;

    if (!w.tap(firstCard(), "news card")) return false;
    if (!w.waitForTop<InfoWebViewController>("news page")) return false;
    auto page = w.topAs<InfoWebViewController>();
    // The title is read from the list after the page is on top, then searched for anywhere in the
    // page's view tree.
    const std::string title = list->postTitle();
    if (!w.waitFor([&] { return shows(page->view(), title); })) return w.fail("the news page does not show " + title);
    return w.shot("news-page");
}

// Taps the custom view of the left bar item. It succeeds only when the presented top becomes
// exactly `to`, and a failure names the screen's title.
bool back(TourWalker& w, const std::shared_ptr<UIViewController>& screen, const std::shared_ptr<UIViewController>& to) {
    auto button = screen->navigationItem()->leftBarButtonItem();
    if (!w.tap(button ? button->customView() : nullptr, "back button")) return false;
    return w.waitFor([&] { return w.presentedTop() == to; }) || w.fail("back from " + screen->title());
}

// Opens a settings-menu entry of the Me tab.
template <class T>
std::shared_ptr<T> fromSettings(TourWalker& w, const std::shared_ptr<MySalesViewController_iPhone>& me, const std::string& entry) {
    auto more = me->navigationItem()->rightBarButtonItem();
    if (!w.tap(more ? more->customView() : nullptr, "settings button")) return nullptr;
    // Each step runs only if the one before it succeeded. w.fail records the cause and yields
    // false, so any failed step gives nullptr, which callers treat as failure.
    const bool opened = (w.waitFor([&] { return w.driver().findByText(entry) != nullptr; }) || w.fail("no " + entry)) &&
                        (w.driver().tapText(entry) || w.fail(entry + ": " + w.driver().lastError())) &&
                        w.waitForTop<T>(entry);
    return opened ? w.topAs<T>() : nullptr;
}

bool settingsScreens(TourWalker& w) {
    // Tab 2's root is the Me tab, whose settings button opens all three screens.
    if (!w.toTabRoot(2)) return false;
    auto me = w.topAs<MySalesViewController_iPhone>();
    if (!me || !me->core()) return w.fail("no Me tab");
    if (!w.waitFor([&] { return me->core()->salesRank.has_value(); })) return w.fail("no sales rank on the Me tab");

    // Each screen is let go once left, as the app lets it go: the walk holds no screen (and its
    // pictures) beyond its visit.
    {
        auto about = fromSettings<AboutUsViewController>(w, me, "关于MorvalePlumet");
        if (!about || !w.shot("about") || !back(w, about, me)) return false;
    }
    {
        auto help = fromSettings<HelpViewController>(w, me, "新手帮助");
        if (!help || !w.shot("help")) return false;
        auto scroll = help->my_scroll();
        // At most 20 upward swipes of 300 points, stopping early once the offset reaches its
        // maximum. The wait that follows covers any remaining scroll motion.
        for (int i = 0; i < 20 && scroll->contentOffset().y < scroll->maximumContentOffset().y; ++i)
            if (!w.driver().swipe(scroll, 0, -300)) return w.fail("help swipe: " + w.driver().lastError());
        if (!w.waitFor([&] { return scroll->contentOffset().y >= scroll->maximumContentOffset().y; }))
            return w.fail("the help does not end");
        if (!w.shot("help-end") || !back(w, help, me)) return false;
    }
    // Left outside a block because the function returns right after this visit.
    auto feedback = fromSettings<FeedbackViewController>(w, me, "我要反馈");
    return feedback && w.shot("feedback") && back(w, feedback, me);
}

}  // namespace

bool walkInformation(TourWalker& w) { return newsList(w) && settingsScreens(w); }
