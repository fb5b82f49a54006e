// The news list operation and the news pages of the web host.
#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace plumet::service::test {
namespace {

class InformationOperationsTest : public ::testing::Test, public ServiceFixtureBase {
protected:
    // Sends only the keywords as data to getInformationList, so each test varies just the keywords
    // and the token.
    Reply list(const std::string& keywords, const std::string& token) {
        return call("getInformationList", Json{{"keywords", keywords}}, token);
    }
};

// Checks every card in one reply, then fetches that card's page and picture from the web host to
// show both really exist there.
TEST_F(InformationOperationsTest, TheWholeListComesAtOnceWithPagesAndPicturesOnTheWebHost) {
    Reply r = list("", login());
    ASSERT_EQ(r.code(), 200) << r.result;
    const Json& items = r.json["data"]["informationList"];
    ASSERT_TRUE(items.is_array());
    EXPECT_GE(items.size(), 5u);
    EXPECT_EQ(items.size() % 2, 1u) << "an odd number of cards";
    const std::string host = service->webHost();
    // regex_match needs the whole text to match, so a time with a trailing zone or fraction fails,
    // as does a single-digit month.
    const std::regex time(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    std::set<std::string> ids;
    int withoutDescription = 0;
    for (const Json& item : items) {
        SCOPED_TRACE(item.dump());
        // The dumped id is the text used in both expected paths and is the key of the set that
        // checks ids are unique after the loop.
        const std::string id = item["id"].dump();
        ids.insert(id);
        EXPECT_FALSE(item["title"].get<std::string>().empty());
        // Empty descriptions are counted, not failed: after the loop exactly one card may lack a
        // description.
        if (item["description"].get<std::string>().empty()) ++withoutDescription;
        EXPECT_EQ(item["url"], host + "/news/" + id + ".html");
        EXPECT_TRUE(std::regex_match(item["effectiveTime"].get<std::string>(), time));
        ASSERT_EQ(item["Images"].size(), 1u);
        EXPECT_EQ(item["Images"][0]["offersImages"], host + "/images/news/" + id + ".png");

        auto page = get("/news/" + id + ".html");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        // The page must carry the card's title as its HTML title, so the list and the page agree.
        EXPECT_NE(page->body.find("<title>" + item["title"].get<std::string>() + "</title>"), std::string::npos);
        auto picture = get("/images/news/" + id + ".png");
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->status, 200);
        EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    }
    EXPECT_EQ(ids.size(), items.size());
    EXPECT_EQ(withoutDescription, 1);
    // An id that matches no card gives a 404 page rather than an empty 200 one.
    EXPECT_EQ(get("/news/999.html")->status, 404);
}

TEST_F(InformationOperationsTest, KeywordsNarrowTheListByTitleAndNeedALogin) {
    const std::string token = login();
    Reply some = list("特惠", token);
    ASSERT_EQ(some.code(), 200);
    ASSERT_FALSE(some.json["data"]["informationList"].empty());
    // Every returned title must contain the keyword, so no card comes back on a match in another
    // field.
    for (const Json& item : some.json["data"]["informationList"])
        EXPECT_NE(item["title"].get<std::string>().find("特惠"), std::string::npos);
    // A keyword is a text to look for, never a part of the query.
    Reply none = list("' OR '1'='1", token);
    // The text that looks like a query still gets a success code, with an empty list, because no
    // title contains it.
    ASSERT_EQ(none.code(), 200);
    EXPECT_TRUE(none.json["data"]["informationList"].empty());

    // With no token the operation answers code 40104 instead of a list.
    EXPECT_EQ(list("", "").code(), 40104);
}

}  // namespace
}  // namespace plumet::service::test
