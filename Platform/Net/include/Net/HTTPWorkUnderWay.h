#pragma once
#include <string>
#include <vector>

// What the network thread has taken on and not yet reported, each named: an exchange with the
// service by its operation ("GetOrderList"), another by its method and address, and a job of the
// thread (a read or write of the picture cache) as such. For a wait that gives up to say what it
// waited for. Thread-safe.
std::vector<std::string> HTTPWorkUnderWay();
