/*
 * Draws a carousel, a commodity row and two store tiles into one 320 x 568 window and writes the
 * picture as a PNG. It then renders the window at scale 2 and checks three spots for the brand
 * red: the current dot, the row's price and the tiles' rebates. It also checks that red is absent
 * over a plain carousel page. isBrandRed and hasBrandRed turn point rectangles into pixel ranges
 * and compare each pixel's colour.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include "Home/Views/CommodityCell.h"
#include "Home/Views/CycleScrollView.h"
#include "Common/Service/HomeRecords.h"
#include "HomeViewsFixture.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIRender.h"
#include "Home/Views/storePageItem.h"

namespace {

using HomeViewsPictureTest = HomeViewsTest;

bool isBrandRed(const CGColor& c) {
    // Each channel is a fraction from 0 to 1, so 0.08 allows about 20 of 255 either way from e9,
    // 39 and 5b.
    return std::abs(c.r - 0xe9 / 255.0) < 0.08 && std::abs(c.g - 0x39 / 255.0) < 0.08 && std::abs(c.b - 0x5b / 255.0) < 0.08;
}
// Whether any pixel of the region (in points, scale 2) is the brand red.
bool hasBrandRed(const CGImageRef& image, CGRect r) {
    // Points are doubled to pixels at scale 2: the dot region (140, 170, 40, 14) scans x 280 to
    // 359 and y 340 to 367, the end values excluded.
    for (int y = static_cast<int>(r.origin.y * 2); y < static_cast<int>(CGRectGetMaxY(r) * 2); ++y)
        for (int x = static_cast<int>(r.origin.x * 2); x < static_cast<int>(CGRectGetMaxX(r) * 2); ++x)
            if (isBrandRed(image->pixelAt(x, y))) return true;
    return false;
}

// A row, two tiles and the carousel in one window of the taller screen, written to
// <build>/HomeViews/home_views.png.
TEST_F(HomeViewsPictureTest, RowTilesAndCarouselDrawn) {
    // The fixture's 480-point window is replaced with a taller one and a new driver on it;
    // TearDown releases these as it would the originals.
    UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, 568));
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
    window->makeKeyAndVisible();
    driver = std::make_unique<HeadlessDriver>(window);
    window->setBackgroundColor(UIColor::colorWithHex(0xf2f2f2));
    auto carousel = CycleScrollView::initWithFrame(CGRectMake(0, 0, 320, 187), 5);
    window->addSubview(carousel);
    std::vector<std::shared_ptr<UIView>> pages;
    for (uint32_t rgb : {0x3b7dd8u, 0x36b37eu, 0xf5a623u}) {
        auto v = std::make_shared<UIImageView>(CGRectMake(0, 0, 320, 187));
        v->setBackgroundColor(UIColor::colorWithHex(rgb));
        pages.push_back(v);
    }
    // at() throws for any index outside the three pages.
    carousel->setFetchContentViewAtIndex([pages](int64_t i) { return pages.at(static_cast<size_t>(i)); });
    carousel->setTotalPagesCount([] { return int64_t{3}; });

    auto cell = CommodityCell::initWithStyle(UITableViewCellStyleDefault, "CellRecommend");
    cell->setFrame(CGRectMake(0, 190, 320, 148));
    cell->setBackgroundColor(UIColor::clearColor());
    fillCommodityCell(*cell, ProductRecord(Json{{"productName", "玫瑰精油 补水保湿 30ml"}, {"productDescription", "深层滋养"},
                                               {"productPrice", "88.00"}, {"marketprice", "120.00"}, {"rebates", 8},
                                               {"flage", "0"}}));
    window->addSubview(cell);

    auto tiles = std::make_shared<UIView>(CGRectMake(0, 340, 320, 230));
    window->addSubview(tiles);
    for (auto [x, stock] : {std::pair{10.0, 0}, std::pair{164.0, 5}}) {
        auto item = storePageItem::initWithFrame(CGRectMake(x, 0, 145, 220));
        fillStorePageItem(*item, ProductRecord(Json{{"productName", "护手霜"}, {"productPrice", "39.00"}, {"rebates", 5}, {"stock", stock}}));
        tiles->addSubview(item);
    }
    driver->settle();

    std::string path = outputDir() + "/home_views.png";
    ASSERT_TRUE(driver->writePNG(path)) << driver->lastError();
    // Any file over 1000 bytes passes, so this checks only that a real picture was written.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    auto image = UIWindowRenderImage(window, 2);
    ASSERT_TRUE(image);
    // The current dot, the row's price and the tiles' rebates are drawn in the brand red.
    EXPECT_TRUE(hasBrandRed(image, CGRectMake(140, 170, 40, 14)));
    // The price is sought 81 points below the top of the cell, which starts at y 190.
    EXPECT_TRUE(hasBrandRed(image, CGRectMake(235, 190 + 81, 66, 13)));
    EXPECT_TRUE(hasBrandRed(image, CGRectMake(10 + 25, 340 + 141, 40, 28)));
    // This region lies on the first carousel page, which has a single plain colour, so red must
    // not appear there.
    EXPECT_FALSE(hasBrandRed(image, CGRectMake(20, 20, 100, 100)));
}

}  // namespace
