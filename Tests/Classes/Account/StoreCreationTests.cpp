/*
 * Tests the store-creation screen reached after registration, driving it through the fixture
 * below. SetUp registers a fresh number with password secret12 and opens that screen for each
 * test. Creating a store means tapping the next button and confirming an alert. The createStore
 * body is tagged text, from which sentElement pulls one element and sentLogo decodes the base64
 * logo into an image. Tests script or hold the createStore reply, then check the alerts, what the
 * user defaults and keychain keep, which screen follows and what reaches the log.
 */
#include "AccountFixture.h"
#include "Foundation/Keychain.h"
#include "Foundation/NSCrypto.h"
#include "Home/Views/HomeScreenCore.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "UIKit/UIImagePickerController.h"

namespace {

// Starts each test on a fresh store-creation screen and provides helpers for confirming creation
// and for reading the last createStore body. A fatal ASSERT in SetUp ends the test before its body
// runs.
class StoreCreation : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        number = freshNumber();
        screen = reachStoreCreation(number, "secret12");
        ASSERT_TRUE(screen);
    }
    // "下一步" and "确定" in the confirmation.
    void confirmCreation() {
        ASSERT_TRUE(driver_->tap(nextButton())) << driver_->lastError();
        ASSERT_TRUE(UIAlertView::topAlert());
        ASSERT_EQ(alertMessage(), "填写店铺的名字不可修改!");
        // Button 1 confirms the alert, which sends createStore; button 0 cancels it.
        press(1);
    }
    std::shared_ptr<UIView> nextButton() const { return screen->navigationItem()->rightBarButtonItem()->customView(); }
    // The text of an element of the last createStore body.
    std::string sentElement(const std::string& element) const {
        // Only the last createStore request is read. With no request, or with either tag missing,
        // the result is empty.
        auto all = service_->requests("createStore");
        if (all.empty()) return {};
        const std::string& body = all.back().body;
        const auto open = body.find("<" + element + ">");
        const auto close = body.find("</" + element + ">");
        if (open == std::string::npos || close == std::string::npos) return {};
        // The text starts just past the opening tag, whose length is the name plus two angle
        // brackets. For storeLogo (9 characters) found at position p, the text starts at p + 11
        // and runs up to the first closing tag.
        return body.substr(open + element.size() + 2, close - open - element.size() - 2);
    }
    std::shared_ptr<UIImage> sentLogo() const {
        // A logo that does not decode gives null, so callers assert on the result.
        auto bytes = Base64Decode(sentElement("storeLogo"));
        return bytes ? UIImage::imageWithData(*bytes) : nullptr;
    }

    // The number registered in SetUp; with no edits the store name is this number.
    std::string number;
    // The store-creation screen opened in SetUp, used by every step of a test.
    std::shared_ptr<Register_6_ViewController> screen;
};

TEST_F(StoreCreation, AnUntouchedFormCreatesAStoreNamedAfterTheNumberWithTheDefaultLogo) {
    EXPECT_EQ(screen->firstTextField()->text(), number);
    confirmCreation();
    ASSERT_TRUE(sentMore("createStore", 0));
    EXPECT_EQ(lastSent("createStore"), (Json{{"storename", number}, {"microSign", ""}, {"themeId", "0"}}));
    const std::string body = service_->requests("createStore").back().body;
    EXPECT_LT(body.find("<storeLogo>"), body.find("<data>")) << "the logo comes first";
    auto logo = sentLogo();
    ASSERT_TRUE(logo);
    auto icon = UIImage::imageNamed("icon.png");
    EXPECT_EQ(logo->CGImage()->width(), icon->CGImage()->width()) << "the default picture at its own size";
    EXPECT_EQ(logo->CGImage()->height(), icon->CGImage()->height());
}

