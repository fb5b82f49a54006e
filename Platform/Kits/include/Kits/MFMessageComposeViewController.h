#pragma once
#include <memory>
#include <string>
#include <vector>
#include "UIKit/UIViewController.h"

class UIButton;
class UILabel;

enum MessageComposeResult {
    MessageComposeResultCancelled = 0,
    MessageComposeResultSent = 1,
    MessageComposeResultFailed = 2,
};

class MFMessageComposeViewController;

class MFMessageComposeViewControllerDelegate {
public:
    virtual ~MFMessageComposeViewControllerDelegate() = default;
    // The delegate dismisses the composer.
    virtual void didFinishWithResult(const std::shared_ptr<MFMessageComposeViewController>& controller,
                                     MessageComposeResult result) = 0;
};

// Text-message composer stand-in: shows the recipients and the body with Send and Cancel.
// Send reports the result a test, the window host or the tour chose (sent unless set).
class MFMessageComposeViewController : public UIViewController {
public:
    MFMessageComposeViewController() = default;

    static bool canSendText();
    static void setCanSendText(bool can);
    // What Send reports from now on: MessageComposeResultSent or MessageComposeResultFailed.
    static void setSendResult(MessageComposeResult result);
    struct Message {
        std::vector<std::string> recipients;
        std::string body;
    };
    static const std::vector<Message>& sentMessages();
    static void reset();

    const std::vector<std::string>& recipients() const { return recipients_; }
    void setRecipients(const std::vector<std::string>& r);
    const std::string& body() const { return body_; }
    void setBody(const std::string& b);
    // Held weakly.
    void setMessageComposeDelegate(const std::shared_ptr<MFMessageComposeViewControllerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<MFMessageComposeViewControllerDelegate> messageComposeDelegate() const { return delegate_.lock(); }

    void loadView() override;
    // The Send and Cancel buttons (also tapped by tests and hosts).
    void send();
    void cancel();
    // Ends the composer with a result; later calls do nothing.
    void finishWithResult(MessageComposeResult result);
    bool isFinished() const { return finished_; }

    std::shared_ptr<UIButton> sendButton() const { return sendButton_; }
    std::shared_ptr<UIButton> cancelButton() const { return cancelButton_; }

private:
    void refresh();
    std::vector<std::string> recipients_;
    std::string body_;
    std::weak_ptr<MFMessageComposeViewControllerDelegate> delegate_;
    std::shared_ptr<UIButton> sendButton_, cancelButton_;
    std::shared_ptr<UILabel> recipientsLabel_, bodyLabel_;
    bool finished_ = false;
};
