/*
 * Checks that the bundled pictures load through UIImage::imageNamed with the point sizes and
 * colours the screens rely on. The fixture registers the resource directory on the main bundle and
 * empties the named-image cache before each test. Afterwards it restores the main screen and
 * empties the cache again, so an image loaded for one screen height cannot leak into the next
 * test. Each test sets the main screen's bounds before loading, because the file a name resolves
 * to depends on the screen height. Colour checks read single pixels through the image's CGImage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include "Foundation/NSBundle.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"

namespace {

// Pairs a name, exactly as passed to imageNamed, with the size the picture must report in points.
// Some names carry an extension and some do not, so the lookup has to accept both forms.
struct Named {
    const char* name;
    // Half-point values such as 13.5 arise from a scale-two file with an odd pixel count: 27
    // pixels / 2 = 13.5. They are compared exactly with EXPECT_EQ, so the size must not be
    // rounded.
    CGFloat width, height;   // points, as the screens lay them out
};

// Every picture the screens name, with the size their frames give.
const Named kPictures[] = {
    {"Default~iphone", 320, 480}, {"icon.png", 57, 57}, {"icon_shopping_default", 320, 187},
    {"kq_login_logo.png", 91, 54}, {"kq_login_input.png", 257, 30}, {"kq_login_btn.png", 257, 30},
    {"icon_nav_back_white", 22, 22}, {"icon_nav_share", 22, 22}, {"icon_setting", 20, 20},
    {"icon_nav_search", 24, 14}, {"icon_information", 14, 14},
    {"icon_tab_shopping_default", 20, 20}, {"icon_tab_shopping_selected", 20, 20},
    {"icon_tab_store_default", 20, 20}, {"icon_tab_store_selected", 20, 20},
    {"icon_tab_my_default", 20, 20}, {"icon_tab_my_selected", 20, 20},
    {"ic_share_wechat.png", 50, 50}, {"ic_share_xlweibo.png", 50, 50}, {"ic_share_friends.png", 50, 50},
    {"ic_share_qzone.png", 50, 50}, {"ic_share_qq.png", 50, 50}, {"ic_share_txweibo.png", 50, 50},
    {"ic_share_sms.png", 50, 50}, {"ic_share_renren.png", 50, 50},
    {"ic_order.png", 40, 40}, {"ic_statistics.png", 40, 40}, {"ic_account.png", 40, 40}, {"ic_bankcard.png", 40, 40},
    {"kq_sale_icon.png", 210, 214}, {"kq_sale_rmb.png", 13.5, 16.5}, {"kq_sale_order.png", 53, 51},
    {"kq_sale_statistics.png", 53, 51}, {"kq_sale_client.png", 64, 62}, {"kq_sale_card.png", 53, 51},
    {"kq_sale_bottom.png", 75, 15},
    {"kq_shop_bg.png", 320, 182}, {"kq_shop_actions.png", 182, 39}, {"kq_shop_add.png", 17, 17},
    {"kq_shop_com.png", 21, 21}, {"kq_shop_view.png", 27, 16}, {"kq_shop_shopShare.png", 19, 17},
    {"kq_shop_arrow.png", 7, 4}, {"kq_shop_searchbg.png", 243, 31}, {"kq_shop_search_bottom.png", 50, 31},
    {"kq_shop_search_icon.png", 19, 19}, {"kq_shop_search_x.png", 12, 12}, {"kq_shop_earn.png", 16, 16},
    {"kq_shop_rmb.png", 8, 9}, {"kq_shop_gap.png", 11, 23}, {"kq_shop_que.png", 18, 18},
    {"kq_shop_share0.png", 54.5, 19}, {"kq_shop_share1.png", 54.5, 19}, {"kq_shop_delete0.png", 54.5, 19},
    {"kq_shop_delete1.png", 54.5, 19}, {"pm_sidebar_iconbg.png", 63, 63},
    {"kq_recommend_box.png", 301, 135}, {"kq_recommend_share.png", 52.5, 18}, {"kq_recommend_finished.png", 52.5, 18},
    {"kq_editshop_show.png", 12, 12}, {"kq_editshop_hide.png", 12, 12}, {"kq_editshop_save.png", 107, 25},
    {"kq_add_btnbg.png", 67, 31}, {"kq_add_arrow.png", 7, 4}, {"kq_add_searchbg.png", 51, 31},
    {"kq_add_search_icon.png", 19, 19}, {"kq_add_clear.png", 11, 12}, {"kq_add_gotop.png", 35, 35},
    {"kq_Combination_delete0.png", 20, 20}, {"icon_add", 20, 20},
    {"kq_register_pwd.png", 260, 30}, {"kq_register_code.png", 98, 30}, {"kq_register_get.png", 72, 30},
    {"kq_register_btn.png", 260, 30}, {"kq_register_read.png", 14, 14}, {"注册3_09.png", 20, 20},
    {"kq_profile_bg.png", 261, 31}, {"kq_profile_btn.png", 261, 31}, {"kq_profile_checkbox0.png", 11, 11},
    {"kq_profile_checkbox1.png", 11, 11}, {"kq_feedback_kq.png", 217, 43}, {"kq_feedback_btn.png", 262, 30},
    {"kq_profit_icon.png", 30, 30}, {"kq_profit_money.png", 17, 17}, {"kq_profit_cash.png", 320, 44},
    {"kq_profit_cashBg.png", 13, 12}, {"kq_profit_finish.png", 42, 16}, {"kq_profit_not.png", 42, 16},
    {"kq_profit_applied.png", 42, 16}, {"kq_xstj_cjdd.png", 8, 9}, {"kq_xstj_cjje.png", 11, 11},
    {"kq_xstj_rank.png", 11, 9}, {"kq_xstj_top100.png", 126, 30}, {"kq_order_arrow.png", 7, 3},
    {"kq_order_no.png", 223, 247}, {"客户_03.png", 130, 130}, {"客户详情_07.png", 22, 22},
    {"订单详情(3_03.png", 22, 22}, {"订单详情(3_06.png", 22, 22}, {"订单详情(3_09.png", 22, 22},
    {"设置_07.png", 9, 15}, {"选择商品_11.png", 30, 30}, {"选择商品_13.png", 30, 30},
    {"kq_promotion_bg.png", 146, 202}, {"促销1_03.png", 145, 139}, {"kq_about_bg.png", 320, 568},
    {"kq_help_bg.jpg", 320, 1779},
};

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory must be registered before any lookup, or every imageNamed call in the test
        // would miss.
        NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);
        // Without this, an image cached by an earlier test could answer for a different screen
        // height.
        UIImage::clearNamedCache();
    }
    void TearDown() override {
        // Tests change the main screen's bounds; resetting them keeps later tests starting from
        // the configured size.
        UIScreen::mainScreen().resetToSettings();
        UIImage::clearNamedCache();
    }
};

// Runs on a 320 x 480 screen, so names with a taller variant resolve to their base file. Every
// picture must report scale 2, meaning its point size is half its pixel size; a 114-pixel-square
// file gives the 57 x 57 entry. ASSERT_TRUE ends the test at the first missing picture, before a
// null image would be dereferenced.
TEST_F(ResourcesTest, EveryNamedPictureLoadsAtScaleTwoWithItsSize) {
    UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, 480));
    for (const auto& p : kPictures) {
        auto image = UIImage::imageNamed(p.name);
        ASSERT_TRUE(image) << p.name;
        EXPECT_EQ(image->scale(), 2) << p.name;
        EXPECT_EQ(image->size().width, p.width) << p.name;
        EXPECT_EQ(image->size().height, p.height) << p.name;
    }
}

// The same name can give different pictures depending on the screen height. On a 568-tall screen,
// "Default~iphone" still comes back 480 tall; only "Default-568h" gives the tall launch picture.
// The four numbered guide pictures are 460 tall on the 480 screen and 568 tall on the 568 screen.
// Every case expects a width of 320.
TEST_F(ResourcesTest, PicturesPerScreenHeight) {
    struct Case {
        CGFloat screenHeight;
        const char* name;
        CGFloat height;
    } cases[] = {
        {480, "Default~iphone", 480}, {568, "Default-568h", 568}, {568, "Default~iphone", 480},
        {480, "新手入门1.png", 460}, {480, "新手入门2.png", 460}, {480, "新手入门3.png", 460}, {480, "新手入门4.png", 460},
        {568, "新手入门1.png", 568}, {568, "新手入门2.png", 568}, {568, "新手入门3.png", 568}, {568, "新手入门4.png", 568},
    };
    for (const auto& c : cases) {
        // The cache is only cleared in SetUp, yet the same name is loaded at two heights here. The
        // lookup must therefore take the current screen height into account and not return the
        // image cached for the previous height.
        UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, c.screenHeight));
        auto image = UIImage::imageNamed(c.name);
        ASSERT_TRUE(image) << c.name << " on " << c.screenHeight;
        EXPECT_EQ(image->size().width, 320) << c.name;
        EXPECT_EQ(image->size().height, c.height) << c.name << " on " << c.screenHeight;
    }
}

// Samples the tall launch picture. One pixel 20 rows down at mid-width must be within 0.06 of the
// brand red on each channel. The band between 45% and 62% of the height must hold more than 500
// near-white sampled pixels.
TEST_F(ResourcesTest, LaunchPictureIsBrandRedWithWhiteLettering) {
    UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, 568));
    auto image = UIImage::imageNamed("Default-568h");
    ASSERT_TRUE(image);
    const auto& cg = image->CGImage();
    // A corner clear of the decoration: close to the brand red "#e9395b" (0.91, 0.22, 0.36).
    CGColor corner = cg->pixelAt(cg->width() / 2, 20);
    EXPECT_NEAR(corner.r, 0.91, 0.06);
    EXPECT_NEAR(corner.g, 0.22, 0.06);
    EXPECT_NEAR(corner.b, 0.36, 0.06);
    // The app's name and Chinese line are white text below the mark: some pixels there are white.
    int white = 0;
    // The multiplication comes before the division so the integer percentage does not truncate to
    // zero. For a height of 1136, the band runs from row 511 up to row 704.
    for (int y = cg->height() * 45 / 100; y < cg->height() * 62 / 100; ++y)
        for (int x = 0; x < cg->width(); x += 2) {
            CGColor c = cg->pixelAt(x, y);
            if (c.r > 0.95 && c.g > 0.95 && c.b > 0.95) ++white;
        }
    EXPECT_GT(white, 500);
}

// The recommend row's two buttons have no title of their own: each picture carries its word in
// white on the brand red.
TEST_F(ResourcesTest, RecommendRowButtonsCarryTheirWord) {
    // For each button picture, only pixels with alpha of at least 0.9 are counted. More than half
    // of them must match the brand red within 0.06 per channel, and more than 30 must be near
    // white.
    for (const char* name : {"kq_recommend_finished.png", "kq_recommend_share.png"}) {
        SCOPED_TRACE(name);
        auto image = UIImage::imageNamed(name);
        ASSERT_TRUE(image);
        const auto& cg = image->CGImage();
        int brand = 0, white = 0, all = 0;
        for (int y = 0; y < cg->height(); ++y)
            for (int x = 0; x < cg->width(); ++x) {
                CGColor c = cg->pixelAt(x, y);
                // Skipping transparent pixels keeps the transparent margins from lowering the
                // share of red.
                if (c.a < 0.9) continue;
                ++all;
                if (std::abs(c.r - 0.91) < 0.06 && std::abs(c.g - 0.22) < 0.06 && std::abs(c.b - 0.36) < 0.06) ++brand;
                if (c.r > 0.95 && c.g > 0.95 && c.b > 0.95) ++white;
            }
        // Integer division: with 301 opaque pixels, at least 151 of them must be red.
        EXPECT_GT(brand, all / 2);
        EXPECT_GT(white, 30);
    }
}

}  // namespace