TEST_F(StoreCreation, NamesUpTo20UnitsPassAndTheNameAndLogoAreChecked) {
    struct Case {
        std::string name;
        const char* alert;
    };
    // Length is counted in UTF-16 units, not bytes. 19 letters plus a four-byte UTF-8 character
    // make 21 units and fail. The 12 CJK characters are 36 bytes but only 12 units, so they pass
    // to the confirmation.
    const Case cases[] = {
        {"", "请输入您的店铺名字!"},
        {std::string(21, 'n'), "店铺名在20个字符以内"},
        {std::string(19, 'n') + "\xF0\x9F\x98\x80", "店铺名在20个字符以内"},   // 21 units
        {std::string(20, 'n'), "填写店铺的名字不可修改!"},
        {"十一个字的店铺名称也行吧", "填写店铺的名字不可修改!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->firstTextField()->setText(c.name);
        ASSERT_TRUE(driver_->tap(nextButton()));
        EXPECT_EQ(alertMessage(), c.alert);
        // Button 0 closes each check alert and, for the passing names, cancels the confirmation,
        // so nothing is sent.
        press(0);
    }
    ASSERT_TRUE(waitForRepliesRead(*service_));
    EXPECT_EQ(sentCount("createStore"), 0u) << "取消 in the confirmation sends nothing";
}

TEST_F(StoreCreation, TheNextButtonFollowsTheNameField) {
    auto next = std::dynamic_pointer_cast<UIButton>(nextButton());
    ASSERT_TRUE(next);
    // Starting to edit the name enables the next button and ending with it empty disables it.
    // Starting an edit in the second field enables it again even though the name is still empty.
    ASSERT_TRUE(driver_->tap(screen->firstTextField()));
    EXPECT_TRUE(next->isEnabled());
    screen->firstTextField()->setText("");
    screen->firstTextField()->resignFirstResponder();
    EXPECT_FALSE(next->isEnabled()) << "ended with an empty name";
    ASSERT_TRUE(driver_->tap(screen->secondTextField()));
    EXPECT_TRUE(next->isEnabled()) << "any edit enables it";
    ASSERT_TRUE(driver_->tap(next));
    EXPECT_EQ(alertMessage(), "请输入您的店铺名字!");
}

TEST_F(StoreCreation, TheSourceSheetOpensThePickerItNames) {
    struct Case {
        bool camera;
        long button;
        std::optional<UIImagePickerControllerSourceType> source;
    };
    // With a camera, index 0 opens the photo library and index 1 the camera. Without one, both
    // indices open the saved-photos album. Index 2 cancels and presents nothing.
    const Case cases[] = {
        {true, 0, UIImagePickerControllerSourceTypePhotoLibrary},
        {true, 1, UIImagePickerControllerSourceTypeCamera},
        {true, 2, std::nullopt},
        {false, 0, UIImagePickerControllerSourceTypeSavedPhotosAlbum},
        {false, 1, UIImagePickerControllerSourceTypeSavedPhotosAlbum},
        {false, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.camera) + " " + std::to_string(c.button));
        Settings::shared().set("device.camera", c.camera);
        ASSERT_TRUE(driver_->tap(screen->addBtn()));
        auto sheet = UIActionSheet::topSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title(), "请选择图片来源");
        // The button titles are the same with or without a camera.
        EXPECT_EQ(sheet->buttonTitleAtIndex(c.button), (std::vector<std::string>{"本地相册", "相机", "取消"}[c.button]));
        sheet->pressButtonAtIndex(c.button);
        driver_->advance(0.5);
        auto picker = std::dynamic_pointer_cast<UIImagePickerController>(screen->presentedViewController());
        if (!c.source) {
            EXPECT_FALSE(picker);
            continue;
        }
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->sourceType(), *c.source);
        EXPECT_TRUE(picker->allowsEditing());
        // Dismissing the picker before the next row leaves the screen free to present again.
        picker->dismissViewControllerAnimated(false);
        driver_->advance(0.5);
    }
}

TEST_F(StoreCreation, APickedWidePhotoIsSentSqueezedTo80By80WithItsLeftEdge) {
    ASSERT_GE(UIImagePickerController::samplePhotoPaths().size(), 2u);
    ASSERT_TRUE(driver_->tap(screen->addBtn()));
    UIActionSheet::topSheet()->pressButtonAtIndex(0);
    driver_->advance(0.5);
    auto picker = std::dynamic_pointer_cast<UIImagePickerController>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickSamplePhoto(0));   // the wide one, with a red band on its left edge
    driver_->advance(0.5);
    // After the pick the picker closes and the chosen picture takes the place of the add button.
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(screen->addBtn()->isHidden());
    EXPECT_FALSE(screen->shopImageView()->isHidden());
    confirmCreation();
    ASSERT_TRUE(sentMore("createStore", 0));
    auto logo = sentLogo();
    ASSERT_TRUE(logo);
    ASSERT_EQ(logo->CGImage()->width(), 80);
    ASSERT_EQ(logo->CGImage()->height(), 80);
    // The edge pixel lies three columns in at mid-height and the other is at the centre column.
    // Red at the edge and blue in the middle show that the whole width was scaled into 80 by 80.
    const auto edge = logo->CGImage()->pixelAt(3, 40), middle = logo->CGImage()->pixelAt(40, 20);
    EXPECT_GT(edge.r, 0.7);
    EXPECT_LT(edge.b, 0.3) << "the original's left edge, not the centred square of the edited picture";
    EXPECT_GT(middle.b, 0.7);
}

