// The store editor: the WeChat check, the logo upload and the save chain, the phone choice and the
// picture source sheet.
#include <gtest/gtest.h>
#include "Store/EditShopViewController.h"
#include "StoreScreensFixture.h"
#include "UIKit/UIImagePickerController.h"

namespace {

// `EditShopTest` sets the camera on and stores a phone number for every test. It also adds helpers
// to open the store editor with a chosen logo address, pick a sample photo, save, and wait for the
// fetch, upload and save chain.
class EditShopTest : public StoreScreensTest {
protected:
    void SetUp() override {
        StoreScreensTest::SetUp();
        // With the camera reported present, the source sheet offers album, camera and cancel.
        // `pickPhoto`'s button 0 is the album either way.
        Settings::shared().set("device.camera", true);
        // The stored `USER` value is the number the phone field shows, and it is restored by tag
        // 910.
        store("USER", "13800138000");
    }

    // The demo logo lives on the service's web host. `logoFetches` counts GETs of this same path.
    std::string demoLogo() const { return service_->webHost() + "/images/store/15.png"; }

    // The name, WeChat id, logo address and theme are set before `open`, and the delegate after
    // it. Callers pass `""` as `imageUrl` for a store without a logo address.
    std::shared_ptr<EditShopViewController> openEditor(const std::string& imageUrl, const std::string& weixin = "plumet_xiaomei") {
        auto editor = EditShopViewController::init();
        editor->setStoreName("小梅的围巾铺");
        editor->setWeixinHao(weixin);
        editor->setImageUrl(imageUrl);
        editor->setStrThemeId("1");
        open(editor);
        editor->setDelegate(opener);
        return editor;
    }
    // Through the logo, the sheet's first button and the picker's sample photo `index`.
    void pickPhoto(const std::shared_ptr<EditShopViewController>& editor, size_t index) {
        tapLogo();
        // Button 0 of the sheet is the album with or without a camera, so the picker is expected
        // on the photo library with editing allowed.
        ASSERT_TRUE(driver->pressAlertButton(0)) << driver->lastError();
        driver->settle();
        auto picker = std::dynamic_pointer_cast<UIImagePickerController>(editor->presentedViewController());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceTypePhotoLibrary);
        EXPECT_TRUE(picker->allowsEditing());
        ASSERT_TRUE(picker->pickSamplePhoto(index));
        // After half a second of clock the picker must have been dismissed from the editor.
        driver->advance(0.5);
        EXPECT_FALSE(editor->presentedViewController());
    }
    // The logo's overlay takes the tap.
    void tapLogo() {
        // If an action sheet is already showing, the logo is not tapped again.
        auto sheetBefore = UIActionSheet::topSheet();
        if (sheetBefore) return;
        // The overlay is the image view showing `pm_sidebar_iconbg.png`. Comparing images keeps
        // the tap off other image views.
        for (const auto& v : driver->findAll<UIImageView>())
            if (v->image() && v->image() == UIImage::imageNamed("pm_sidebar_iconbg.png")) {
                ASSERT_TRUE(driver->tap(v)) << driver->lastError();
                driver->settle();
                return;
            }
        // Reached only when no such image view exists; `FAIL` ends the helper as a fatal failure.
        FAIL() << "no logo overlay";
    }
    void save() {
        // The save button's title has two spaces, and `tapText` must match it exactly.
        ASSERT_TRUE(driver->tapText("保  存")) << driver->lastError();
        driver->settle();
    }
    // Until the save chain has come to rest: an alert, or the upload answered and nothing more to come.
    void waitForSave(const std::shared_ptr<EditShopViewController>& editor) {
        driver->runUntil([&] {
            auto r = editor->runningRequest();
            // Settled means an alert is up, or no logo fetch is out and no request is running. A
            // success runs fetch (when no picture was picked), upload, save and alert. A failure
            // without an alert ends on the finished request.
            return UIAlertView::topAlert() || (!editor->logoFetch() && (!r || r->isFinished()));
        }, 60);
        ASSERT_TRUE(waitForRepliesRead(*service_));
        driver->settle();
    }
    // Counts GETs of the demo logo's path among recorded requests; it is 0 when a picked picture
    // made the fetch unnecessary.
    size_t logoFetches() const {
        size_t n = 0;
        for (const auto& r : service_->requests())
            if (r.method == "GET" && r.path == "/images/store/15.png") ++n;
        return n;
    }
    static std::string decodedJpeg(const plumet::service::RecordedRequest& upload) {
        // An upload whose picture text does not decode yields `""`, so the JPEG checks after it
        // fail rather than throw.
        return Base64Decode(upload.imgstream).value_or("");
    }
};

