/*
 * Shows an HTML page as native labels in a scroll view. loadRequest, navigate and reload go
 * through startNavigation, where the delegate can veto a load and only http and https addresses
 * are fetched. send runs an HTTPExchange and answered follows redirects itself, then either
 * replaces the whole page through showPage or refills one frame. readHTML parses the body with
 * libxml's forgiving HTML parser and PageReader flattens the tree into blocks of styled runs, with
 * each iframe kept as a placeholder block that indexes frames_. Each place (main page or frame
 * slot) holds one live exchange, and a completion for any other exchange is dropped.
 */
#include "UIKit/UIWebView.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITapGestureRecognizer.h"

// Domain of every NetError built by webError, so a delegate can tell errors raised here from
// others by domain.
const char* const UIWebViewErrorDomain = "UIWebViewErrorDomain";

namespace {

// Inset around the content and inside each frame box, in points.
constexpr CGFloat kMargin = 8;
// Vertical space added after each laid-out block and frame box.
constexpr CGFloat kBlockGap = 8;
// Size of ordinary text; headings replace it while their content is read.
constexpr CGFloat kBodyFontSize = 15;
// Redirect hops followed for one navigation before it fails with UIWebViewErrorTooManyRedirects.
constexpr int kMaxRedirects = 20;

// A link of the page: a label that knows where it goes.
class UIWebViewLink : public UILabel {
public:
    // Target as written in the page or made by detect, resolved against a base only when tapped.
    std::string href;
    // Index into frames_ of the frame whose blocks made this label, or -1 for the main page;
    // linkTapped uses it to choose the base URL and where the load goes.
    int frame = -1;
};

std::string lower(std::string s) {
    // tolower is fed an unsigned char because a negative char value would be undefined for it;
    // only ASCII letters change.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Searches a lowered copy so "Charset=" also matches, but cuts the value from the original so its
// case is kept. For `text/html; Charset="UTF-8"; x` the tail `"UTF-8"; x` is cut at ';' to
// `"UTF-8"`, and the quotes are removed to give UTF-8. An empty result makes readHTML pass no
// encoding to libxml.
std::string charsetOf(const std::string& contentType) {
    const std::string l = lower(contentType);
    auto pos = l.find("charset=");
    if (pos == std::string::npos) return "";
    std::string cs = contentType.substr(pos + 8);
    cs = cs.substr(0, cs.find_first_of("; \t"));
    cs.erase(std::remove(cs.begin(), cs.end(), '"'), cs.end());
    return cs;
}

NetError webError(UIWebViewErrorCode code, const std::string& text) {
    NetError e;
    e.domain = UIWebViewErrorDomain;
    e.code = code;
    e.userInfo = Json{{"NSLocalizedDescription", text}};
    return e;
}

// Only these two schemes are fetched here; startNavigation hands any other scheme to UIApplication
// or fails it.
bool loadable(const std::shared_ptr<NSURL>& url) { return url && (url->scheme() == "http" || url->scheme() == "https"); }

// Elements that close the current block before and after their content. The static set is built on
// the first call.
const std::set<std::string>& blockElements() {
    static const std::set<std::string> names = {
        "address", "article", "aside", "blockquote", "body", "center", "dd", "div", "dl", "dt", "fieldset", "footer",
        "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li", "main", "nav", "ol", "p", "pre",
        "section", "table", "tr", "ul"};
    return names;
}

// Elements whose content is never shown: scripts, styles, the head, form controls and pictures.
const std::set<std::string>& hiddenElements() {
    static const std::set<std::string> names = {"script", "style", "noscript", "template", "input", "select",
                                                "textarea", "button", "img", "object", "embed", "svg", "video",
                                                "audio", "canvas", "option"};
    return names;
}

// xmlGetProp returns a buffer the caller owns, so it is copied and freed. A missing attribute and
// an empty one both give "", which is why walk asks xmlHasProp before using href.
std::string attribute(xmlNodePtr node, const char* name) {
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// Collapses white space as a page does: runs of it become one blank.
std::string collapse(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
            space = true;
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    if (space) out += ' ';
    return out;
}

// The document read into blocks of runs.
struct PageReader {
    PageReader(std::vector<UIWebView::Block>& b, std::vector<std::string>& f) : blocks(b), frames(f) {}
    // References to the caller's output; the reader only appends to them.
    std::vector<UIWebView::Block>& blocks;
    std::vector<std::string>& frames;
    std::string title;
    // Block being filled; endBlock moves it out when non-empty and starts a fresh one.
    UIWebView::Block current;
    std::string href;
    bool bold = false;
    CGFloat fontSize = kBodyFontSize;

    // Only runs without a link are trimmed, so a link at a block edge keeps its blanks. A run that
    // is all blanks becomes empty through npos: erase(0, npos) clears it, and npos + 1 wraps to 0
    // for the back. It is then removed and the next run is tried. For example, [" ", "Hi "]
    // becomes ["Hi"].
    void endBlock() {
        // Blanks at the edges of a block are not shown.
        while (!current.runs.empty() && current.runs.front().href.empty()) {
            auto& t = current.runs.front().text;
            t.erase(0, t.find_first_not_of(' '));
            if (!t.empty()) break;
            current.runs.erase(current.runs.begin());
        }
        while (!current.runs.empty() && current.runs.back().href.empty()) {
            auto& t = current.runs.back().text;
            t.erase(t.find_last_not_of(' ') + 1);
            if (!t.empty()) break;
            current.runs.pop_back();
        }
        if (!current.runs.empty()) blocks.push_back(std::move(current));
        // Resets the moved-from block so the next block starts with no runs.
        current = {};
    }

    // Text with the same link, weight and size as the last run is appended to it, so runs only
    // split where the style changes. A lone blank is dropped at the start of a block, and also
    // when the last run already ends in one.
    void text(const std::string& raw) {
        std::string t = collapse(raw);
        if (t.empty()) return;
        if (current.runs.empty() && t == " ") return;
        auto& runs = current.runs;
        if (!runs.empty() && runs.back().href == href && runs.back().bold == bold && runs.back().fontSize == fontSize) {
            if (!(t == " " && !runs.back().text.empty() && runs.back().text.back() == ' ')) runs.back().text += t;
            return;
        }
        runs.push_back({t, href, bold, fontSize});
    }

    // Visits node and its following siblings, recursing into children. Text nodes become runs, and
    // elements change style or break blocks.
    void walk(xmlNodePtr node) {
        for (xmlNodePtr n = node; n; n = n->next) {
            if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
                if (n->content) text(reinterpret_cast<const char*>(n->content));
                continue;
            }
            if (n->type != XML_ELEMENT_NODE) continue;
            const std::string name = lower(reinterpret_cast<const char*>(n->name));
            // The title is read from the element's whole content and never walked, so it produces
            // no runs.
            if (name == "title") {
                xmlChar* c = xmlNodeGetContent(n);
                if (c) {
                    title = collapse(reinterpret_cast<const char*>(c));
                    title.erase(0, title.find_first_not_of(' '));
                    title.erase(title.find_last_not_of(' ') + 1);
                    xmlFree(c);
                }
                continue;
            }
            // The subtree of a hidden element is skipped entirely, including any text inside it.
            if (hiddenElements().count(name)) continue;
            if (name == "br") {
                endBlock();
                continue;
            }
            // The current text is closed first so the frame sits in its own empty block. box.frame
            // is taken before the push, so it equals the position of this src in frames.
            if (name == "iframe") {
                endBlock();
                UIWebView::Block box;
                box.frame = static_cast<int>(frames.size());
                frames.push_back(attribute(n, "src"));
                blocks.push_back(std::move(box));
                continue;
            }
            const bool block = blockElements().count(name) > 0;
            const bool heading = name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
            if (block) endBlock();
            const std::string savedHref = href;
            const bool savedBold = bold;
            const CGFloat savedSize = fontSize;
            // An anchor without href leaves the inherited link in force.
            if (name == "a" && xmlHasProp(n, reinterpret_cast<const xmlChar*>("href"))) href = attribute(n, "href");
            if (name == "b" || name == "strong" || name == "th" || heading) bold = true;
            // h1 through h3 get 22, 20 and 18 points, and h4 through h6 get 16.
            if (heading) fontSize = name[1] == '1' ? 22 : name[1] == '2' ? 20 : name[1] == '3' ? 18 : 16;
            if (name == "li") text("• ");
            walk(n->children);
            // Table cells get a trailing blank so adjacent cells in a row do not run together.
            if (name == "td" || name == "th") text(" ");
            href = savedHref;
            bold = savedBold;
            fontSize = savedSize;
            if (block) endBlock();
        }
    }
};

// The page's own links stay; telephone numbers and addresses written out in its text become links.
void detect(std::vector<UIWebView::Block>& blocks, unsigned types) {
    if (!(types & (UIDataDetectorTypePhoneNumber | UIDataDetectorTypeLink))) return;
    static const std::regex phone(R"((\+?\d{2,4}[- ]?)?\d{3,4}[- ]?\d{4}\b)");
    static const std::regex link(R"(https?://[A-Za-z0-9._~:/?#\[\]@!$&'()*+,;=%-]+)");
    for (auto& block : blocks) {
        std::vector<UIWebView::Run> out;
        for (auto& run : block.runs) {
            if (!run.href.empty()) {
                out.push_back(run);
                continue;
            }
            std::string rest = run.text;
            while (!rest.empty()) {
                std::smatch best;
                bool found = false;
                bool isPhone = false;
                std::smatch m;
                if ((types & UIDataDetectorTypeLink) && std::regex_search(rest, m, link)) {
                    best = m;
                    found = true;
                }
                if ((types & UIDataDetectorTypePhoneNumber) && std::regex_search(rest, m, phone) &&
                    (!found || m.position(0) < best.position(0))) {
                    // Digits glued to letters or other digits are not a number of their own.
                    const auto at = static_cast<size_t>(m.position(0));
                    const bool glued = at > 0 && std::isalnum(static_cast<unsigned char>(rest[at - 1]));
                    if (!glued) {
                        best = m;
                        found = true;
                        isPhone = true;
                    }
                }
                if (!found) break;
                const auto at = static_cast<size_t>(best.position(0));
                const std::string matched = best.str(0);
                if (at > 0) out.push_back({rest.substr(0, at), "", run.bold, run.fontSize});
                std::string target = matched;
                // A phone target keeps only digits and '+', dropping blanks and dashes.
                if (isPhone) {
                    target = "tel:";
                    for (char c : matched)
                        if (std::isdigit(static_cast<unsigned char>(c)) || c == '+') target += c;
                }
                out.push_back({matched, target, run.bold, run.fontSize});
                rest = rest.substr(at + matched.size());
            }
            if (!rest.empty()) out.push_back({rest, "", run.bold, run.fontSize});
        }
        block.runs = std::move(out);
    }
}

// Parses with recovery and without network access, so broken markup still yields a tree and the
// parser fetches nothing. url is the document's base. If parsing fails, the outputs are left as
// they were. readHTML appends to blocks rather than replacing them, so callers clear it first.
void readHTML(const std::string& html, const std::string& url, const std::string& charset,
              std::vector<UIWebView::Block>& blocks, std::vector<std::string>& frames, std::string& title,
              unsigned detectorTypes) {
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), url.c_str(),
                                    charset.empty() ? nullptr : charset.c_str(),
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!doc) return;
    PageReader reader(blocks, frames);
    reader.walk(xmlDocGetRootElement(doc));
    // Flushes the text that follows the last block element.
    reader.endBlock();
    title = reader.title;
    xmlFreeDoc(doc);
    // Runs after the doc is freed because it only needs the copied runs.
    detect(blocks, detectorTypes);
}

}  // namespace

