// The picker tile: badge states and which taps report what.
#include <gtest/gtest.h>
#include "../Home/HomeViewsFixture.h"
#include "Store/commodityItem.h"

namespace {

// Records each report as one string ("dot YES 42", "pressed <url>", "combined 7 42"), so a case
// checks the whole sequence and its order with one vector comparison.
struct Reports : commodityItemDelegate {
    std::vector<std::string> log;
    void commodityDotPress(bool flag, const std::string& id) override { log.push_back(std::string("dot ") + (flag ? "YES " : "NO ") + id); }
    void commodityIsPressed(const std::string& url) override { log.push_back("pressed " + url); }
    void commodityIsCombined(int32_t index, const std::string& id) override { log.push_back("combined " + std::to_string(index) + " " + id); }
};

// A delegate that hears none of the reports.
struct Deaf : commodityItemDelegate {};

class CommodityItemTest : public HomeViewsTest {
protected:
    // Builds a tile with id "42", a fixed product URL and index 7, which the expected report
    // strings repeat. It adds the tile to the key window and settles so that taps can reach it.
    std::shared_ptr<commodityItem> place(const std::shared_ptr<commodityItemDelegate>& d) {
        auto item = commodityItem::initWithFrame(CGRectMake(0, 100, 320, 111));
        item->set_strId("42");
        item->set_strProductUrl("http://host/p/42.html");
        item->set_nIndex(7);
        item->_lblProductName->setText("围巾");
        item->_lblProductPrice->setText("￥12.00");
        item->setDelegate(d);
        window->addSubview(item);
        driver->settle();
        return item;
    }
    // Joins the label's text and background colour, so one string checks both halves of a badge
    // state, e.g. "已选中 #e9395b".
    static std::string badge(const commodityItem& item) {
        return item._lblSelected->text() + " " + item._lblSelected->backgroundColor()->hexString();
    }
};

TEST_F(CommodityItemTest, BadgeStates) {
    struct Case {
        const char* what;
        std::function<void(commodityItem&)> act;
        const char* badge;
        bool flag;
    };
    // Select-all picks its result from the flag as it was: flag NO gives the selected badge and
    // flag true. Flag YES gives "＋添加" in #bababa, not the fresh #b2b2b2, and flag false. Setting
    // combination mode alone leaves the badge unchanged until changeItemUI runs.
    const Case cases[] = {
        {"fresh", [](commodityItem&) {}, "＋添加 #b2b2b2", false},
        {"flag NO, then select-all", [](commodityItem& i) { i.set_flag(false); i.selectAllSmallItems(); }, "已选中 #e9395b", true},
        {"flag YES, then select-all", [](commodityItem& i) { i.set_flag(true); i.selectAllSmallItems(); }, "＋添加 #bababa", false},
        {"combination mode", [](commodityItem& i) { i.set_isCombination(true); i.changeItemUI(); }, "组合 #b2b2b2", false},
        {"combination mode only after changeItemUI", [](commodityItem& i) { i.set_isCombination(true); }, "＋添加 #b2b2b2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new tile and removes it at the end, so a state left by one case never
        // shows in the next.
        auto item = place(nullptr);
        c.act(*item);
        EXPECT_EQ(badge(*item), c.badge);
        EXPECT_EQ(item->_flag(), c.flag);
        item->removeFromSuperview();
    }
}

TEST_F(CommodityItemTest, TapsAndTheirReports) {
    struct Case {
        const char* what;
        bool combination;
        bool deaf;
        std::vector<const char*> taps;   // "badge" or "name", "price", "picture"
        std::vector<std::string> reports;
        const char* badge;
    };
    // Two badge taps toggle: YES then NO, ending on #bababa rather than the fresh colour. In
    // combination mode a badge tap reports "combined" with the index and leaves the badge alone.
    // The other three targets each report "pressed" with the URL. With the deaf delegate the badge
    // still turns selected.
    const Case cases[] = {
        {"badge twice", false, false, {"badge", "badge"}, {"dot YES 42", "dot NO 42"}, "＋添加 #bababa"},
        {"badge once", false, false, {"badge"}, {"dot YES 42"}, "已选中 #e9395b"},
        {"combination badge", true, false, {"badge"}, {"combined 7 42"}, "组合 #b2b2b2"},
        {"rest of the tile", false, false, {"name", "price", "picture"},
         {"pressed http://host/p/42.html", "pressed http://host/p/42.html", "pressed http://host/p/42.html"}, "＋添加 #b2b2b2"},
        {"no listener", false, true, {"badge"}, {}, "已选中 #e9395b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto reports = std::make_shared<Reports>();
        auto deaf = std::make_shared<Deaf>();
        // The two delegates have different types, so the cast gives the conditional one common
        // type.
        auto item = place(c.deaf ? std::static_pointer_cast<commodityItemDelegate>(deaf) : reports);
        if (c.combination) {
            item->set_isCombination(true);
            item->changeItemUI();
        }
        for (const char* tap : c.taps) {
            std::shared_ptr<UIView> target = std::string(tap) == "badge" ? std::static_pointer_cast<UIView>(item->selectArea())
                                             : std::string(tap) == "name" ? std::static_pointer_cast<UIView>(item->_lblProductName)
                                             : std::string(tap) == "price" ? std::static_pointer_cast<UIView>(item->_lblProductPrice)
                                                                           : std::static_pointer_cast<UIView>(item->_imgIcon);
            // Labels and the picture take no touches themselves: the finger lands on the tile there.
            const CGRect f = target->convertRectToView(target->bounds(), nullptr);
            // Tapping at the centre in window coordinates goes through hit-testing as a finger
            // would; the assert fails the case when nothing took the tap.
            ASSERT_TRUE(driver->tapAt(CGPointMake(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2)));
            driver->settle();
        }
        EXPECT_EQ(reports->log, c.reports);
        EXPECT_EQ(badge(*item), c.badge);
        // The flag must be set exactly when the badge starts with "已选中"; rfind at position 0 is a
        // prefix test.
        EXPECT_EQ(item->_flag(), std::string(c.badge).rfind("已选中", 0) == 0);
        item->removeFromSuperview();
    }
}

}  // namespace
