/*
 * Drives the on-screen parts of sharing through a test window. These are the edit view that
 * SocialSharing places over the window before a post, and the text-message composer presented from
 * a view controller. Views are found by their visible text with a depth-first search and tapped at
 * the centre of their frame in window coordinates. A test therefore reaches only what a person
 * could read and touch. Outcomes are chosen beforehand, and the tests check that exactly one
 * result reaches the callback or delegate and that the view leaves the screen afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include "Kits/MFMessageComposeViewController.h"
#include "Kits/SocialSharing.h"
#include "KitsTestSupport.h"
#include "UIKit/UIButton.h"

namespace {

// Depth-first search by the text a person sees.
std::shared_ptr<UIView> findText(const std::shared_ptr<UIView>& root, const std::string& text) {
    // Returns the first match in pre-order, so a parent whose text matches wins over its children;
    // a null root yields null.
    if (!root) return nullptr;
    if (root->visibleText() == text) return root;
    for (const auto& v : root->subviews())
        if (auto hit = findText(v, text)) return hit;
    return nullptr;
}

void tapView(UIWindow& window, const std::shared_ptr<UIView>& view) {
    // Converting to nullptr gives the rect in window coordinates, which tapAt expects; the tap
    // lands on the rect's centre point.
    CGRect r = view->convertRect(view->bounds(), nullptr);
    window.tapAt(CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2));
}

// Builds on the window from KitsWindowTest, adding a freshly started SocialSharing with only
// Tencent Weibo and Renren connected.
class ShareEditViewTest : public KitsWindowTest {
protected:
    void SetUp() override {
        KitsWindowTest::SetUp();
        SocialSharing::reset();
        SocialSharing::start("a8e0b5d3f7c9");
        SocialSharing::connect(SharePlatform::TencentWeibo, {{"appKey", "5936041827"}, {"appSecret", "s"}, {"redirectUri", "http://t.qq.local/app"}});
        SocialSharing::connect(SharePlatform::Renren, {{"appId", "518460"}, {"appKey", "k"}, {"appSecret", "s"}});
    }
    void TearDown() override {
        SocialSharing::reset();
        KitsWindowTest::TearDown();
    }
    // Opens the edit view for one platform, with news content and simple edit options titled
    // "内容分享". Only reports with end set are kept in finals, so the begin report is dropped.
    void open(SharePlatform type) {
        auto content = SocialSharing::makeContent("欢迎光临小店\nhttp://127.0.0.1:8080/plumetshop/7.html", "欢迎光临小店", nullptr,
                                         "欢迎光临小店", "http://127.0.0.1:8080/plumetshop/7.html", "", ShareMedia::News);
        SocialSharing::postWithEditView(type, content, SocialSharing::simpleEditOptions("内容分享"),
                                        [this](SharePlatform t, ShareState s, const std::shared_ptr<SharePostInfo>&,
                                               const std::shared_ptr<ShareError>&, bool end) {
                                            if (end) finals.push_back({t, s});
                                        });
    }
    std::vector<std::pair<SharePlatform, ShareState>> finals;
};

// The send button yields the chosen outcome, while the cancel button yields Cancelled whatever was
// chosen. While the view is open it is a child of the window, shows the title and the content
// text, and the post is recorded as Begun. After the tap the view leaves the window, and a drain
// delivers one final report with route EditView.
TEST_F(ShareEditViewTest, EditViewShowsThePostOverTheWindowUntilSendOrCancel) {
    struct Case {
        const char* button;
        ShareState chosen;
        ShareState expected;
    } cases[] = {{"发送", ShareState::Succeeded, ShareState::Succeeded},
                 {"发送", ShareState::Failed, ShareState::Failed},
                 {"取消", ShareState::Succeeded, ShareState::Cancelled}};
    for (const auto& c : cases) {
        finals.clear();
        SocialSharing::setOutcome(SharePlatform::TencentWeibo, c.chosen);
        open(SharePlatform::TencentWeibo);
        auto view = SocialSharing::editView();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->superview(), window);
        EXPECT_TRUE(findText(view, "内容分享"));
        EXPECT_TRUE(findText(view, "欢迎光临小店\nhttp://127.0.0.1:8080/plumetshop/7.html"));
        EXPECT_EQ(SocialSharing::posts().back().outcome, ShareState::Begun);
        // Draining while the view is open shows that the post waits for a button tap, not for the
        // run loop.
        NSRunLoop::mainRunLoop().drain();
        EXPECT_TRUE(finals.empty()) << "nothing is posted while the view is open";

        auto button = findText(view, c.button);
        ASSERT_TRUE(button) << c.button;
        tapView(*window, button);
        EXPECT_EQ(view->superview(), nullptr);
        EXPECT_EQ(SocialSharing::editView(), nullptr);
        NSRunLoop::mainRunLoop().drain();
        ASSERT_EQ(finals.size(), 1u);
        EXPECT_EQ(finals[0].first, SharePlatform::TencentWeibo);
        EXPECT_EQ(finals[0].second, c.expected);
        EXPECT_EQ(SocialSharing::posts().back().outcome, c.expected);
        EXPECT_EQ(SocialSharing::posts().back().route, ShareRoute::EditView);
    }
}

// Opening a second edit view removes the first from the window and reports Cancelled for the first
// platform. The second view stays current, and its report is not yet final.
TEST_F(ShareEditViewTest, SecondEditViewCancelsTheFirst) {
    open(SharePlatform::TencentWeibo);
    auto first = SocialSharing::editView();
    open(SharePlatform::Renren);
    EXPECT_EQ(first->superview(), nullptr);
    NSRunLoop::mainRunLoop().drain();
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0], std::make_pair(SharePlatform::TencentWeibo, ShareState::Cancelled));
    EXPECT_TRUE(SocialSharing::editView());
}

// The window is hidden, the application reset and the fixture's pointer dropped, leaving nowhere
// to show the view. No edit view is created, and the single final report is Failed.
TEST_F(ShareEditViewTest, NoWindowMeansTheEditViewFails) {
    window->setHidden(true);
    UIApplication::sharedApplication().reset();
    window.reset();
    open(SharePlatform::Renren);
    EXPECT_EQ(SocialSharing::editView(), nullptr);
    NSRunLoop::mainRunLoop().drain();
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].second, ShareState::Failed);
}

// Records each result and dismisses the composer itself; the test later relies on this to see
// presentedViewController become null.
struct ComposerDelegate : MFMessageComposeViewControllerDelegate {
    std::vector<MessageComposeResult> results;
    void didFinishWithResult(const std::shared_ptr<MFMessageComposeViewController>& controller,
                             MessageComposeResult result) override {
        results.push_back(result);
        controller->dismissViewControllerAnimated(true);
    }
};

struct Screen : UIViewController {};

class ComposerTest : public KitsWindowTest {
protected:
    void SetUp() override {
        KitsWindowTest::SetUp();
        MFMessageComposeViewController::reset();
        window->setRootViewController(screen);
    }
    void TearDown() override {
        MFMessageComposeViewController::reset();
        KitsWindowTest::TearDown();
    }
    // Presents a composer with one recipient and a body. It then advances the run loop by 1 so the
    // animated presentation completes before the view is checked for being on screen.
    std::shared_ptr<MFMessageComposeViewController> present() {
        auto composer = std::make_shared<MFMessageComposeViewController>();
        composer->setRecipients({"13800138000"});
        composer->setBody("小店新品\nhttp://127.0.0.1:8080/p/1.html\n");
        composer->setMessageComposeDelegate(delegate);
        screen->presentViewController(composer, true);
        NSRunLoop::mainRunLoop().advance(1);
        return composer;
    }
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    std::shared_ptr<ComposerDelegate> delegate = std::make_shared<ComposerDelegate>();
};

// Unlike the edit view, the composer delivers its result to the delegate synchronously on the tap,
// with no drain. A message is recorded as sent only when the chosen result is Sent; a failed send
// or a cancel records none. The final advance lets the animated dismissal finish before
// presentedViewController is checked.
TEST_F(ComposerTest, ResultChosenForSendOrCancelReachesTheDelegate) {
    struct Case {
        const char* button;
        MessageComposeResult chosen;
        MessageComposeResult expected;
        size_t sent;
    } cases[] = {{"发送", MessageComposeResultSent, MessageComposeResultSent, 1},
                 {"发送", MessageComposeResultFailed, MessageComposeResultFailed, 0},
                 {"取消", MessageComposeResultSent, MessageComposeResultCancelled, 0}};
    for (const auto& c : cases) {
        // Resetting per case empties sentMessages, so the count checked below covers only this
        // case.
        MFMessageComposeViewController::reset();
        delegate->results.clear();
        MFMessageComposeViewController::setSendResult(c.chosen);
        auto composer = present();
        EXPECT_TRUE(composer->view()->isVisibleOnScreen());
        EXPECT_TRUE(findText(composer->view(), "收件人: 13800138000"));
        EXPECT_TRUE(findText(composer->view(), "小店新品\nhttp://127.0.0.1:8080/p/1.html\n"));
        auto button = findText(composer->view(), c.button);
        ASSERT_TRUE(button);
        tapView(*window, button);
        ASSERT_EQ(delegate->results.size(), 1u) << c.button;
        EXPECT_EQ(delegate->results[0], c.expected);
        ASSERT_EQ(MFMessageComposeViewController::sentMessages().size(), c.sent);
        if (c.sent) {
            EXPECT_EQ(MFMessageComposeViewController::sentMessages()[0].recipients[0], "13800138000");
        }
        NSRunLoop::mainRunLoop().advance(1);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
}

// After the first result, later send, cancel or finishWithResult calls are ignored, so the
// delegate sees only Sent.
TEST_F(ComposerTest, ComposerFinishesOnce) {
    auto composer = present();
    composer->send();
    composer->cancel();
    composer->finishWithResult(MessageComposeResultFailed);
    EXPECT_EQ(delegate->results, (std::vector<MessageComposeResult>{MessageComposeResultSent}));
}

// canSendText defaults to true. Once it is false, send reports Failed and records no message, even
// though the composer was presented.
TEST_F(ComposerTest, CanSendTextIsSettable) {
    EXPECT_TRUE(MFMessageComposeViewController::canSendText());
    MFMessageComposeViewController::setCanSendText(false);
    EXPECT_FALSE(MFMessageComposeViewController::canSendText());
    auto composer = present();
    composer->send();
    EXPECT_EQ(delegate->results, (std::vector<MessageComposeResult>{MessageComposeResultFailed}));
    EXPECT_TRUE(MFMessageComposeViewController::sentMessages().empty());
}

}  // namespace