// The scroll view fills the bounds and resizes with them, so layoutSubviews only has to react to
// width changes.
UIWebView::UIWebView(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::whiteColor());
    setOpaque(true);
    scrollView_ = std::make_shared<UIScrollView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scrollView_->setBackgroundColor(UIColor::whiteColor());
    scrollView_->setAlwaysBounceVertical(true);
    addSubview(scrollView_);
}

// Cancels every live exchange on destruction; completion blocks hold only weak pointers, so none
// can reach this view afterwards.
UIWebView::~UIWebView() {
    if (mainExchange_) mainExchange_->clearDelegatesAndCancel();
    for (auto& f : frames_)
        if (f.exchange) f.exchange->clearDelegatesAndCancel();
}

// Works on a copy so the caller's request is not changed. Setting mainDocumentURL to its own URL
// and passing -1 marks this as a main-page load.
void UIWebView::loadRequest(const std::shared_ptr<NSURLRequest>& request) {
    if (!request) return;
    auto main = request->mutableCopy();
    main->setMainDocumentURL(request->URL());
    startNavigation(main, UIWebViewNavigationTypeOther, -1);
}

// Repeats the request of the page currently shown. Before any page has been shown, it does
// nothing.
void UIWebView::reload() {
    if (!shownRequest_) return;
    startNavigation(shownRequest_->mutableCopy(), UIWebViewNavigationTypeReload, -1);
}

