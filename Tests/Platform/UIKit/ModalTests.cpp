/*
 * Exercises alerts, action sheets, text input with the shared keyboard, the image picker and the
 * application's URL handling, all through the fixture's window. Small recorder classes play the
 * delegate or observer side and collect what they receive, and each test compares that record with
 * the expected order and values. The picture tests write files into a temporary directory and
 * point the device.photos_dir setting at it, so the picker's sample photos come from those files;
 * each resets the setting at the end. The last tests check that editing can be forced to end, and
 * that a window can go away while a field in it is editing.
 */
#include <gtest/gtest.h>

#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKitFixture.h"
#include "../../Support/PictureBombs.h"
#include "../../Support/TempDir.h"

#include <fstream>

namespace {

// One recorder serves both alert and sheet delegates. Entries carry the alert's tag, or the
// sheet's button title, together with the index, so a test can tell what was tapped.
class AlertLog : public NSObject, public UIAlertViewDelegate, public UIActionSheetDelegate {
public:
    std::vector<std::string> log;
    // The sheet's dismissal keeps its empty default.
    using UIActionSheetDelegate::didDismissWithButtonIndex;
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& a, long i) override {
        log.push_back("clicked " + std::to_string(a->tag()) + ":" + std::to_string(i));
    }
    void didDismissWithButtonIndex(const std::shared_ptr<UIAlertView>& a, long i) override {
        log.push_back("dismissed " + std::to_string(a->tag()) + ":" + std::to_string(i));
    }
    void clickedButtonAtIndex(const std::shared_ptr<UIActionSheet>& s, long i) override {
        log.push_back("sheet " + s->buttonTitleAtIndex(i) + ":" + std::to_string(i));
    }
};

