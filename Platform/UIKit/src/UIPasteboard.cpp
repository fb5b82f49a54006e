/*
 * Hands out one pasteboard, made on first use and shared by all callers.
 */
#include "UIKit/UIPasteboard.h"

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
    static auto board = std::make_shared<UIPasteboard>();
    return board;
}