// Cancels and forgets every exchange, so isLoading is false afterwards. showPage calls this before
// replacing the page.
void UIWebView::stopLoading() {
    if (mainExchange_) mainExchange_->clearDelegatesAndCancel();
    mainExchange_.reset();
    for (auto& f : frames_) {
        if (f.exchange) f.exchange->clearDelegatesAndCancel();
        f.exchange.reset();
    }
}

bool UIWebView::isLoading() const {
    if (mainExchange_) return true;
    return std::any_of(frames_.begin(), frames_.end(), [](const Frame& f) { return f.exchange != nullptr; });
}

// A request counts as a frame load when its mainDocumentURL is the shown page but its URL is
// elsewhere. It then goes to the frame already showing that URL, the last such if several match,
// or to frame 0. For example, with a.com shown and a request for b.com/x carrying mainDocumentURL
// a.com, frames_[1].url == b.com/x selects frame 1. Anything else loads in the main frame, with
// mainDocumentURL reset to its own URL.
void UIWebView::navigate(const std::shared_ptr<NSURLRequest>& request, UIWebViewNavigationType navigationType) {
    if (!request) return;
    int frame = -1;
    const auto& page = request->mainDocumentURL();
    const auto& url = request->URL();
    const auto& shown = shownRequest_ ? shownRequest_->URL() : nullptr;
    if (page && url && shown && !page->isEqual(*url) && page->isEqual(*shown) && !frames_.empty()) {
        // The frame showing that address, else the page's first.
        frame = 0;
        for (size_t i = 0; i < frames_.size(); ++i)
            if (frames_[i].url && frames_[i].url->isEqual(*url)) frame = static_cast<int>(i);
    }
    auto copy = request->mutableCopy();
    if (frame < 0) copy->setMainDocumentURL(request->URL());
    startNavigation(copy, navigationType, frame);
}