TEST_F(UIKitTest, AlertButtonsReportTheirIndexToTheDelegate) {
    auto delegate = std::make_shared<AlertLog>();
    auto alert = std::make_shared<UIAlertView>("提示", "您的网络请求超时!", delegate, "取消", std::vector<std::string>{"确定", "重试"});
    alert->setTag(492);
    // The cancel title takes index 0 and the other titles follow in order from 1.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "重试");
    alert->show();
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    // show() puts the alert on the window, covering its whole bounds, so it sits over everything
    // behind it.
    EXPECT_EQ(alert->superview(), window);
    EXPECT_EQ(alert->frame(), window->bounds());
    // Three buttons stack, the cancel button last: tapping the middle one is index 2 ("重试").
    CGRect box = alert->boxFrame();
    // MaxY - 44 is the top of the cancel row; 22 further up is the middle of the row above it, if
    // rows are 44 points tall as this arithmetic takes them to be.
    window->tapAt(CGPointMake(CGRectGetMidX(box), CGRectGetMaxY(box) - 44 - 22));
    // The click is reported before the dismissal, both with the same index.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"clicked 492:2", "dismissed 492:2"}));
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(UIKitTest, TwoButtonAlertPutsCancelOnTheLeftAndBlocksTouchesBehind) {
    auto delegate = std::make_shared<AlertLog>();
    auto behind = std::make_shared<UIButton>(window->bounds());
    window->addSubview(behind);
    auto alert = std::make_shared<UIAlertView>("", "确定退出吗?", delegate, "取消", std::vector<std::string>{"确定"});
    alert->show();
    CGRect box = alert->boxFrame();
    // The box is centred in the 320x568 window, at (160, 284).
    EXPECT_NEAR(CGRectGetMidX(box), 160, 0.5);
    EXPECT_NEAR(CGRectGetMidY(box), 284, 0.5);
    EXPECT_EQ(window->hitTest(CGPointMake(5, 5), nullptr), alert);  // the dimmed layer takes the touch
    // Three quarters across and 10 points above the bottom hits the right-hand button. With cancel
    // on the left, that is index 1, from an alert whose tag is still 0.
    window->tapAt(CGPointMake(box.origin.x + box.size.width * 0.75, CGRectGetMaxY(box) - 10));
    EXPECT_EQ(delegate->log.front(), "clicked 0:1");
}

TEST_F(UIKitTest, AlertWithoutDelegateDismissesAndByIndexPressWorks) {
    auto alert = std::make_shared<UIAlertView>("提示", "请输入号码 !", nullptr, "OK");
    alert->show();
    // With no delegate the press still dismisses. topAlert reaches the alert through the visible
    // list, not through the local pointer.
    UIAlertView::topAlert()->pressButtonAtIndex(0);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

TEST_F(UIKitTest, ActionSheetIndexesDestructiveFirstAndCancelLast) {
    auto delegate = std::make_shared<AlertLog>();
    auto sheet = std::make_shared<UIActionSheet>("请选择图片来源", delegate, "取消", "", std::vector<std::string>{"本地相册", "相机"});
    // Two other buttons at 0 and 1 put cancel at 2; the empty destructive title adds no button.
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    auto logout = std::make_shared<UIActionSheet>("退出?", delegate, "取消", "退出登录");
    // A destructive button comes first, pushing cancel to 1.
    EXPECT_EQ(logout->destructiveButtonIndex(), 0);
    EXPECT_EQ(logout->cancelButtonIndex(), 1);
    auto host = std::make_shared<UIView>(CGRectMake(0, 64, 320, 455));
    window->addSubview(host);
    sheet->showInView(host);
    // Though shown in a host view, the sheet covers the whole window.
    EXPECT_EQ(sheet->frame(), window->bounds());
    EXPECT_EQ(UIActionSheet::topSheet(), sheet);
    // The cancel button sits at the bottom of the screen.
    window->tapAt(CGPointMake(160, 568 - 8 - 22));
    // y = 568 - 8 - 22 = 538 hits cancel, which reports its title and index 2.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"sheet 取消:2"}));
    EXPECT_TRUE(UIActionSheet::visibleSheets().empty());
}

// Keeps each keyboard notification it receives, in arrival order.
class KeyboardWatcher : public NSObject {
public:
    std::vector<NSNotification> notes;
    void onNote(const NSNotification& n) { notes.push_back(n); }
};

// Logs every delegate call; the change check refuses an edit that would leave more than maxLength
// UTF-16 units.
class FieldDelegate : public NSObject, public UITextFieldDelegate {
public:
    std::vector<std::string> log;
    size_t maxLength = 100;
    bool shouldChangeCharactersInRange(const std::shared_ptr<UITextField>& f, NSRange range, const std::string& s) override {
        log.push_back("change " + std::to_string(range.location) + "," + std::to_string(range.length) + " '" + s + "'");
        // The new length is the current units, minus the replaced units, plus the inserted ones.
        // For "13店" (3 units) with "88" at 3,0 that is 3 - 0 + 2 = 5, over a limit of 4.
        return utf16Length(f->text()) - range.length + utf16Length(s) <= maxLength;
    }
    void textFieldDidBeginEditing(const std::shared_ptr<UITextField>&) override { log.push_back("begin"); }
    void textFieldDidEndEditing(const std::shared_ptr<UITextField>&) override { log.push_back("end"); }
    bool textFieldShouldReturn(const std::shared_ptr<UITextField>& f) override {
        log.push_back("return");
        return f->resignFirstResponder();
    }
};

TEST_F(UIKitTest, KeyboardShowsWithATextFieldAndPostsItsFrame) {
    auto watcher = std::make_shared<KeyboardWatcher>();
    auto& center = NSNotificationCenter::defaultCenter();
    for (auto name : {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification, UIKeyboardWillHideNotification,
                      UIKeyboardDidHideNotification})
        center.addObserver(watcher, &KeyboardWatcher::onNote, name);
    auto a = std::make_shared<UITextField>(CGRectMake(10, 100, 200, 30));
    auto b = std::make_shared<UITextField>(CGRectMake(10, 140, 200, 30));
    window->addSubview(a);
    window->addSubview(b);

    // The point lies inside a's frame (x 10 to 210, y 100 to 130), so a becomes first responder
    // and the keyboard comes up.
    window->tapAt(CGPointMake(20, 110));
    EXPECT_TRUE(a->isFirstResponder());
    EXPECT_TRUE(UIKeyboard::shared().isVisible());
    // Only willShow is posted at once; didShow waits for the animation.
    ASSERT_EQ(watcher->notes.size(), 1u);
    const auto& info = watcher->notes[0].userInfo;
    // The end frame is the bottom 216 points of the window: 568 - 216 = 352.
    EXPECT_EQ(CGRectValue(info[UIKeyboardFrameEndUserInfoKey]), CGRectMake(0, 568 - 216, 320, 216));
    EXPECT_DOUBLE_EQ(info[UIKeyboardAnimationDurationUserInfoKey].get<double>(), 0.25);
    EXPECT_EQ(info[UIKeyboardAnimationCurveUserInfoKey].get<int>(), 7);
    EXPECT_EQ(UIKeyboard::shared().view()->superview(), window);
    // Advancing by the posted 0.25 s duration delivers didShow.
    advance(0.25);
    ASSERT_EQ(watcher->notes.size(), 2u);
    EXPECT_EQ(watcher->notes[1].name, UIKeyboardDidShowNotification);

    // Moving to the other field keeps the keyboard up: no hide in between.
    b->becomeFirstResponder();
    // Switching fields posts a fresh willShow, with no hide in between.
    EXPECT_FALSE(a->isFirstResponder());
    ASSERT_EQ(watcher->notes.size(), 3u);
    EXPECT_EQ(watcher->notes[2].name, UIKeyboardWillShowNotification);

    window->endEditing(true);
    EXPECT_FALSE(UIKeyboard::shared().isVisible());
    ASSERT_EQ(watcher->notes.size(), 4u);
    EXPECT_EQ(watcher->notes[3].name, UIKeyboardWillHideNotification);
    // willHide's end frame starts at y 568, just below the window.
    EXPECT_EQ(CGRectValue(watcher->notes[3].userInfo[UIKeyboardFrameEndUserInfoKey]).origin.y, 568);
    // Detaches the watcher from the shared center so later tests' notifications do not reach it.
    center.removeObserver(watcher.get());
}

TEST_F(UIKitTest, TypingGoesThroughTheDelegateInUtf16Ranges) {
    auto field = std::make_shared<UITextField>(CGRectMake(0, 0, 200, 30));
    auto delegate = std::make_shared<FieldDelegate>();
    delegate->maxLength = 4;
    field->setDelegate(delegate);
    window->addSubview(field);
    field->insertText("x");  // not editing: ignored
    EXPECT_EQ(field->text(), "");
    ASSERT_TRUE(field->becomeFirstResponder());
    field->insertText("13");
    field->insertText("店");
    field->insertText("88");  // would make 5 units: refused
    EXPECT_EQ(field->text(), "13店");
    field->deleteBackward();
    EXPECT_EQ(field->text(), "13");
    // The return key goes through textFieldShouldReturn, whose resign ends editing and produces
    // "end".
    UIKeyboard::shared().view()->pressKey("return");
    EXPECT_FALSE(field->isFirstResponder());
    // The ignored "x" never reaches the delegate. "88" is asked about and refused. Backspace asks
    // to replace the one unit at 2 with nothing.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"begin", "change 0,0 '13'", "change 2,0 '店'", "change 3,0 '88'",
                                                        "change 2,1 ''", "return", "end"}));
}

