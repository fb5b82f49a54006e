#include "Operations.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace plumet::service {
namespace {

// An operation is found by its name alone: a name in two areas' tables would answer with whichever
// table is searched first.
TEST(OperationTableTest, EveryOperationNameIsUnique) {
    std::map<std::string, int> seen;
    for (const Operation* op : everyOperation()) ++seen[op->name];
    ASSERT_FALSE(seen.empty());
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name << " is in more than one table";
}

}  // namespace
}  // namespace plumet::service