// The delegate is asked first, before the URL is checked. Both error paths go through failed,
// which reports only main-frame errors.
void UIWebView::startNavigation(std::shared_ptr<NSURLRequest> request, UIWebViewNavigationType type, int frame,
                                int redirects) {
    if (auto d = delegate(); d && !d->shouldStartLoadWithRequest(this, request, type)) return;
    const auto& url = request->URL();
    if (!url) {
        failed(webError(UIWebViewErrorBadURL, "bad URL"), frame);
        return;
    }
    if (!loadable(url)) {
        auto& app = UIApplication::sharedApplication();
        if (app.canOpenURL(url->absoluteString())) app.openURL(url->absoluteString());
        else failed(webError(UIWebViewErrorUnsupportedURL, "unsupported URL"), frame);
        return;
    }
    send(request, frame, redirects);
}

// Redirects are turned off so answered can count the hops and send each one through
// startNavigation and the delegate. The completion captures a weak pointer, so a pending exchange
// does not keep the view alive. A new exchange cancels the one it replaces for the same place. A
// frame index past frames_ drops the request unstarted, as happens when showPage has cleared the
// frames in the meantime.
void UIWebView::send(const std::shared_ptr<NSURLRequest>& request, int frame, int redirects) {
    auto exchange = HTTPExchange::requestWithURL(request->URL()->absoluteString());
    exchange->setRequestMethod(request->HTTPMethod());
    for (const auto& [name, value] : request->allHTTPHeaderFields()) exchange->addRequestHeader(name, value);
    if (!request->HTTPBody().empty()) exchange->appendPostData(request->HTTPBody());
    exchange->setTimeOutSeconds(request->timeoutInterval());
    exchange->setFollowsRedirects(false);
    // shared_from_this needs the view to be owned by a shared_ptr when a load starts.
    std::weak_ptr<UIWebView> weak = std::static_pointer_cast<UIWebView>(shared_from_this());
    exchange->setCompletionBlock([weak, request, frame, redirects](const std::shared_ptr<HTTPExchange>& done) {
        if (auto self = weak.lock()) self->answered(done, request, frame, redirects);
    });
    if (frame < 0) {
        if (mainExchange_) mainExchange_->clearDelegatesAndCancel();
        mainExchange_ = exchange;
        if (auto d = delegate()) d->webViewDidStartLoad(this);
    } else {
        if (frame >= static_cast<int>(frames_.size())) return;
        if (frames_[frame].exchange) frames_[frame].exchange->clearDelegatesAndCancel();
        frames_[frame].exchange = exchange;
    }
    exchange->startAsynchronous();
}