TEST_F(UIKitTest, SecureFieldShowsDotsAndEmptyFieldShowsPlaceholder) {
    auto field = std::make_shared<UITextField>(CGRectMake(0, 0, 200, 30));
    field->setPlaceholder("请输入密码");
    // An empty field shows its placeholder.
    EXPECT_EQ(field->visibleText(), "请输入密码");
    field->setSecureTextEntry(true);
    field->setText("ab密");
    EXPECT_EQ(field->displayedText(), "\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2");
}

class PickerDelegate : public NSObject, public UIImagePickerControllerDelegate {
public:
    // Holds the last info handed over; each pick replaces it.
    UIImagePickerMediaInfo info;
    int cancels = 0;
    void didFinishPickingMediaWithInfo(const std::shared_ptr<UIImagePickerController>&, const UIImagePickerMediaInfo& i) override {
        info = i;
    }
    void imagePickerControllerDidCancel(const std::shared_ptr<UIImagePickerController>&) override { ++cancels; }
};

TEST_F(UIKitTest, ImagePickerHandsOverTheOriginalAndTheSquareCrop) {
    auto picker = std::make_shared<UIImagePickerController>();
    auto delegate = std::make_shared<PickerDelegate>();
    picker->setDelegate(delegate);
    picker->setAllowsEditing(true);
    // A 30x20 picture at scale 1 with editing allowed yields the original and a square of the
    // shorter side, 20x20.
    picker->pickImage(UIImage::imageWithColor(UIColor::redColor(), {30, 20}, 1));
    ASSERT_TRUE(delegate->info.count(UIImagePickerControllerOriginalImage));
    ASSERT_TRUE(delegate->info.count(UIImagePickerControllerEditedImage));
    EXPECT_EQ(delegate->info[UIImagePickerControllerEditedImage]->size(), CGSizeMake(20, 20));
    picker->cancel();
    // cancel() reaches the delegate exactly once.
    EXPECT_EQ(delegate->cancels, 1);
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypePhotoLibrary));
}