TEST_F(StoreCreation, A200StoresTheLoginKeysThenTheButtonOpensTheNewStoresHome) {
    // The name ends with the number's characters from index 7 on, and GetStore must give it back
    // unchanged.
    screen->firstTextField()->setText("阿梅新店" + number.substr(7));
    confirmCreation();
    auto done = alertShown();
    ASSERT_TRUE(done);
    EXPECT_EQ(alertMessage(), "恭喜您，MorvalePlumet创建成功!");
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // A 200 logs the user in. ISLOGIN, USER and SHOPID go to the user defaults, while the password
    // goes only to the keychain.
    EXPECT_TRUE(defaults.boolForKey("ISLOGIN"));
    EXPECT_EQ(defaults.stringForKey("USER"), number);
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), "secret12");
    EXPECT_FALSE(defaults.objectForKey("PASSWORD"));
    ASSERT_TRUE(defaults.objectForKey("SHOPID"));
    EXPECT_EQ(visible<Register_6_ViewController>(), screen) << "home only with the button";

    const size_t before = sentCount("GetStore");
    // Pressing the alert's button opens the store's home, which sends GetStore with the stored
    // received_token in w_atoken.
    press(0);
    driver_->advance(0.5);
    auto home = visible<MyShop_1_ViewController>();
    ASSERT_TRUE(home);
    ASSERT_TRUE(sentMore("GetStore", before));
    const auto getStore = service_->requests("GetStore").back();
    EXPECT_EQ(getStore.header("w_atoken"), defaults.stringForKey("received_token"));
    // The home's store info arrives with the GetStore reply, and its name and id must match what
    // was created and stored.
    ASSERT_TRUE(replied([&] { return home->core()->storeInfo.has_value(); }));
    EXPECT_EQ(home->core()->storeInfo->storeName(), "阿梅新店" + number.substr(7));
    EXPECT_EQ(home->core()->storeInfo->storeId(), textOrEmpty(defaults.objectForKey("SHOPID")));

    // The next start logs in by itself with what was stored.
    restart();
    ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; }));
}

TEST_F(StoreCreation, RefusalsAndFailuresShowTheirAlertsAndStoreNothing) {
    struct Case {
        const char* why;
        ScriptedAnswer answer;
        const char* alert;
    };
    // A 202 shows the service's message when it has one. An empty message or any other code falls
    // back to the fixed name-taken text, and a closed connection shows the timeout text.
    const Case cases[] = {
        {"202 with a message", ScriptedAnswer::withCode(202, "店铺名称含有敏感词"), "店铺名称含有敏感词"},
        {"202 without one", ScriptedAnswer::withCode(202, ""), "该店名已被注册，换一个试试"},
        {"another code", ScriptedAnswer::withCode(500, "x"), "该店名已被注册，换一个试试"},
        {"a failed exchange", ScriptedAnswer::closed(), "您的网络请求超时!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        service_->scriptNext("createStore", c.answer);
        confirmCreation();
        ASSERT_TRUE(alertShown());
        EXPECT_EQ(alertMessage(), c.alert);
        press(0);
        EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("ISLOGIN"));
        EXPECT_FALSE(NSUserDefaults::standardUserDefaults().objectForKey("SHOPID"));
        // Every row uses the same screen, so it must stop waiting after each failure for the next
        // confirmation to go through.
        EXPECT_FALSE(screen->isWaiting());
    }
}

TEST_F(StoreCreation, ASecondNextWhileCreatingIsIgnored) {
    // Holding the reply keeps creation in progress while the next button is tapped a second time.
    service_->scriptNext("createStore", ScriptedAnswer::held());
    confirmCreation();
    ASSERT_TRUE(sentMore("createStore", 0));
    // The second tap must raise no confirmation and send nothing.
    ASSERT_TRUE(driver_->tap(nextButton()));
    EXPECT_FALSE(UIAlertView::topAlert()) << "no second confirmation";
    service_->releaseHeld();
    ASSERT_TRUE(alertShown(5));
    EXPECT_EQ(alertMessage(), "恭喜您，MorvalePlumet创建成功!") << "the one reply arrives";
    EXPECT_EQ(sentCount("createStore"), 1u);
}

}  // namespace

namespace {

// The logo goes to the service as a long base64 text: at the default level the log shows the request,
// not the photo (the screen's trace of it is a debug line).
TEST_F(StoreCreation, AtInfoTheLogShowsTheRequestButNotThePhoto) {
    // The level must be info for this test to cover the default.
    ASSERT_EQ(Settings::shared().string("log.level"), "info");
    ASSERT_TRUE(driver_->tap(screen->addBtn()));
    UIActionSheet::topSheet()->pressButtonAtIndex(0);
    driver_->advance(0.5);
    auto picker = std::dynamic_pointer_cast<UIImagePickerController>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickSamplePhoto(0));
    driver_->advance(0.5);
    confirmCreation();
    ASSERT_TRUE(sentMore("createStore", 0));
    ASSERT_TRUE(alertShown());
    // The base64 logo is over 200 characters long, so two 60-character slices, one from its start
    // and one from its middle, stand for the photo's data.
    const std::string photo = sentElement("storeLogo");
    ASSERT_GT(photo.size(), 200u);
    // The whole log is gathered only to be printed if the first check fails.
    std::string log;
    for (const auto& line : CapturedLog::loggedLines()) log += line + "\n";
    EXPECT_TRUE(logMentions("service createStore: HTTP 200")) << log;
    // The screen's own trace of the photo is a debug line and must not appear at info.
    EXPECT_FALSE(logMentions("sendphotostr is"));
    EXPECT_FALSE(logMentions(photo.substr(0, 60))) << "the photo's data";
    EXPECT_FALSE(logMentions(photo.substr(photo.size() / 2, 60))) << "the photo's data";
}

}  // namespace