// An exchange is matched by identity against the one stored for its place, so a completion of a
// replaced or stopped exchange does nothing. The slot is cleared before any handling, so isLoading
// is already false when the delegate hears of the result.
void UIWebView::answered(const std::shared_ptr<HTTPExchange>& exchange, std::shared_ptr<NSURLRequest> request,
                         int frame, int redirects) {
    // Only the exchange still expected for its place counts.
    if (frame < 0) {
        if (exchange != mainExchange_) return;
        mainExchange_.reset();
    } else {
        if (frame >= static_cast<int>(frames_.size()) || frames_[frame].exchange != exchange) return;
        frames_[frame].exchange.reset();
    }
    if (exchange->error()) {
        failed(*exchange->error(), frame);
        return;
    }
    const int status = exchange->responseStatusCode();
    // A 3xx without a Location header falls through and its body is shown like any other response,
    // as are 4xx and 5xx bodies.
    if (status >= 300 && status < 400) {
        if (auto location = exchange->responseHeader("Location")) {
            if (redirects >= kMaxRedirects) {
                failed(webError(UIWebViewErrorTooManyRedirects, "too many redirects"), frame);
                return;
            }
            // A new GET for the new address, without the earlier request's header fields.
            auto next = std::make_shared<NSMutableURLRequest>(NSURL::URLWithString(*location, request->URL()),
                                                              request->timeoutInterval());
            // A main-page hop keeps marking itself as the page, while a frame hop keeps the page
            // it belongs to.
            next->setMainDocumentURL(frame < 0 ? next->URL() : request->mainDocumentURL());
            startNavigation(next, UIWebViewNavigationTypeOther, frame, redirects + 1);
            return;
        }
    }
    const std::string charset = charsetOf(exchange->responseHeader("Content-Type").value_or(""));
    if (frame < 0) {
        showPage(request, exchange->responseData(), charset);
        if (auto d = delegate()) d->webViewDidFinishLoad(this);
        return;
    }
    Frame& f = frames_[frame];
    // Recording the final URL lets links in the frame resolve against it and lets navigate find
    // this frame again.
    f.url = request->URL();
    f.blocks.clear();
    std::vector<std::string> innerFrames;
    std::string innerTitle;
    readHTML(exchange->responseData(), request->URL()->absoluteString(), charset, f.blocks, innerFrames, innerTitle,
             dataDetectorTypes_);
    // A frame's own frames are not shown.
    f.blocks.erase(std::remove_if(f.blocks.begin(), f.blocks.end(), [](const Block& b) { return b.frame >= 0; }),
                   f.blocks.end());
    // Lays out the whole page again, since the frame box height may have changed.
    rebuildViews();
}