// A picture over the decode limit is no picture, whether named, picked or given as bytes, and
// reading it leaves memory where it was.
TEST_F(UIKitTest, PicturesOverThePixelLimitGiveNothingWhereverTheyComeFrom) {
    TempDir photos("uikit-bombs");
    // The 1- and 2- file prefixes line up with the sample indexes 0 and 1 that the pickSamplePhoto
    // calls use below.
    const std::string bomb = picture_bombs::blankPng(16000, 16000), fine = picture_bombs::blankPng(64, 48);
    std::ofstream(photos.path() + "/1-bomb.png", std::ios::binary) << bomb;
    std::ofstream(photos.path() + "/2-fine.png", std::ios::binary) << fine;
    Settings::shared().set("device.photos_dir", photos.path());
    auto picker = std::make_shared<UIImagePickerController>();
    auto delegate = std::make_shared<PickerDelegate>();
    picker->setDelegate(delegate);

    // Peak memory growth is measured across every attempt on the oversized picture, and it must
    // stay under 16 MB.
    picture_bombs::PeakGrowth growth;
    EXPECT_EQ(UIImage::imageWithData(bomb), nullptr);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(photos.path() + "/1-bomb.png"), nullptr);
    EXPECT_EQ(UIImage::imageWithResourceFile(photos.path() + "/1-bomb.png", 2), nullptr);
    // A refused pick returns false and calls no delegate method.
    EXPECT_FALSE(picker->pickSamplePhoto(0));
    EXPECT_TRUE(delegate->info.empty());
    EXPECT_LT(growth.megabytes(), 16);

    EXPECT_TRUE(picker->pickSamplePhoto(1));
    ASSERT_TRUE(delegate->info.count(UIImagePickerControllerOriginalImage));
    EXPECT_EQ(delegate->info[UIImagePickerControllerOriginalImage]->size(), CGSizeMake(64, 48));
    auto named = UIImage::imageWithResourceFile(photos.path() + "/2-fine.png", 2);
    ASSERT_TRUE(named);
    EXPECT_TRUE(named->CGImage());
    // Clears the setting so later tests do not read this temporary directory.
    Settings::shared().set("device.photos_dir", nullptr);
}

// The square is the photo's middle, pixel for pixel, and outlives the photo it was cut from.
TEST_F(UIKitTest, ImagePickerSquareIsThePhotosMiddle) {
    // One wide shape and one tall, each with an odd difference so the offset rounds down. 31x20
    // gives side 20 at x (31 - 20) / 2 = 5. 12x27 gives side 12 at y (27 - 12) / 2 = 7.
    for (CGSize size : {CGSizeMake(31, 20), CGSizeMake(12, 27)}) {
        UIGraphicsBeginImageContextWithOptions(size, true, 1);
        for (int x = 0; x < size.width; ++x)
            for (int y = 0; y < size.height; ++y) {
                // Each pixel's colour depends on its x and y, so a crop from the wrong offset
                // would not match.
                UIGraphicsGetCurrentContext()->setFillColor({x / size.width, y / size.height, 0.5, 1});
                UIGraphicsGetCurrentContext()->fillRect(CGRectMake(x, y, 1, 1));
            }
        auto photo = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        auto picker = std::make_shared<UIImagePickerController>();
        auto delegate = std::make_shared<PickerDelegate>();
        picker->setDelegate(delegate);
        picker->setAllowsEditing(true);
        picker->pickImage(photo);
        ASSERT_TRUE(delegate->info.count(UIImagePickerControllerEditedImage));
        const int side = static_cast<int>(std::min(size.width, size.height));
        const int x0 = (static_cast<int>(size.width) - side) / 2, y0 = (static_cast<int>(size.height) - side) / 2;
        // The expected square is cut while the photo still exists.
        const auto expected = photo->CGImage()->crop(x0, y0, side, side);
        // Drops every other reference to the photo, so the square must stand on its own.
        delegate->info.erase(UIImagePickerControllerOriginalImage);
        photo.reset();
        const auto square = delegate->info[UIImagePickerControllerEditedImage]->CGImage();
        ASSERT_EQ(square->width(), side);
        ASSERT_EQ(square->height(), side);
        // Equal PNG encodings mean equal pixels.
        EXPECT_EQ(square->encodePNG(), expected->encodePNG());
    }
}

