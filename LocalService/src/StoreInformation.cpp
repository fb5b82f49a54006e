/*
 * Creates the news table and, on an empty table only, fills it with the seven demo items of kNews
 * inside one transaction, numbering them 1 to 7 in array order. The count check before the
 * transaction keeps a restart from inserting the same items twice.
 */
#include "StoreInformation.h"

#include "Store.h"

#include <string>

namespace plumet::service {
namespace {

// One news item as static strings. An empty description is stored as an empty string, since every
// news column is NOT NULL.
struct NewsItem {
    const char* title;
    const char* description;
    const char* effectiveTime;
    const char* body;
};

// An odd number of items, so the last card stands alone in the left column; one has no description.
constexpr NewsItem kNews[] = {
    {"冬季围巾节火热开启", "全场围巾满199减30，分享给好友一起抢购。", "2014-11-20 09:00:00",
     "冬季围巾节期间，店铺内所有围巾商品满199元立减30元，活动商品以页面标注为准。"},
    {"真丝丝巾限时特惠", "精选真丝丝巾低至五折，每日限量。", "2014-11-18 10:30:00",
     "每日上午十点开抢，真丝丝巾低至五折，数量有限，先到先得。"},
    {"店主返利规则调整通知", "", "2014-11-15 14:00:00",
     "自12月1日起，店主销售返利按月结算，结算日为每月5日，请及时绑定银行卡。"},
    {"新品披肩上市", "秋冬新款披肩到货，颜色更多、质感更好。", "2014-11-12 08:00:00",
     "本季新品披肩共12款，支持一键加入店铺，欢迎店主选品分享。"},
    {"分享有礼：邀请好友开店", "每邀请一位好友开店成功，即得20积分。", "2014-11-08 16:45:00",
     "通过分享链接邀请好友注册并开店，好友开店成功后积分自动到账。"},
    {"手套帽子两件八折", "手套、帽子任选两件享八折优惠。", "2014-11-05 11:20:00",
     "活动期间在任一店铺购买手套或帽子两件及以上，结算时自动享受八折。"},
    {"双十二预热：店铺装扮指南", "三步装扮你的店铺，让买家一眼爱上。", "2014-11-01 20:00:00",
     "更换店铺主题、上传清晰的店铺头像、挑选当季热卖商品放在店铺首位。"},
};

}  // namespace

void prepareInformationTables(sqlite3* db) {
    Stmt(db, "CREATE TABLE IF NOT EXISTS news (id INTEGER PRIMARY KEY, title TEXT NOT NULL, description TEXT NOT NULL, "
             "effectiveTime TEXT NOT NULL, body TEXT NOT NULL)")
        .run();
    {
        Stmt count(db, "SELECT count(*) FROM news");
        count.step();
        // Any existing row stops the seeding, so a table that is edited or only partly filled is
        // left as it is.
        if (count.i64(0) > 0) return;
    }
    inTransaction(db, [db] {
        Stmt s(db, "INSERT INTO news (id, title, description, effectiveTime, body) VALUES (?,?,?,?,?)");
        // Ids count up from 1 in kNews order, so the first item gets id 1 and the seventh gets id
        // 7.
        std::int64_t id = 0;
        for (const NewsItem& n : kNews) {
            // Resetting lets the one prepared insert be reused for every item.
            s.reset();
            s.binds(++id, std::string(n.title), std::string(n.description), std::string(n.effectiveTime),
                    std::string(n.body))
                .run();
        }
    });
}

}  // namespace plumet::service