// Only the WeChat id is checked. `&`, `;`, `'`, `"` and `||` are refused, while a single `|`
// passes. The store name holds `&`, `;` and `'` and is still sent as typed.
TEST_F(EditShopTest, AWeChatAccountWithUnsafeCharactersIsRefused) {
    const struct {
        const char* weixin;
        bool refused;
    } cases[] = {{"wx&1", true}, {"wx;1", true}, {"wx'1", true}, {"wx\"1", true}, {"wx||1", true}, {"wx|1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weixin);
        UIAlertView::dismissAll();
        service_->clearRequests();
        auto editor = openEditor(demoLogo(), c.weixin);
        editor->firstTextField->setText("店&名;'");
        // Answered without being kept: the service is shared by the tests of this program, which
        // read the demo store's own name.
        if (!c.refused) service_->scriptNext("EditStore", ScriptedAnswer::withCode(200, "修改成功"));
        save();
        if (c.refused) {
            // A refused id shows its alert before anything is sent, so no upload is recorded.
            EXPECT_EQ(alertMessage(), "您输入了非法字符");
            ASSERT_TRUE(waitForRepliesRead(*service_));
            EXPECT_TRUE(service_->requests("UploadImage").empty());
        } else {
            // The accepted case runs the whole chain: one upload, then one save carrying the name
            // as typed.
            waitForSave(editor);
            EXPECT_EQ(service_->requests("UploadImage").size(), 1u);
            ASSERT_EQ(service_->requests("EditStore").size(), 1u);
            EXPECT_EQ(dataOf(service_->requests("EditStore")[0])["storeName"], "店&名;'");
        }
    }
}

// Opening the editor from the home screen fills it with the store's data. A picked large photo is
// uploaded as a 72 × 72 JPEG without fetching the old logo, and the home then shows the new name
// and the uploaded logo.
TEST_F(EditShopTest, ANewPictureIsUploadedAt72PointsAndTheHomeShowsTheEdit) {
    auto home = showStorePanel();
    const std::string oldLogo = home->storeInfo->storeLogo();
    auto logoFrame = home->shopImageView;
    ASSERT_TRUE(logoFrame);
    home->editMyStore();
    driver->settle();
    auto editor = std::dynamic_pointer_cast<EditShopViewController>(topScreen());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->hidesBottomBarWhenPushed());
    // The editor receives the logo address the home screen showed.
    EXPECT_EQ(editor->imageUrl, oldLogo);
    EXPECT_EQ(editor->firstTextField->text(), "小梅的围巾铺");
    EXPECT_EQ(editor->secondTextField->text(), "plumet_xiaomei");

    tapLogo();
    ASSERT_TRUE(driver->pressAlertButton(0));
    driver->settle();
    auto picker = std::dynamic_pointer_cast<UIImagePickerController>(editor->presentedViewController());
    ASSERT_TRUE(picker);
    // Sample 2 is larger than the 72-point result, so the size checks below show the picture was
    // scaled.
    ASSERT_TRUE(picker->pickSamplePhoto(2));   // the large one
    driver->advance(0.5);
    editor->firstTextField->setText("小梅的新店");
    service_->clearRequests();
    save();
    waitForSave(editor);

    auto uploads = service_->requests("UploadImage");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_FALSE(uploads[0].hasData) << "the picture form carries no parameters";
    // The base64 picture text carries no line breaks.
    EXPECT_EQ(uploads[0].imgstream.find('\n'), std::string::npos);
    auto picture = UIImage::imageWithData(decodedJpeg(uploads[0]));
    ASSERT_TRUE(picture && picture->CGImage());
    // `0xFF` is the first byte of a JPEG start marker.
    EXPECT_EQ(static_cast<unsigned char>(decodedJpeg(uploads[0])[0]), 0xFF);
    EXPECT_EQ(picture->CGImage()->width(), 72);
    EXPECT_EQ(picture->CGImage()->height(), 72);
    // A picked picture makes a fetch of the current logo unnecessary.
    EXPECT_EQ(logoFetches(), 0u);

    auto saves = service_->requests("EditStore");
    ASSERT_EQ(saves.size(), 1u);
    const Json sentData = dataOf(saves[0]);
    EXPECT_EQ(sentData["storeName"], "小梅的新店");
    EXPECT_EQ(sentData["WeixinNum"], "plumet_xiaomei");
    // This editor was opened by the home screen, not by `openEditor`, and the save sends theme
    // "0".
    EXPECT_EQ(sentData["themeId"], "0");
    // The save carries the file name that the upload answered with.
    EXPECT_FALSE(sentData["StoreLogo"].get<std::string>().empty());
    EXPECT_EQ(alertMessage(), "修改成功!");
    ASSERT_TRUE(driver->pressAlertButton(0));
    driver->settle();
    EXPECT_EQ(topScreen(), screen_);
    sent("GetStore");
    driver->runUntil([&] { return home->storeInfo && home->storeInfo->storeName() == "小梅的新店"; }, 60);
    driver->settle();
    // The home's new logo address is the web host, `/images/upload/` and the name the save sent.
    EXPECT_EQ(home->storeInfo->storeLogo(), service_->webHost() + "/images/upload/" + sentData["StoreLogo"].get<std::string>());
    EXPECT_FALSE(driver->findAllByText("小梅的新店").empty());
}