// A JPEG photo is handed on as its bytes: neither the photo nor its square is decoded whole by
// picking it, and the square is still the photo's middle.
TEST_F(UIKitTest, ImagePickerKeepsAPickedJpegAsItsBytes) {
    TempDir photos("uikit-jpeg");
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(90, 60), true, 1);
    for (int x = 0; x < 90; x += 3) {
        UIGraphicsGetCurrentContext()->setFillColor({x / 90.0, 0.3, 1 - x / 90.0, 1});
        // Three-wide stripes whose start row changes with x, so the content differs across the
        // image.
        UIGraphicsGetCurrentContext()->fillRect(CGRectMake(x, x % 60, 3, 60 - x % 60));
    }
    const std::string jpeg = UIGraphicsGetImageFromCurrentImageContext()->CGImage()->encodeJPEG(0.9);
    UIGraphicsEndImageContext();
    std::ofstream(photos.path() + "/1-photo.jpg", std::ios::binary) << jpeg;
    Settings::shared().set("device.photos_dir", photos.path());
    auto picker = std::make_shared<UIImagePickerController>();
    auto delegate = std::make_shared<PickerDelegate>();
    picker->setDelegate(delegate);
    picker->setAllowsEditing(true);
    ASSERT_TRUE(picker->pickSamplePhoto(0));
    ASSERT_TRUE(delegate->info.count(UIImagePickerControllerOriginalImage));
    ASSERT_TRUE(delegate->info.count(UIImagePickerControllerEditedImage));
    const auto original = delegate->info[UIImagePickerControllerOriginalImage]->CGImage();
    const auto square = delegate->info[UIImagePickerControllerEditedImage]->CGImage();
    // Neither picked image holds decoded pixels, yet the square still reports its size.
    EXPECT_FALSE(original->hasPixels());
    EXPECT_FALSE(square->hasPixels());
    // 90x60 gives side 60 and an x offset of (90 - 60) / 2 = 15.
    ASSERT_EQ(square->width(), 60);
    ASSERT_EQ(square->height(), 60);
    // Encoding the square gives the same pixels as cropping the fully decoded JPEG at (15, 0).
    EXPECT_EQ(square->encodePNG(), CGImage::decode(jpeg)->crop(15, 0, 60, 60)->encodePNG());
    Settings::shared().set("device.photos_dir", nullptr);
}

// Remembers the last URL and source handed in, and accepts every one.
class OpenURLDelegate : public UIApplicationDelegate {
public:
    std::string url, source;
    bool openURL(UIApplication&, const std::string& u, const std::string& s, const Json&) override {
        url = u;
        source = s;
        return true;
    }
};