// Frame failures are silent and leave that frame's box as it was.
void UIWebView::failed(const NetError& error, int frame) {
    if (frame >= 0) return;
    if (auto d = delegate()) d->didFailLoadWithError(this, error);
}

// Cancels everything still loading for the old page before clearing it. frames_ is rebuilt in
// source order, so each index matches the Block::frame that readHTML gave its placeholder. The
// page is scrolled to the top and laid out before frame loads start, so the frames fill in later.
void UIWebView::showPage(const std::shared_ptr<NSURLRequest>& request, const std::string& html,
                         const std::string& charset) {
    stopLoading();
    shownRequest_ = request;
    blocks_.clear();
    frames_.clear();
    title_.clear();
    std::vector<std::string> sources;
    readHTML(html, request->URL()->absoluteString(), charset, blocks_, sources, title_, dataDetectorTypes_);
    for (const auto& src : sources) frames_.push_back(Frame{src, nullptr, {}, nullptr, 0});
    scrollView_->setContentOffset(CGPointMake(0, 0));
    rebuildViews();
    loadFrames();
}

// Each src is resolved against the page URL, and mainDocumentURL is set to the page to mark a
// frame load. An empty src leaves an empty box.
void UIWebView::loadFrames() {
    const auto page = shownRequest_->URL();
    for (size_t i = 0; i < frames_.size(); ++i) {
        if (frames_[i].src.empty()) continue;
        auto request = std::make_shared<NSMutableURLRequest>(NSURL::URLWithString(frames_[i].src, page));
        request->setMainDocumentURL(page);
        startNavigation(request, UIWebViewNavigationTypeOther, static_cast<int>(i));
    }
}

// A link inside a frame resolves against that frame's loaded URL once known, and otherwise against
// the page.
void UIWebView::linkTapped(const std::string& href, int frame) {
    const auto page = shownRequest_ ? shownRequest_->URL() : nullptr;
    std::shared_ptr<NSURL> base = page;
    if (frame >= 0 && frame < static_cast<int>(frames_.size()) && frames_[frame].url) base = frames_[frame].url;
    auto request = std::make_shared<NSMutableURLRequest>(NSURL::URLWithString(href, base));
    // A frame's link loads in its frame; the page's in the main frame.
    request->setMainDocumentURL(frame >= 0 ? page : request->URL());
    startNavigation(request, UIWebViewNavigationTypeLinkClicked, frame);
}

// Only the UIWebViewLink labels made in layoutBlocks carry this recognizer; any other view is
// ignored.
void UIWebView::onLinkTap(const std::shared_ptr<UIGestureRecognizer>& tap) {
    if (auto link = std::dynamic_pointer_cast<UIWebViewLink>(tap->view())) linkTapped(link->href, link->frame);
}

// Lists run texts in reading order, with a frame's texts inlined where its placeholder stands. The
// lambda is given itself as a parameter because a lambda cannot name itself for recursion.
std::vector<std::string> UIWebView::pageTexts() const {
    std::vector<std::string> out;
    auto add = [&out](const std::vector<Block>& blocks, auto& self, const std::vector<Frame>& frames) -> void {
        for (const auto& b : blocks) {
            if (b.frame >= 0 && b.frame < static_cast<int>(frames.size())) {
                self(frames[b.frame].blocks, self, frames);
                continue;
            }
            for (const auto& r : b.runs) out.push_back(r.text);
        }
    };
    add(blocks_, add, frames_);
    return out;
}

