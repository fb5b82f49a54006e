/*
 * Holds one string; every setString bumps the change count by one, even when the new string equals
 * the old one.
 */
#pragma once
#include <memory>
#include <string>
#include "Foundation/NSObject.h"

class UIPasteboard : public NSObject {
public:
    static std::shared_ptr<UIPasteboard> generalPasteboard();
    const std::string& string() const { return string_; }
    void setString(const std::string& s) { string_ = s; ++changeCount_; }
    long changeCount() const { return changeCount_; }

private:
    std::string string_;
    long changeCount_ = 0;
};