TEST_F(UIKitTest, ApplicationRecordsOpenedURLsAndHandsIncomingOnesToItsDelegate) {
    auto& app = UIApplication::sharedApplication();
    EXPECT_TRUE(app.openURL("tel://4008001234"));
    // Outgoing URLs are only recorded, in order.
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"tel://4008001234"}));
    EXPECT_TRUE(app.canOpenURL("http://x"));
    // http is accepted, but another scheme is refused until setCanOpenScheme allows it.
    EXPECT_FALSE(app.canOpenURL("weixin://"));
    app.setCanOpenScheme("weixin", true);
    EXPECT_TRUE(app.canOpenURL("weixin://"));
    EXPECT_FALSE(app.deliverOpenURL("wx123://pay"));  // no delegate
    auto delegate = std::make_shared<OpenURLDelegate>();
    app.setDelegate(delegate);
    // With a delegate set, the incoming URL and its source are passed through unchanged.
    EXPECT_TRUE(app.deliverOpenURL("wx123://pay/?ret=0", "com.tencent.xin"));
    EXPECT_EQ(delegate->url, "wx123://pay/?ret=0");
    EXPECT_EQ(delegate->source, "com.tencent.xin");
    EXPECT_EQ(app.keyWindow(), window);
}

}  // namespace

namespace {

// Refuses every request to end editing.
class StubbornDelegate : public NSObject, public UITextFieldDelegate {
public:
    bool textFieldShouldEndEditing(const std::shared_ptr<UITextField>&) override { return false; }
};

TEST_F(UIKitTest, EndEditingForcesAFieldWhoseDelegateRefusesToEnd) {
    auto field = std::make_shared<UITextField>(CGRectMake(0, 0, 100, 30));
    auto delegate = std::make_shared<StubbornDelegate>();
    field->setDelegate(delegate);
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Without force the refusal stands: endEditing returns false and the field keeps focus.
    EXPECT_FALSE(window->endEditing(false));
    EXPECT_TRUE(field->isFirstResponder());
    // Forcing ends editing regardless and takes the keyboard down.
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(UIKeyboard::shared().isVisible());
}

// A target whose action runs whatever function the current case puts in run.
struct BeginAction : NSObject {
    std::function<void()> run;
    void fire() { run(); }
};

// An editing-did-begin action that takes the focus away again (a field that only leads to another
// screen) leaves no keyboard up; one that hands it to another field keeps it.
TEST_F(UIKitTest, AFieldThatGivesUpEditingAsItBeginsTakesTheKeyboardAlong) {
    auto leading = std::make_shared<UITextField>(CGRectMake(10, 100, 200, 30));
    auto other = std::make_shared<UITextField>(CGRectMake(10, 140, 200, 30));
    window->addSubview(leading);
    window->addSubview(other);
    struct Case {
        const char* what;
        std::function<void()> onBegin;
        bool keyboard;
    };
    const Case cases[] = {
        {"resigns", [&] { leading->resignFirstResponder(); }, false},
        {"window ends editing", [&] { window->endEditing(true); }, false},
        {"hands over", [&] { other->becomeFirstResponder(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with nothing editing, so the tap begins a fresh edit.
        window->endEditing(true);
        auto action = std::make_shared<BeginAction>();
        action->run = c.onBegin;
        leading->addTarget(action, &BeginAction::fire, UIControlEventEditingDidBegin);
        window->tapAt(CGPointMake(20, 110));
        EXPECT_FALSE(leading->isFirstResponder());
        EXPECT_EQ(other->isFirstResponder(), c.keyboard);
        EXPECT_EQ(UIKeyboard::shared().isVisible(), c.keyboard);
        // Removing this case's action keeps it from firing on the next case's tap.
        leading->removeTarget(action.get(), UIControlEventEditingDidBegin);
    }
}

}  // namespace

// Builds its own window instead of the fixture's, so the window can be destroyed inside the test.
TEST(UIWindowLifetime, AWindowGoingAwayWithAFieldBeingEditedReleasesItCleanly) {
    // The field gives up its first-responder status while the window is still whole; the keyboard
    // goes and the field, which outlives the window, no longer points at it.
    auto field = std::make_shared<UITextField>(CGRectMake(10, 100, 200, 30));
    {
        auto w = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
        auto container = std::make_shared<UIView>(CGRectMake(0, 0, 320, 568));
        w->addSubview(container);
        container->addSubview(field);
        w->makeKeyAndVisible();
        // The field is editing inside a container in the key window when the scope ends.
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_TRUE(UIKeyboard::shared().isVisible());
    }
    // Once the window is released, the field is neither first responder nor attached to any
    // window.
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->window(), nullptr);
    field->setNeedsLayout();  // must not reach the window that has gone
}
