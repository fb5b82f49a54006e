/*
 * Declares the sharing kit's one process-wide record (app key, connectors, recorded posts,
 * per-platform outcome and client-app maps, and a success counter) and the helpers that look up an
 * outcome, check a post and report it.
 */
#pragma once
#include <map>
#include <string>
#include <vector>
#include "Kits/SocialSharing.h"

namespace kits {

struct SharingRecord {
    std::string appKey;
    std::vector<SocialSharing::Connector> connectors;
    std::vector<SocialSharing::Post> posts;
    std::map<SharePlatform, ShareState> outcomes;
    std::map<SharePlatform, bool> clients;
    // Reset with the rest of the record by SocialSharing::reset, so success ids start again at 1.
    long postSeq = 0;
};

SharingRecord& sharingRecord();
ShareState outcomeFor(SharePlatform type);
bool isConnected(SharePlatform type);
// False, with the reason, when the kit cannot post this at all.
bool validPost(const std::shared_ptr<ShareContent>& content, SharePlatform type, std::string& why);
void reportShare(SharePlatform type, ShareState outcome, const ShareReport& result,
                 const std::string& failure);
void closeEditView();

}  // namespace kits