// The current logo is fetched and goes up again; the demo logo, a PNG, goes up as a JPEG.
TEST_F(EditShopTest, WithoutANewPictureTheCurrentLogoIsUploadedAgain) {
    auto editor = openEditor(demoLogo());
    save();
    // The fetch is out, or it has ended and the upload is on its way to the service.
    EXPECT_TRUE(editor->logoFetch() || !sent("UploadImage").empty());
    waitForSave(editor);
    ASSERT_EQ(service_->requests("UploadImage").size(), 1u);
    // `jpeg` holds the decoded bytes of the only upload.
    const std::string jpeg = decodedJpeg(service_->requests("UploadImage")[0]);
    ASSERT_GT(jpeg.size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    // `0xFF 0xD8` is the JPEG start-of-image marker, so the fetched PNG was re-encoded before
    // upload.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    EXPECT_EQ(service_->requests("EditStore").size(), 1u);
    EXPECT_EQ(alertMessage(), "修改成功!");
}

// Tag 911 clears the phone field and tag 910 restores the stored number. The `is_save_number`
// default changes only when a save goes through: "2" is sent and false kept for 911, "1" and true
// for 910.
TEST_F(EditShopTest, ThePhoneChoiceIsSentAndKeptOnlyAfterASave) {
    NSUserDefaults::standardUserDefaults().setBool(true, "is_save_number");
    auto editor = openEditor(demoLogo());
    // With `is_save_number` true, the field opens showing the stored `USER` number.
    EXPECT_EQ(editor->fourTextField->text(), "13800138000");
    ASSERT_TRUE(driver->tap(editor->myScroll->viewWithTag(911)));
    EXPECT_EQ(editor->fourTextField->text(), "");
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("is_save_number")) << "not before a save";

    // Leaving without saving keeps the stored choice.
    auto again = openEditor(demoLogo());
    // A new editor reads its phone choice from the default, which the unsaved tap above left true.
    EXPECT_TRUE(again->m_bIsSavePhone);
    ASSERT_TRUE(driver->tap(again->myScroll->viewWithTag(911)));
    save();
    waitForSave(again);
    EXPECT_EQ(dataOf(service_->requests("EditStore").back())["isShowPhoneNo"], "2");
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("is_save_number"));

    // The previous save's success alert is cleared before the third editor opens.
    UIAlertView::dismissAll();
    auto third = openEditor(demoLogo());
    // The saved choice, false, is what the third editor starts with.
    EXPECT_FALSE(third->m_bIsSavePhone);
    ASSERT_TRUE(driver->tap(third->myScroll->viewWithTag(910)));
    EXPECT_EQ(third->fourTextField->text(), "13800138000");
    save();
    waitForSave(third);
    EXPECT_EQ(dataOf(service_->requests("EditStore").back())["isShowPhoneNo"], "1");
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("is_save_number"));
}

