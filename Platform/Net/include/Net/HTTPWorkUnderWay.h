#pragma once
#include <functional>
#include <string>
#include <vector>

// What the network thread has taken on and not yet reported, each named: an exchange with the
// service by its operation ("GetOrderList"), another by its method and address, and a job of the
// thread (a read or write of the picture cache) as such. For a wait that gives up to say what it
// waited for. Thread-safe.
std::vector<std::string> HTTPWorkUnderWay();

// Called on the network thread after each round of its work (exchanges begun, cancelled, finished
// and reported, jobs run), before it sleeps: for a wait elsewhere that cannot run the main loop and
// looks again only when something may have changed. One observer at a time; an empty one removes it.
void HTTPSetWorkRoundObserver(std::function<void()> observer);
