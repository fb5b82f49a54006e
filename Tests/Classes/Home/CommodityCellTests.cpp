#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Home/Views/CommodityCell.h"
#include "Common/Service/HomeRecords.h"
#include "HomeViewsFixture.h"
#include "UIKit/UIRender.h"
#include "UIKit/UITableView.h"

namespace {

using CommodityCellTest = HomeViewsTest;

// The owner as the home screen is: the list, a table of rows, and the row messages it heard,
// each resolved to the record of the row that sent it.
class RowOwner : public NSObject, public UITableViewDataSource, public UITableViewDelegate, public CommodityCellDelegate {
public:
    Json list = Json::array();
    std::vector<std::string> shared, added;
    int64_t numberOfRowsInSection(UITableView*, int64_t) override { return static_cast<int64_t>(list.size()); }
    CGFloat heightForRowAtIndexPath(UITableView*, const NSIndexPathRef&) override { return 148; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView*, const NSIndexPathRef& indexPath) override {
        auto cell = CommodityCell::initWithStyle(UITableViewCellStyleDefault, "CellRecommend");
        cell->setDelegate(sharedAs<RowOwner>());
        cell->setCellTag(indexPath->row());
        if (auto p = recordAt<ProductRecord>(list, indexPath->row())) fillCommodityCell(*cell, *p);
        return cell;
    }
    void btnRecommendShare(int64_t tag) override { shared.push_back(idAt(tag)); }
    void btnRecommendAdd(int64_t tag) override { added.push_back(idAt(tag)); }
    std::string idAt(int64_t tag) const {
        auto p = recordAt<ProductRecord>(list, tag);
        return p ? p->productId() : "<none>";
    }
};

Json product(const std::string& id, const std::string& flage) {
    return Json{{"id", id}, {"productName", "商品" + id}, {"productDescription", "描述"}, {"productPrice", "88.00"},
                {"marketprice", "120.00"}, {"rebates", 8}, {"flage", flage}, {"url", "http://web/p/" + id + "/0.html"}};
}

TEST_F(CommodityCellTest, RowLayout) {
    auto cell = CommodityCell::initWithStyle(UITableViewCellStyleDefault, "CellRecommend");
    EXPECT_EQ(cell->reuseIdentifier(), "CellRecommend");
    struct Case { const char* name; std::shared_ptr<UIView> view; CGRect frame; };
    const Case cases[] = {
        {"box", cell->boxView(), CGRectMake(10, 0, 301, 135)},
        {"picture", cell->comImageVIew, CGRectMake(0.5, 0.5, 144, 135)},
        {"name", cell->comName, CGRectMake(163, 15, 140, 40)},
        // One line above the struck-through market price, so neither covers the other.
        {"description", cell->comSubName, CGRectMake(225, 53, 77, 13)},
        {"market price", cell->comMarketPrice, CGRectMake(224, 66, 74, 11)},
        {"price", cell->comPrice, CGRectMake(235, 81, 66, 13)},
        {"rebate", cell->comRebates, CGRectMake(175, 65, 45, 28)},
        {"share", cell->m_share, CGRectMake(238, 110, 52.5, 18.2)},
        {"add", cell->m_add, CGRectMake(238, 110, 52.5, 18.2)},
    };
    for (const auto& c : cases) EXPECT_TRUE(sameRect(c.view->frame(), c.frame)) << c.name << " " << NSStringFromCGRect(c.view->frame());
    EXPECT_EQ(cell->comImageVIew->superviewRaw(), cell->boxView().get());

    auto box = cell->boxView();
    EXPECT_EQ(box->image()->name(), "kq_recommend_box.png");
    EXPECT_EQ(box->layer()->cornerRadius(), 3);
    EXPECT_EQ(box->layer()->borderWidth(), 0.5);
    EXPECT_EQ(UIColor(box->layer()->borderColor().r, box->layer()->borderColor().g, box->layer()->borderColor().b, 1).hexString(), "#919191");
    EXPECT_TRUE(box->clipsToBounds());

    struct Font { const char* name; std::shared_ptr<UILabel> label; CGFloat size; std::string colour; long lines; };
    const Font fonts[] = {
        {"name", cell->comName, 13, "#221714", 2},
        {"description", cell->comSubName, 10, UIColor::grayColor()->hexString(), 1},
        {"market price", cell->comMarketPrice, 10, UIColor::grayColor()->hexString(), 1},
        {"price", cell->comPrice, 12, "#e9395b", 1},
        {"rebate", cell->comRebates, 27, "#e9395b", 1},
    };
    for (const auto& f : fonts) {
        EXPECT_EQ(f.label->font()->pointSize(), f.size) << f.name;
        EXPECT_EQ(f.label->textColor()->hexString(), f.colour) << f.name;
        EXPECT_EQ(f.label->numberOfLines(), f.lines) << f.name;
    }
    EXPECT_TRUE(cell->comMarketPrice->strikeThroughEnabled());
    EXPECT_EQ(cell->m_share->imageForState(UIControlStateNormal)->name(), "kq_recommend_share.png");
    EXPECT_EQ(cell->m_add->backgroundImageForState(UIControlStateNormal)->name(), "kq_recommend_finished.png");
    EXPECT_TRUE(cell->m_share->isExclusiveTouch());
    EXPECT_TRUE(cell->m_add->isExclusiveTouch());
    // The slots the row never fills stay empty.
    EXPECT_EQ(cell->comOutOfStock, nullptr);
    EXPECT_EQ(cell->m_have_added, nullptr);
    EXPECT_FALSE(cell->isShowMenu);
}

// The pictures read ahead while the list is awaited are the very ones its rows are made with, even
// after the other panels have asked for more named pictures than the cache keeps by itself: rows
// given pictures of their own would read them again in the first frame that draws them.
TEST_F(CommodityCellTest, RowsAreMadeWithThePicturesReadAheadForThem) {
    const auto ahead = CommodityCell::readPicturesAhead();
    for (const char* name : {"kq_shop_bg", "kq_sale_icon", "kq_shop_searchbg", "kq_shop_actions"})
        ASSERT_TRUE(UIImage::imageNamed(name)) << name;
    auto cell = CommodityCell::initWithStyle(UITableViewCellStyleDefault, "CellRecommend");
    auto readAhead = [&ahead](const std::shared_ptr<UIImage>& picture) {
        return picture && std::find(ahead.begin(), ahead.end(), picture) != ahead.end();
    };
    EXPECT_TRUE(readAhead(cell->boxView()->image()));
    EXPECT_TRUE(readAhead(cell->m_share->imageForState(UIControlStateNormal)));
    EXPECT_TRUE(readAhead(cell->m_add->backgroundImageForState(UIControlStateNormal)));
    EXPECT_TRUE(readAhead(UIImage::imageNamed("icon_shopping_default")));
}

TEST_F(CommodityCellTest, FillShowsOneButtonByFlageAndTheTexts) {
    struct Case { std::string flage; bool shareShown; };
    for (const Case& c : {Case{"0", false}, Case{"1", true}, Case{"2", true}}) {
        auto cell = CommodityCell::initWithStyle(UITableViewCellStyleDefault, "CellRecommend");
        fillCommodityCell(*cell, ProductRecord(product("7", c.flage)));
        EXPECT_EQ(!cell->m_share->isHidden(), c.shareShown) << c.flage;
        EXPECT_EQ(!cell->m_add->isHidden(), !c.shareShown) << c.flage;
        EXPECT_EQ(cell->comName->text(), "商品7");
        EXPECT_EQ(cell->comSubName->text(), "描述");
        EXPECT_EQ(cell->comPrice->text(), "88.00");
        EXPECT_EQ(cell->comMarketPrice->text(), "￥120.00");
        EXPECT_EQ(cell->comRebates->text(), "8");
        EXPECT_EQ(cell->comImageVIew->image()->name(), "icon_shopping_default");
    }
}

TEST_F(CommodityCellTest, MissingValuesShowAsEmptyText) {
    auto cell = CommodityCell::initWithStyle(UITableViewCellStyleDefault, "CellRecommend");
    fillCommodityCell(*cell, ProductRecord(Json{{"productName", nullptr}}));
    for (auto& label : {cell->comName, cell->comSubName, cell->comPrice, cell->comRebates})
        EXPECT_EQ(label->text(), "");
    EXPECT_EQ(cell->comMarketPrice->text(), "￥");
    EXPECT_FALSE(cell->m_add->isHidden());
    EXPECT_TRUE(cell->m_share->isHidden());
    EXPECT_EQ(cell->comImageVIew->image()->name(), "icon_shopping_default");
}

// Taps go through the window to the row's button; the owner acts on the record of the row tapped.
TEST_F(CommodityCellTest, ButtonTapsReportTheTappedRow) {
    auto owner = std::make_shared<RowOwner>();
    owner->list = Json::array({product("101", "0"), product("4294967297", "1"), product("103", "0")});
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
    table->setDataSource(owner);
    table->setDelegate(owner);
    window->addSubview(table);
    table->reloadData();
    driver->settle();

    auto row = [&](int64_t r) { return std::dynamic_pointer_cast<CommodityCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0))); };
    ASSERT_TRUE(row(2));
    ASSERT_TRUE(driver->tap(row(2)->m_add)) << driver->lastError();
    ASSERT_TRUE(driver->tap(row(1)->m_share)) << driver->lastError();
    ASSERT_TRUE(driver->tap(row(0)->m_add)) << driver->lastError();
    EXPECT_EQ(owner->added, (std::vector<std::string>{"103", "101"}));
    EXPECT_EQ(owner->shared, (std::vector<std::string>{"4294967297"}));
    // A hidden button cannot be tapped: row 1 shows only its share button.
    EXPECT_FALSE(driver->tap(row(1)->m_add));

    // After the list changes, the rebuilt rows report their new places.
    owner->list.erase(0);
    table->reloadData();
    driver->settle();
    ASSERT_TRUE(driver->tap(row(1)->m_add)) << driver->lastError();
    EXPECT_EQ(owner->added.back(), "103");
}