// Rebuilding is costly, so it happens only when the width differs from the last build.
void UIWebView::layoutSubviews() {
    if (bounds().size.width != laidOutWidth_) rebuildViews();
}

void UIWebView::rebuildViews() {
    // Iterates over a copy because removeFromSuperview changes the subview list.
    for (auto& v : std::vector<std::shared_ptr<UIView>>(scrollView_->subviews())) v->removeFromSuperview();
    const CGFloat width = bounds().size.width;
    laidOutWidth_ = width;
    const CGFloat height = layoutBlocks(blocks_, scrollView_, width, -1);
    scrollView_->setContentSize(CGSizeMake(width, height));
}

// Flow layout that returns the height used, including the top margin and the gap after each block.
// Runs go left to right and wrap to a new line when they do not fit and the line already holds
// something. For example, with lineWidth 300, x 250 and a run 80 wide, the run starts a new line.
// Frame boxes are drawn only at the top level (frame < 0), so placeholders inside frames are
// skipped.
CGFloat UIWebView::layoutBlocks(const std::vector<Block>& blocks, const std::shared_ptr<UIView>& into, CGFloat width,
                                int frame) {
    // Clamped to at least 1 so a view narrower than both margins still gets a positive width.
    const CGFloat lineWidth = std::max<CGFloat>(width - 2 * kMargin, 1);
    CGFloat y = kMargin;
    auto self = std::static_pointer_cast<UIWebView>(shared_from_this());
    for (const auto& block : blocks) {
        if (block.frame >= 0) {
            if (frame >= 0 || block.frame >= static_cast<int>(frames_.size())) continue;
            auto box = std::make_shared<UIView>(CGRectMake(kMargin, y, lineWidth, 0));
            box->layer()->setBorderWidth(1);
            box->layer()->setBorderColor(UIColor::lightGrayColor()->CGColor());
            box->setBackgroundColor(UIColor::whiteColor());
            into->addSubview(box);
            CGFloat inner = layoutBlocks(frames_[block.frame].blocks, box, lineWidth, block.frame);
            // An empty frame still gets a box at least two margins tall.
            box->setFrame(CGRectMake(kMargin, y, lineWidth, std::max<CGFloat>(inner, 2 * kMargin)));
            y += box->frame().size.height + kBlockGap;
            continue;
        }
        CGFloat x = 0, lineHeight = 0;
        for (const auto& run : block.runs) {
            auto font = run.bold ? UIFont::boldSystemFontOfSize(run.fontSize) : UIFont::systemFontOfSize(run.fontSize);
            std::shared_ptr<UILabel> label;
            if (run.href.empty()) {
                label = std::make_shared<UILabel>();
                label->setTextColor(UIColor::blackColor());
            } else {
                auto link = std::make_shared<UIWebViewLink>();
                link->href = run.href;
                link->frame = frame;
                link->setTextColor(UIColor::colorWithHex(0x0645ad));
                link->setUserInteractionEnabled(true);
                link->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, &UIWebView::onLinkTap));
                label = link;
            }
            label->setText(run.text);
            label->setFont(font);
            label->setBackgroundColor(UIColor::clearColor());
            CGSize size = sizeWithFont(run.text, font);
            if (x > 0 && x + size.width > lineWidth) {
                y += lineHeight;
                x = 0;
                lineHeight = 0;
            }
            if (size.width > lineWidth) {
                label->setNumberOfLines(0);
                label->setLineBreakMode(NSLineBreakByCharWrapping);
                size = sizeWithFont(run.text, font, CGSizeMake(lineWidth, 100000), NSLineBreakByCharWrapping);
                size.width = lineWidth;
            }
            label->setFrame(CGRectMake(kMargin + x, y, size.width, size.height));
            into->addSubview(label);
            x += size.width;
            lineHeight = std::max(lineHeight, size.height);
            if (size.width >= lineWidth) {
                y += lineHeight;
                x = 0;
                lineHeight = 0;
            }
        }
        y += lineHeight + kBlockGap;
    }
    return y;
}
