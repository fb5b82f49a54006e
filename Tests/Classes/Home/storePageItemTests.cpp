/*
 * Tests the store page tile: its fixed subview frames and styling, the pictures it takes from a
 * read-ahead set, how filling from a product record sets the texts and the stock badge, and how
 * taps and long presses reach the delegate. Each tile carries a cell tag that the delegate maps
 * back to an index into its own product list, so the tag set with setCellTag decides which product
 * is reported, not the tile's place on screen. The fixture supplies the window and a driver that
 * taps, long-presses, advances time and settles pending work.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Common/Service/HomeRecords.h"
#include "HomeViewsFixture.h"
#include "Home/Views/storePageItem.h"

namespace {

using StorePageItemTest = HomeViewsTest;

// Hears every tile message, named with the id of the product at the index it carries.
class TileOwner : public NSObject, public storePageItemDelegate {
public:
    // Product list the delegate looks up by tag; tiles never see it and only pass back their cell
    // tag.
    Json list = Json::array();
    std::vector<std::string> heard;
    void btnStorePageShare(int32_t tag) override { heard.push_back("share " + idAt(tag)); }
    void btnStorePageDelete(int32_t tag) override { heard.push_back("delete " + idAt(tag)); }
    void btnStorePageClick(int32_t tag) override { heard.push_back("click " + idAt(tag)); }
    void btnStorePageLongPress(int32_t tag) override { heard.push_back("press " + idAt(tag)); }
    std::string idAt(int32_t tag) const {
        auto p = recordAt<ProductRecord>(list, tag);
        return p ? p->productId() : "<none>";
    }
};

// Listens only to the share button.
class ShareOnlyOwner : public NSObject, public storePageItemDelegate {
public:
    // Only the share message is overridden; the ignore test below relies on the other three
    // delegate messages being harmless when not overridden.
    int shares = 0;
    void btnStorePageShare(int32_t) override { ++shares; }
};

// Stock stays a Json so cases can pass a number, a numeric string or null.
Json product(const std::string& id, Json stock) {
    return Json{{"id", id}, {"productName", "商品" + id}, {"productPrice", "59.00"}, {"rebates", 6}, {"stock", stock}};
}

TEST_F(StorePageItemTest, TileLayout) {
    // The frames expected below are in the tile's own coordinates, so the x of 10 here does not
    // shift them.
    auto item = storePageItem::initWithFrame(CGRectMake(10, 0, 145, 220));
    struct Case { const char* name; std::shared_ptr<UIView> view; CGRect frame; };
    // The picture is inset half a point from the face on each side, and the two buttons are found
    // only by their view tags.
    const Case cases[] = {
        {"face", item->cardFace(), CGRectMake(0, 0, 145, 220)},
        {"picture", item->comImageVIew, CGRectMake(0.5, 0.5, 144, 135)},
        {"badge", item->comOutOfStock, CGRectMake(127, 0, 18, 18)},
        {"name", item->comName, CGRectMake(5, 175, 134, 13)},
        {"caption", item->priceCaption(), CGRectMake(84, 144, 60, 11)},
        {"price", item->comPrice, CGRectMake(84, 157, 60, 13)},
        {"rebate", item->comRebates, CGRectMake(25, 141, 40, 28)},
        {"share", item->viewWithTag(821), CGRectMake(11.814, 193, 54.6, 19.05)},
        {"delete", item->viewWithTag(822), CGRectMake(78.228, 193, 54.6, 19.05)},
    };
    for (const auto& c : cases) {
        // ASSERT returns from the whole test body, so a missing view stops the test before its
        // frame is read.
        ASSERT_TRUE(c.view) << c.name;
        EXPECT_TRUE(sameRect(c.view->frame(), c.frame)) << c.name << " " << NSStringFromCGRect(c.view->frame());
    }
    // The picture must be a child of the card face rather than of the tile itself.
    EXPECT_EQ(item->comImageVIew->superviewRaw(), item->cardFace().get());
    EXPECT_EQ(item->priceCaption()->text(), "售价:");
    EXPECT_TRUE(item->priceCaption()->adjustsFontSizeToFitWidth());
    EXPECT_TRUE(item->comRebates->adjustsFontSizeToFitWidth());
    EXPECT_EQ(item->comRebates->font()->pointSize(), 27);
    EXPECT_EQ(item->comRebates->textColor()->hexString(), "#e9395b");
    EXPECT_EQ(item->comName->font()->pointSize(), 12);
    EXPECT_EQ(item->comName->textColor()->hexString(), "#000000");
    EXPECT_EQ(item->comOutOfStock->image()->name(), "kq_shop_que.png");
    EXPECT_EQ(item->cardFace()->backgroundColor()->hexString(), "#ffffff");
    EXPECT_EQ(item->cardFace()->layer()->cornerRadius(), 3);

    struct Pictures { std::shared_ptr<UIButton> button; const char* normal; const char* highlighted; };
    // Both buttons get the same checks: a normal and a highlighted picture, exclusive touch, and
    // shown after init.
    for (const auto& p : {Pictures{item->shareButton(), "kq_shop_share0.png", "kq_shop_share1.png"},
                          Pictures{item->deleteButton(), "kq_shop_delete0.png", "kq_shop_delete1.png"}}) {
        EXPECT_EQ(p.button->imageForState(UIControlStateNormal)->name(), p.normal);
        EXPECT_EQ(p.button->imageForState(UIControlStateHighlighted)->name(), p.highlighted);
        EXPECT_TRUE(p.button->isExclusiveTouch());
        EXPECT_FALSE(p.button->isHidden());
    }
    // The badge sits in the top right corner whatever the card's width.
    auto wide = storePageItem::initWithFrame(CGRectMake(0, 0, 200, 220));
    // The 200 point card minus the 18 point badge gives x 182, the same right-edge rule that gives
    // 127 on the 145 point tile.
    EXPECT_TRUE(sameRect(wide->comOutOfStock->frame(), CGRectMake(182, 0, 18, 18)));
}

// As the recommend rows: items made after the other panels asked for many named pictures are made
// with those read ahead for them, not with new ones to read in the frame that draws them.
TEST_F(StorePageItemTest, ItemsAreMadeWithThePicturesReadAheadForThem) {
    // Reading ahead first means every later lookup of these pictures must return the very same
    // objects; the checks below compare pointers, not names.
    const auto ahead = storePageItem::readPicturesAhead();
    for (const char* name : {"kq_recommend_box", "kq_sale_icon", "kq_shop_bg", "kq_shop_actions"})
        ASSERT_TRUE(UIImage::imageNamed(name)) << name;
    auto item = storePageItem::initWithFrame(CGRectMake(10, 0, 145, 220));
    // True only for a non-null picture that is the same object as one in the read-ahead set.
    auto readAhead = [&ahead](const std::shared_ptr<UIImage>& picture) {
        return picture && std::find(ahead.begin(), ahead.end(), picture) != ahead.end();
    };
    for (const auto& button : {item->shareButton(), item->deleteButton()})
        for (auto state : {UIControlStateNormal, UIControlStateHighlighted})
            EXPECT_TRUE(readAhead(button->imageForState(state))) << button->imageForState(state)->name();
    EXPECT_TRUE(readAhead(item->comOutOfStock->image()));
    // The default product picture that filling puts in the image view must come from the
    // read-ahead set too.
    EXPECT_TRUE(readAhead(UIImage::imageNamed("icon_shopping_default")));
}

TEST_F(StorePageItemTest, FillShowsTheProductAndTheBadgeByStock) {
    struct Case { Json stock; bool badge; };
    // Positive stock, as a number or a numeric string, hides the badge; zero, negative and null
    // stock all show it.
    for (const Case& c : {Case{Json(3), false}, Case{Json("12"), false}, Case{Json(0), true}, Case{Json(-1), true},
                          Case{nullptr, true}}) {
        auto item = storePageItem::initWithFrame(CGRectMake(10, 0, 145, 220));
        // The record carries no picture field, so the image view shows the default product icon in
        // every case.
        fillStorePageItem(*item, ProductRecord(product("5", c.stock)));
        EXPECT_EQ(!item->comOutOfStock->isHidden(), c.badge) << c.stock.dump();
        EXPECT_EQ(item->comName->text(), "商品5");
        EXPECT_EQ(item->comPrice->text(), "59.00");
        EXPECT_EQ(item->comRebates->text(), "6");
        EXPECT_EQ(item->comImageVIew->image()->name(), "icon_shopping_default");
    }
    // A record with no fields clears earlier texts to empty rather than leaving them in place.
    auto empty = storePageItem::initWithFrame(CGRectMake(10, 0, 145, 220));
    empty->comName->setText("old");
    fillStorePageItem(*empty, ProductRecord(Json::object()));
    EXPECT_EQ(empty->comName->text(), "");
    EXPECT_EQ(empty->comPrice->text(), "");
    EXPECT_EQ(empty->comRebates->text(), "");
}

// Two tiles in a row, as the store page lays them out: each reports its own product.
TEST_F(StorePageItemTest, EachTileReportsItsOwnProduct) {
    auto owner = std::make_shared<TileOwner>();
    // The third id is a long digit string that must come back unchanged, digit for digit.
    owner->list = Json::array({product("20", 1), product("21", 0), product("9007199254740993", 4)});
    auto row = std::make_shared<UIView>(CGRectMake(0, 40, 320, 230));
    window->addSubview(row);
    auto left = storePageItem::initWithFrame(CGRectMake(10, 0, 145, 220));
    auto right = storePageItem::initWithFrame(CGRectMake(164, 0, 145, 220));
    // The tags are crossed: the left tile carries index 2 and the right one index 1, so each
    // report proves the tag, not the position, picks the product.
    for (auto [item, index] : {std::pair{left, 2}, std::pair{right, 1}}) {
        item->setDelegate(owner);
        item->setCellTag(index);
        row->addSubview(item);
    }

    ASSERT_TRUE(driver->tap(right->shareButton())) << driver->lastError();
    ASSERT_TRUE(driver->tap(left->deleteButton())) << driver->lastError();
    ASSERT_TRUE(driver->tap(right->comName)) << driver->lastError();
    // Right tile share and name tap give product 21 at index 1; the left tile's delete gives the
    // third product at index 2.
    EXPECT_EQ(owner->heard, (std::vector<std::string>{"share 21", "delete 9007199254740993", "click 21"}));
}

// The long press speaks at its start, at each movement and at its end, always with the same index.
TEST_F(StorePageItemTest, LongPressRepeatsWithTheSameIndex) {
    auto owner = std::make_shared<TileOwner>();
    owner->list = Json::array({product("20", 1), product("21", 0)});
    auto item = storePageItem::initWithFrame(CGRectMake(10, 40, 145, 220));
    item->setDelegate(owner);
    item->setCellTag(1);
    window->addSubview(item);

    // The tile sits at y 40, so window point 60,100 is inside it at local 50,60.
    CGPoint p = CGPointMake(60, 100);
    window->sendTouch(UITouchPhaseBegan, p);
    // The touch is held 0.6 seconds before moving, so it counts as a long press and not a tap.
    driver->advance(0.6);
    window->sendTouch(UITouchPhaseMoved, CGPointMake(62, 101));
    window->sendTouch(UITouchPhaseMoved, CGPointMake(64, 103));
    window->sendTouch(UITouchPhaseEnded, CGPointMake(64, 103));
    driver->settle();
    // At least three messages, for begin, movement and end; the exact count is left open, only the
    // index must never change.
    ASSERT_GE(owner->heard.size(), 3u);
    for (const auto& h : owner->heard) EXPECT_EQ(h, "press 21");

    // A plain tap is a click, not a press.
    owner->heard.clear();
    ASSERT_TRUE(driver->tap(item->comName));
    EXPECT_EQ(owner->heard, (std::vector<std::string>{"click 21"}));
}

TEST_F(StorePageItemTest, MessagesTheOwnerLeavesOutAreIgnored) {
    auto owner = std::make_shared<ShareOnlyOwner>();
    auto item = storePageItem::initWithFrame(CGRectMake(10, 40, 145, 220));
    item->setDelegate(owner);
    window->addSubview(item);
    // Each tap still succeeds although this owner has no handler for it, and the share count stays
    // at zero.
    EXPECT_TRUE(driver->tap(item->deleteButton()));
    EXPECT_TRUE(driver->tap(item->comName));
    EXPECT_TRUE(driver->longPress(item->comName));
    EXPECT_EQ(owner->shares, 0);
    EXPECT_TRUE(driver->tap(item->shareButton()));
    EXPECT_EQ(owner->shares, 1);
    // An owner that has gone hears nothing, and nothing fails.
    owner.reset();
    EXPECT_TRUE(driver->tap(item->shareButton()));
}

TEST_F(StorePageItemTest, UpdateShowsBothButtonsUnlessTheMenuIsShown) {
    auto item = storePageItem::initWithFrame(CGRectMake(10, 0, 145, 220));
    item->shareButton()->setHidden(true);
    item->deleteButton()->setHidden(true);
    // While the menu flag is set, update leaves the hidden buttons hidden; once it is cleared,
    // update shows both.
    item->isShowMenu = true;
    item->updateCommodityCell();
    EXPECT_TRUE(item->shareButton()->isHidden());
    item->isShowMenu = false;
    item->updateCommodityCell();
    EXPECT_FALSE(item->shareButton()->isHidden());
    EXPECT_FALSE(item->deleteButton()->isHidden());
}

}  // namespace
