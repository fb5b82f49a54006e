/*
 * Declares one shared record of the share kit (app key, connectors, posts, per-type outcome and
 * client maps, and a post counter) together with helpers to look up an outcome, check connection
 * and validity, report a share and close the edit view.
 */
#pragma once
#include <map>
#include <string>
#include <vector>
#include "Kits/ShareSDK.h"

namespace kits {

struct ShareState {
    std::string appKey;
    std::vector<ShareSDK::Connector> connectors;
    std::vector<ShareSDK::Post> posts;
    std::map<ShareType, SSResponseState> outcomes;
    std::map<ShareType, bool> clients;
    long postSeq = 0;
};

ShareState& shareState();
SSResponseState outcomeFor(ShareType type);
bool isConnected(ShareType type);
// False, with the reason, when the kit cannot post this at all.
bool validPost(const std::shared_ptr<ISSContent>& content, ShareType type, std::string& why);
void reportShare(ShareType type, SSResponseState outcome, const SSPublishContentEventHandler& result,
                 const std::string& failure);
void closeEditView();

}  // namespace kits