// Each failing answer of the upload or the save, one at a time. `saves` is 0 for upload failures
// because the chain stops before `EditStore`. Only the cases listed with a message show an alert,
// and none of them leaves the editor or tells the opener.
TEST_F(EditShopTest, EachAnswerOfEachStep) {
    const struct {
        const char* what;
        const char* operation;
        ScriptedAnswer answer;
        const char* alert;
        size_t saves;
        bool renewed;
        bool leftSession;
    } cases[] = {
        {"upload refused", "UploadImage", ScriptedAnswer::withCode(202, "图片格式不正确"), "图片格式不正确", 0, false, false},
        {"upload without a name", "UploadImage",
         ScriptedAnswer::withResultText(R"({"code":200,"message":"成功","data":{}})"), "上传头像失败!", 0, false, false},
        {"upload, token expired", "UploadImage", ScriptedAnswer::withCode(40104, "access_token已过期"), "", 0, true, false},
        {"upload, session gone", "UploadImage", ScriptedAnswer::withCode(40105, "登录已失效"), "", 0, false, true},
        {"upload, another code", "UploadImage", ScriptedAnswer::withCode(500, "x"), "上传头像失败!", 0, false, false},
        {"upload, illegal", "UploadImage", ScriptedAnswer::withResultText("非法请求"), "", 0, false, false},
        {"upload cut off", "UploadImage", ScriptedAnswer::closed(), "", 0, false, false},
        {"save refused", "EditStore", ScriptedAnswer::withCode(202, "店铺名称已存在"), "修改失败!", 1, false, false},
        {"save, token expired", "EditStore", ScriptedAnswer::withCode(40104, "access_token已过期"), "", 1, true, false},
        {"save, session gone", "EditStore", ScriptedAnswer::withCode(40105, "登录已失效"), "", 1, false, true},
        {"save, another code", "EditStore", ScriptedAnswer::withCode(500, "x"), "", 1, false, false},
        {"save cut off", "EditStore", ScriptedAnswer::closed(), "", 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIAlertView::dismissAll();
        // Logs in before each case, since the "session gone" answers drop the stored token.
        logIn();
        service_->clearRequests();
        service_->scriptNext(c.operation, c.answer);
        auto editor = openEditor(demoLogo());
        // A picked photo avoids the logo fetch, so the scripted answer meets the first request of
        // its operation.
        pickPhoto(editor, 0);
        save();
        waitForSave(editor);
        if (c.renewed) {
            // In the token cases, waits for the renewal request to reach the service.
            sent("assign_new_access_token");
        }
        EXPECT_EQ(service_->requests("EditStore").size(), c.saves);
        EXPECT_EQ(alertMessage(), c.alert);
        EXPECT_EQ(!service_->requests("assign_new_access_token").empty(), c.renewed);
        // Only the two "session gone" cases leave no stored token.
        EXPECT_EQ(!NSUserDefaults::standardUserDefaults().stringForKey("received_token").has_value(), c.leftSession);
        EXPECT_EQ(top(), editor) << "only the success alert leads back";
        EXPECT_EQ(opener->stores, 0);
    }
}

// Nothing of a failed save is kept: the next one uploads the picture again and saves with the new name.
TEST_F(EditShopTest, ASaveAfterAFailedOneStartsOverWithTheUpload) {
    // After a save cut off on the network, the next save uploads the same bytes again. It gets a
    // different logo name in `StoreLogo`, and only this second save leads back to the opener.
    auto editor = openEditor(demoLogo());
    pickPhoto(editor, 1);
    // Only the first save's `EditStore` is cut off; the second gets the service's usual answer.
    service_->scriptNext("EditStore", ScriptedAnswer::closed());
    save();
    waitForSave(editor);
    EXPECT_EQ(alertMessage(), "");
    save();
    waitForSave(editor);
    const auto uploads = service_->requests("UploadImage");
    const auto saves = service_->requests("EditStore");
    ASSERT_EQ(uploads.size(), 2u);
    ASSERT_EQ(saves.size(), 2u);
    // Both uploads carry the same encoded picture.
    EXPECT_EQ(uploads[0].imgstream, uploads[1].imgstream);
    EXPECT_NE(dataOf(saves[0])["StoreLogo"], dataOf(saves[1])["StoreLogo"]);
    EXPECT_EQ(alertMessage(), "修改成功!");
    ASSERT_TRUE(driver->pressAlertButton(0));
    driver->settle();
    EXPECT_EQ(top(), opener);
    EXPECT_EQ(opener->stores, 1);
}

// A save needs a logo the service can take: a picked picture, or the current one when it can be read.
TEST_F(EditShopTest, NoLogoToUploadStopsTheSave) {
    // The table covers a logo address that cannot be fetched, no address at all, and no address
    // but a picked picture. Only the last one uploads and saves.
    const struct {
        const char* what;
        const char* logoPath;  // on the service's web host; "": the store has no logo address
        bool pick;
        const char* alert;
        size_t uploads;
    } cases[] = {
        {"logo cannot be fetched", "/images/nothing/here.png", false, "店铺头像读取失败，请重新选择头像!", 0},
        {"no logo at all", "", false, "请先选择店铺头像!", 0},
        {"no logo address but a picked picture", "", true, "修改成功!", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIAlertView::dismissAll();
        service_->clearRequests();
        // `*c.logoPath` is false for `""`, which gives the editor an empty logo address. Otherwise
        // the address is the web host followed by the path.
        auto editor = openEditor(*c.logoPath ? service_->webHost() + c.logoPath : std::string());
        if (c.pick) {
            pickPhoto(editor, 1);
        }
        save();
        waitForSave(editor);
        // `waitForSave` can return when nothing was fetched or sent, before the alert is up, so
        // the alert is waited for on its own.
        driver->runUntil([] { return UIAlertView::topAlert() != nullptr; }, 60);
        EXPECT_EQ(alertMessage(), c.alert);
        EXPECT_EQ(service_->requests("UploadImage").size(), c.uploads);
        EXPECT_EQ(service_->requests("EditStore").size(), c.uploads);
    }
}

// The sheet offers the camera only when the device has one, and the last button always cancels.
// Each case presses one button and checks which picker, if any, is presented.
TEST_F(EditShopTest, TheSourceSheetOffersWhatThePhoneHas) {
    const struct {
        bool camera;
        std::vector<std::string> buttons;
        long pressed;
        std::optional<UIImagePickerControllerSourceType> opened;
    } cases[] = {
        {true, {"本地相册", "相机", "取消"}, 1, UIImagePickerControllerSourceTypeCamera},
        {true, {"本地相册", "相机", "取消"}, 2, std::nullopt},
        {false, {"本地相册", "取消"}, 0, UIImagePickerControllerSourceTypePhotoLibrary},
        {false, {"本地相册", "取消"}, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.camera ? "camera " : "no camera ") + std::to_string(c.pressed));
        // The camera setting is changed before the editor opens, so each case's sheet is built
        // from it.
        Settings::shared().set("device.camera", c.camera);
        auto editor = openEditor(demoLogo());
        tapLogo();
        auto sheet = UIActionSheet::topSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title(), "请选择图片来源");
        std::vector<std::string> titles;
        // Collects the sheet's titles in button order for an exact comparison.
        for (long i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
        EXPECT_EQ(titles, c.buttons);
        ASSERT_TRUE(driver->pressAlertButton(c.pressed));
        driver->settle();
        auto picker = std::dynamic_pointer_cast<UIImagePickerController>(editor->presentedViewController());
        // A picker appears exactly when the case expects a source; the cancel cases expect none.
        EXPECT_EQ(picker != nullptr, c.opened.has_value());
        if (picker && c.opened) {
            EXPECT_EQ(picker->sourceType(), *c.opened);
        }
        if (picker) {
            // Cancels the picker so the next case's editor starts without one presented.
            picker->cancel();
            driver->advance(0.5);
        }
        // Clears any sheet still up before the next case taps a logo, since `tapLogo` skips the
        // tap while a sheet is showing.
        UIActionSheet::dismissAll();
    }
}

}  // namespace