TEST_F(CommodityCellTest, DelegateThatListensToNothingOrHasGone) {
    auto cell = CommodityCell::initWithStyle(UITableViewCellStyleDefault, "CellRecommend");
    cell->setFrame(CGRectMake(0, 0, 320, 148));
    window->addSubview(cell);
    cell->setCellTag(7);
    // The owner shows one button at a time; the share button here.
    cell->m_add->setHidden(true);
    auto silent = std::make_shared<CommodityCellDelegate>();
    cell->setDelegate(silent);
    EXPECT_TRUE(driver->tap(cell->m_share)) << driver->lastError();
    cell->m_add->setHidden(false);
    EXPECT_TRUE(driver->tap(cell->m_add)) << driver->lastError();
    cell->m_add->setHidden(true);

    auto owner = std::make_shared<RowOwner>();
    owner->list = Json::array();
    cell->setDelegate(owner);
    ASSERT_TRUE(driver->tap(cell->m_share));
    // Row 7 is past the end of an empty list: the owner finds no record instead of a wrong one.
    EXPECT_EQ(owner->shared, (std::vector<std::string>{"<none>"}));
    owner.reset();
    EXPECT_TRUE(driver->tap(cell->m_share));
}

TEST_F(CommodityCellTest, StrikeThroughLineByAlignment) {
    auto label = std::make_shared<LPLabel>(CGRectMake(0, 0, 100, 12));
    label->setFont(UIFont::systemFontOfSize(10));
    label->setText("￥120.00");
    CGFloat w = sizeWithFont(label->text(), label->font()).width;
    ASSERT_GT(w, 0);
    struct Case { NSTextAlignment alignment; CGFloat x; };
    for (const Case& c : {Case{NSTextAlignmentLeft, 1}, Case{NSTextAlignmentRight, 100 - w}, Case{NSTextAlignmentCenter, 50 - w / 2}}) {
        label->setTextAlignment(c.alignment);
        EXPECT_TRUE(sameRect(label->strikeThroughRect(label->bounds()), CGRectMake(c.x, 6, w, 0.5)))
            << c.alignment << " " << NSStringFromCGRect(label->strikeThroughRect(label->bounds()));
    }
}

// The line is drawn in the strike colour, and not at all when switched off.
TEST_F(CommodityCellTest, StrikeThroughIsDrawnOnlyWhenEnabled) {
    auto label = std::make_shared<LPLabel>(CGRectMake(0, 0, 100, 20));
    label->setFont(UIFont::systemFontOfSize(10));
    label->setBackgroundColor(UIColor::whiteColor());
    label->setTextColor(UIColor::whiteColor());
    label->setText("12345");
    label->setStrikeThroughColor(UIColor::redColor());
    CGFloat w = sizeWithFont(label->text(), label->font()).width;
    auto lineAt = [&](const CGImageRef& image) {
        // Scale 2: the line is the pixel row at y = 20, from x = 2 (1 point) for the text's width.
        CGColor c = image->pixelAt(static_cast<int>(2 + w), 20);
        return c.r > 0.9 && c.g < 0.2 && c.b < 0.2;
    };
    EXPECT_TRUE(lineAt(UIViewRenderImage(label, 2)));
    label->setStrikeThroughEnabled(false);
    EXPECT_FALSE(lineAt(UIViewRenderImage(label, 2)));
}

}  // namespace
