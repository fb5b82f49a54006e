// News and promotions: the whole list at once, optionally narrowed by a keyword in the title.
#include "Operations.h"

namespace plumet::service {

// Builds the news page address by appending "/news/<id>.html" to the host as given. For example,
// id 42 gives host + "/news/42.html". A host that ends in a slash therefore yields a double slash.
std::string newsPageUrl(const std::string& webHost, std::int64_t newsId) {
    return webHost + "/news/" + std::to_string(newsId) + ".html";
}
// Same scheme as the page address, but under "/images/news/" with a ".png" ending. Id 42 gives
// host + "/images/news/42.png".
std::string newsImageUrl(const std::string& webHost, std::int64_t newsId) {
    return webHost + "/images/news/" + std::to_string(newsId) + ".png";
}

namespace {

Json getInformationList(OpContext& ctx) {
    auto it = ctx.params.find("keywords");
    // Only a string keyword narrows the list; a number, null or missing key all fall back to the
    // whole list.
    const std::string keywords = it != ctx.params.end() && it->is_string() ? it->get<std::string>() : std::string();
    // instr matches the keyword as a case-sensitive substring anywhere in the title. Both queries
    // sort the newest effectiveTime first, with ties broken by ascending id.
    Stmt s(ctx.store.db(), keywords.empty()
                               ? "SELECT id, title, description, effectiveTime FROM news ORDER BY effectiveTime DESC, id"
                               : "SELECT id, title, description, effectiveTime FROM news WHERE instr(title, ?1) > 0 "
                                 "ORDER BY effectiveTime DESC, id");
    if (!keywords.empty()) s.bind(1, keywords);
    Json list = Json::array();
    while (s.step()) {
        const std::int64_t id = s.i64(0);
        list.push_back(Json{{"id", id},
                            {"title", s.text(1)},
                            {"description", s.text(2)},
                            {"url", newsPageUrl(ctx.webHost, id)},
                            {"effectiveTime", s.text(3)},
                            {"Images", Json::array({Json{{"offersImages", newsImageUrl(ctx.webHost, id)}}})}});
    }
    // An empty result is still a 200; only the message changes.
    return serviceResult(200, list.empty() ? "暂无资讯" : "成功", Json{{"informationList", list}});
}

const Operation kInformationOperations[] = {
    {"getInformationList", true, getInformationList},
};

}  // namespace

std::span<const Operation> informationOperations() { return kInformationOperations; }

}  // namespace plumet::service
